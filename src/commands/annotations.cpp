#include "commands/annotations.h"

#include <cerrno>
#include <utility>

#include "commands/register.h"
#include "fs/workspace.h"
#include "util/time.h"

namespace purlwick_lib::commands::annotations {

namespace ws = fs::workspace;

Result<AnnotationPage> get_annotations(std::string pattern_id, std::uint32_t page,
                                       std::string project_id, SharedState& state) {
  auto h = ws::open_project(state, {project_id, pattern_id});
  if (!h) return fail(h.error());

  auto stored = fs::read_record<AnnotationPage>(
      *h->backend, ws::annotation_json(h->root, project_id, pattern_id, page));
  if (!stored && stored.error() == PwkError::io_errno(ENOENT)) {
    // Not saved yet: the page starts blank; the file is made on the first save. A file that is
    // there but unreadable is an error, so that no save replaces markup nobody saw.
    AnnotationPage blank;
    blank.pattern_id = std::move(pattern_id);
    blank.page = page;
    blank.updated_at = util::time::now_rfc3339();
    return blank;
  }
  return stored;
}

Result<void> save_annotations(AnnotationPage annotation, std::string project_id,
                              SharedState& state) {
  // A project removed while open must not come back as a bare annotations folder.
  auto h = ws::open_project(state, {project_id, annotation.pattern_id});
  if (!h) return fail(h.error());
  const fs::FsBackend& backend = *h->backend;
  if (auto ok = backend.create_dir_all(ws::annotations_dir(h->root, project_id)); !ok) {
    return fail(ok.error());
  }
  const fs::Path path =
      ws::annotation_json(h->root, project_id, annotation.pattern_id, annotation.page);
  return fs::write_record(backend, path, annotation);
}

}  // namespace purlwick_lib::commands::annotations

namespace purlwick_lib::commands {

void register_annotations(bridge::Registry& r) {
  using bridge::Mode;
  namespace a = annotations;
  r.add<&a::get_annotations>("get_annotations", Mode::Sync, {"patternId", "page", "projectId"});
  r.add<&a::save_annotations>("save_annotations", Mode::Sync, {"annotation", "projectId"});
}

}  // namespace purlwick_lib::commands
