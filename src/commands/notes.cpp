#include "commands/notes.h"

#include <cerrno>
#include <initializer_list>
#include <utility>

#include "commands/register.h"
#include "fs/listing.h"
#include "fs/workspace.h"
#include "json/record.h"
#include "util/ids.h"
#include "util/time.h"
#include "util/utf8.h"

namespace purlwick_lib::commands::notes {

namespace ws = fs::workspace;

fs::Path content_path(const fs::Path& root, std::string_view project_id, std::string_view note_id) {
  return ws::notes_dir(root, project_id) / (std::string(note_id) + ".md");
}

fs::Path meta_path(const fs::Path& root, std::string_view project_id, std::string_view note_id) {
  return ws::notes_dir(root, project_id) / (std::string(note_id) + ".meta.json");
}

Result<json::RawJson> list_notes(std::string project_id, SharedState& state) {
  auto h = ws::open_ids(state, {project_id});
  if (!h) return fail(h.error());
  return fs::parallel_list<NoteMeta>(
      *h->backend, ws::notes_dir(h->root, project_id), fs::entries_with_extension("json"),
      [](std::string_view text) { return fs::parse_record<NoteMeta>(text); },
      [](const NoteMeta& n) -> std::string_view { return n.updated_at; });
}

Result<NoteMeta> create_note(std::string project_id, std::string title, SharedState& state) {
  // A project removed while open must not come back as a bare notes folder.
  auto h = ws::open_project(state, {project_id});
  if (!h) return fail(h.error());
  const fs::FsBackend& backend = *h->backend;
  if (auto ok = backend.create_dir_all(ws::notes_dir(h->root, project_id)); !ok) {
    return fail(ok.error());
  }
  NoteMeta meta;
  meta.id = util::new_uuid_v4();
  meta.title = std::move(title);
  meta.created_at = util::time::now_rfc3339();
  meta.updated_at = meta.created_at;
  if (auto ok = fs::write_record(backend, meta_path(h->root, project_id, meta.id), meta); !ok) {
    return fail(ok.error());
  }
  if (auto ok = backend.write_atomic(content_path(h->root, project_id, meta.id), ""); !ok) {
    return fail(ok.error());
  }
  return meta;
}

Result<void> save_note(std::string project_id, std::string note_id, std::string content,
                       SharedState& state) {
  auto h = ws::open_project(state, {project_id, note_id});
  if (!h) return fail(h.error());
  const fs::FsBackend& backend = *h->backend;
  if (auto ok = backend.write_atomic(content_path(h->root, project_id, note_id), content); !ok) {
    return fail(ok.error());
  }
  // The text is what matters; the time stamp is refreshed on a best-effort basis.
  (void)fs::update_record<NoteMeta>(backend, meta_path(h->root, project_id, note_id),
                                    [](NoteMeta&) -> Result<void> { return {}; });
  return {};
}

Result<NoteMeta> rename_note(std::string project_id, std::string note_id, std::string title,
                             SharedState& state) {
  auto h = ws::open_project(state, {project_id, note_id});
  if (!h) return fail(h.error());
  const fs::FsBackend& backend = *h->backend;
  const fs::Path meta_file = meta_path(h->root, project_id, note_id);
  auto meta = fs::read_record<NoteMeta>(backend, meta_file);
  // A note whose record cannot be read is one the page cannot have.
  if (!meta && meta.error().kind() != PwkError::Kind::Json) return fail(PwkError::not_found(note_id));
  if (!meta) return meta;
  meta->title = std::move(title);
  if (auto ok = fs::stamp_and_write(backend, meta_file, *meta); !ok) return fail(ok.error());
  return meta;
}

Result<void> delete_note(std::string project_id, std::string note_id, SharedState& state) {
  auto h = ws::open_ids(state, {project_id, note_id});
  if (!h) return fail(h.error());
  // A file already gone counts as removed, so deleting stays idempotent for the page. The meta
  // file goes first: while it stays, the note is still listed and still whole.
  for (const fs::Path& file :
       {meta_path(h->root, project_id, note_id), content_path(h->root, project_id, note_id)}) {
    auto removed = h->backend->remove_file(file);
    if (!removed && removed.error() != PwkError::io_errno(ENOENT)) return removed;
  }
  return {};
}

Result<std::string> get_note_content(std::string project_id, std::string note_id,
                                     SharedState& state) {
  auto h = ws::open_project(state, {project_id, note_id});
  if (!h) return fail(h.error());
  auto bytes = h->backend->read_bytes(content_path(h->root, project_id, note_id));
  // Only a note never saved is empty: any other failure must not open as an empty note whose
  // first save would replace the file.
  if (!bytes && bytes.error() == PwkError::io_errno(ENOENT)) return std::string();
  if (!bytes) return fail(bytes.error());
  std::string text(fs::as_view(*bytes));
  if (!util::utf8::valid(text)) {
    return fail(PwkError::io(error::IoError::custom("the note's file is not UTF-8 text")));
  }
  return text;
}

}  // namespace purlwick_lib::commands::notes

namespace purlwick_lib::commands {

void register_notes(bridge::Registry& r) {
  using bridge::Mode;
  namespace n = notes;
  r.add<&n::list_notes>("list_notes", Mode::Sync, {"projectId"});
  r.add<&n::create_note>("create_note", Mode::Sync, {"projectId", "title"});
  r.add<&n::save_note>("save_note", Mode::Sync, {"projectId", "noteId", "content"});
  r.add<&n::rename_note>("rename_note", Mode::Sync, {"projectId", "noteId", "title"});
  r.add<&n::delete_note>("delete_note", Mode::Sync, {"projectId", "noteId"});
  r.add<&n::get_note_content>("get_note_content", Mode::Sync, {"projectId", "noteId"});
}

}  // namespace purlwick_lib::commands
