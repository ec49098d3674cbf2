#pragma once
// Workspace layout: path helpers (pure), the id rule, the ws_fs accessor, and the one way a
// command edits a record of the workspace.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "fs/backend.h"
#include "fs/records.h"
#include "state/state.h"

namespace purlwick_lib::fs::workspace {

Path project_dir(const Path& root, std::string_view project_id);
Path project_json(const Path& root, std::string_view project_id);
Path counters_json(const Path& root, std::string_view project_id);
Path timer_json(const Path& root, std::string_view project_id);
Path notes_dir(const Path& root, std::string_view project_id);
Path annotations_dir(const Path& root, std::string_view project_id);
Path annotation_json(const Path& root, std::string_view project_id, std::string_view pattern_id,
                     std::uint32_t page);
Path pattern_dir(const Path& root, std::string_view pattern_id);
Path pattern_meta_json(const Path& root, std::string_view pattern_id);
Path pattern_cache_dir(const Path& root, std::string_view pattern_id);
Path workspace_json(const Path& root);

// Refuses "", ".", "..", ids holding '/', '\\' or NUL, and the names of folders set aside for
// removal, with NotFound(id).
Result<void> check_id(std::string_view id);

// Whether a listed entry of projects/ or patterns/ may hold a record: a folder by its own kind
// (a link to one is not) that is not set aside for removal (see remove_whole).
bool may_hold_record(const FsEntry& entry);

// A project exists while its folder holds project.json; a folder without one (left behind by a
// project removed while open) holds none.
bool project_exists(const FsBackend& backend, const Path& root, std::string_view project_id);
// project_exists as a command's check: NotFound(project_id) when the project is gone.
Result<void> check_project(const FsBackend& backend, const Path& root, std::string_view project_id);

// Deletes a project or pattern folder whole or not at all: moves it aside within its parent (a
// refused move changes nothing and is the error), so that it leaves every listing at once, then
// removes it. What a failed removal leaves behind no listing reads and no id names.
Result<void> remove_whole(const FsBackend& backend, const Path& dir);

// Removes, as far as it can, the folders failed removals of remove_whole left directly in
// projects/ and patterns/, which would otherwise stay on disk unseen for good. Best effort and
// silent: what still can't be removed, or a folder that can't be listed, is left for next time.
void remove_set_aside(const FsBackend& backend, const Path& root);

// A write that makes folders below the workspace folder first checks that it is there: made anew,
// it would hold the new thing alone and stand in the way of the real folder coming back.
// Io("the workspace folder is not there") when it is gone.
Result<void> check_workspace(const FsBackend& backend, const Path& root);

struct WsFs {
  Path root;
  std::shared_ptr<FsBackend> backend;
};

// ws_fs, then the id rule on each of `ids` in order, before any path is built from them.
Result<WsFs> open_ids(SharedState& state, std::initializer_list<std::string_view> ids);

// open_ids, then check_project on the first of `ids`: the way to a
// project's own files, none of which is read or written while the project is not there (a file
// missing because its folder was moved away is no file never written).
Result<WsFs> open_project(SharedState& state, std::initializer_list<std::string_view> ids);

// Copies the root and a backend reference under the state's lock, or WorkspaceNotConfigured.
Result<WsFs> ws_fs(SharedState& state);
// The same copy for a caller that already holds the state's lock.
Result<WsFs> ws_fs_held(const AppState& state);

// How long a command that edits a record holds the state's lock.
enum class Hold {
  Brief,  // only while root and backend are copied
  Whole,  // over the whole read-change-write, serialised with every other user of the state
};

// Whose record an update edits. A project's record is never written once the project is gone.
enum class Owner {
  Workspace,
  Project,  // the first of the ids names the project
};

// ws_fs under the lock `hold` says, the id rule on each of `ids` in order, the project's
// existence for a project's record, then update_record on the file `locate(root)` names.
template <fs::StampedRecord Record, class Locate, class Change>
Result<Record> update(SharedState& state, Hold hold, Owner owner,
                      std::initializer_list<std::string_view> ids, Locate locate, Change&& change) {
  auto run = [&](Result<WsFs> h) -> Result<Record> {
    if (!h) return fail(h.error());
    for (std::string_view id : ids) {
      if (auto ok = check_id(id); !ok) return fail(ok.error());
    }
    if (owner == Owner::Project) {
      if (auto ok = check_project(*h->backend, h->root, *ids.begin()); !ok) return fail(ok.error());
    }
    return update_record<Record>(*h->backend, locate(h->root), std::forward<Change>(change));
  };
  if (hold == Hold::Brief) return run(ws_fs(state));
  std::lock_guard lock(state.mutex);
  return run(ws_fs_held(state.state));
}

}  // namespace purlwick_lib::fs::workspace
