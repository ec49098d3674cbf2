/*
 * Builds the paths of a workspace's files from ids, checks ids and folders before they are used,
 * and deletes folders by renaming them first. The path functions join names without touching the
 * disk or checking the id, so an id has to pass check_id before it reaches them. open_project
 * shows the order: ws_fs copies root and backend under the state's lock, check_id goes over the
 * ids, then check_project looks for project.json. remove_whole and remove_set_aside share one name
 * prefix, by which check_id and may_hold_record keep folders awaiting removal out of reach.
 */
#include "fs/workspace.h"

#include <string>

#include "util/ids.h"

namespace purlwick_lib::fs::workspace {

namespace {
// One id as one path component (never split, never treated as absolute: ids are checked first).
Path component(std::string_view id) { return Path(std::string(id)); }

constexpr std::string_view kSetAsidePrefix = ".purlwick-deleting-";

bool is_set_aside(std::string_view name) { return name.starts_with(kSetAsidePrefix); }
}  // namespace

Path project_dir(const Path& root, std::string_view project_id) {
  return root / "projects" / component(project_id);
}

Path project_json(const Path& root, std::string_view project_id) {
  return project_dir(root, project_id) / "project.json";
}

Path counters_json(const Path& root, std::string_view project_id) {
  return project_dir(root, project_id) / "counters.json";
}

Path timer_json(const Path& root, std::string_view project_id) {
  return project_dir(root, project_id) / "timer.json";
}

Path notes_dir(const Path& root, std::string_view project_id) {
  return project_dir(root, project_id) / "notes";
}

Path annotations_dir(const Path& root, std::string_view project_id) {
  return project_dir(root, project_id) / "annotations";
}

Path annotation_json(const Path& root, std::string_view project_id, std::string_view pattern_id,
                     std::uint32_t page) {
  // Page 3 of pattern abc gives abc-p3.json. The annotations of a project's patterns share one
  // folder, so the pattern id has to be part of the file name.
  std::string name(pattern_id);
  name += "-p";
  name += std::to_string(page);
  name += ".json";
  return annotations_dir(root, project_id) / name;
}

Path pattern_dir(const Path& root, std::string_view pattern_id) {
  return root / "patterns" / component(pattern_id);
}

Path pattern_meta_json(const Path& root, std::string_view pattern_id) {
  return pattern_dir(root, pattern_id) / "meta.json";
}

Path pattern_cache_dir(const Path& root, std::string_view pattern_id) {
  return pattern_dir(root, pattern_id) / "_cache";
}

Path workspace_json(const Path& root) { return root / "workspace.json"; }

Result<void> check_id(std::string_view id) {
  // The length 3 is spelled out because the set ends in a NUL: built from the bare literal, the
  // view would stop before it and ids holding a NUL would pass.
  if (id.empty() || id == "." || id == ".." || id.find_first_of(std::string_view("/\\\0", 3)) !=
                                                     std::string_view::npos) {
    return fail(PwkError::not_found(std::string(id)));
  }
  // Without this, an id spelling the name of a set-aside folder would reach a project or pattern
  // that is already deleted.
  if (is_set_aside(id)) return fail(PwkError::not_found(std::string(id)));
  return {};
}

bool may_hold_record(const FsEntry& entry) { return entry.is_dir && !is_set_aside(entry.name); }

bool project_exists(const FsBackend& backend, const Path& root, std::string_view project_id) {
  return backend.exists(project_json(root, project_id));
}

Result<void> check_project(const FsBackend& backend, const Path& root, std::string_view project_id) {
  if (!project_exists(backend, root, project_id)) {
    return fail(PwkError::not_found(std::string(project_id)));
  }
  return {};
}

Result<void> check_workspace(const FsBackend& backend, const Path& root) {
  if (!backend.exists(root)) {
    return fail(PwkError::io(error::IoError::custom("the workspace folder is not there")));
  }
  return {};
}

Result<void> remove_whole(const FsBackend& backend, const Path& dir) {
  // The new UUID keeps the name apart from leftovers of earlier removals in the same parent.
  const Path aside = dir.parent_path() / (std::string(kSetAsidePrefix) + util::new_uuid_v4());
  if (auto moved = backend.rename(dir, aside); !moved) return moved;
  // Gone from every listing already: a removal that stops halfway changes nothing anyone sees.
  (void)backend.remove_dir_all(aside);
  return {};
}

void remove_set_aside(const FsBackend& backend, const Path& root) {
  for (const char* folder : {"projects", "patterns"}) {
    auto entries = backend.read_dir(root / folder);
    // A folder that can't be listed is passed over, so that the other one still gets its turn.
    if (!entries) continue;
    for (const FsEntry& entry : *entries) {
      // Only remove_whole's own folders: a file or a link of that name is someone else's.
      if (entry.is_dir && is_set_aside(entry.name)) (void)backend.remove_dir_all(entry.path);
    }
  }
}

Result<WsFs> ws_fs(SharedState& state) {
  std::lock_guard lock(state.mutex);
  return ws_fs_held(state.state);
}

Result<WsFs> open_ids(SharedState& state, std::initializer_list<std::string_view> ids) {
  auto h = ws_fs(state);
  if (!h) return h;
  // A missing workspace is reported before any bad id, and the first refused id ends the check.
  for (std::string_view id : ids) {
    if (auto ok = check_id(id); !ok) return fail(ok.error());
  }
  return h;
}

Result<WsFs> open_project(SharedState& state, std::initializer_list<std::string_view> ids) {
  auto h = open_ids(state, ids);
  if (!h) return h;
  // The list must hold at least one id, as its first element is read without a test for an empty
  // list.
  if (auto ok = check_project(*h->backend, h->root, *ids.begin()); !ok) return fail(ok.error());
  return h;
}

Result<WsFs> ws_fs_held(const AppState& state) {
  if (!state.workspace) return fail(PwkError::workspace_not_configured());
  return WsFs{*state.workspace, state.backend};
}

}  // namespace purlwick_lib::fs::workspace
