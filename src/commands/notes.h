/*
 * Declares the record stored for a note and the commands that list, create, save, rename, delete
 * and read notes. create_note makes the id that the later calls pass back together with the
 * project id, and content_path and meta_path turn that pair into the two files. The text travels
 * apart from the record, so listing needs no note bodies.
 */
#pragma once
// A project's notes: each note is <id>.meta.json (its NoteMeta) beside <id>.md (its text).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/backend.h"
#include "json/record.h"
#include "lib/bridge.h"
#include "state/state.h"

namespace purlwick_lib::commands::notes {

struct NoteMeta {
  std::uint32_t version = 1;
  std::string id;
  std::string title;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view kRecordName = "NoteMeta";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("id", id);
    v.required("title", title);
    v.required("created_at", created_at);
    v.required("updated_at", updated_at);
  }
};

// Both path builders join the id as it stands, so callers check ids first.
fs::Path content_path(const fs::Path& root, std::string_view project_id, std::string_view note_id);
fs::Path meta_path(const fs::Path& root, std::string_view project_id, std::string_view note_id);

// The project's notes, newest first, as one compact JSON array.
Result<json::RawJson> list_notes(std::string project_id, SharedState& state);
// The record is written before the empty text, so a failure between them leaves a listed note that
// reads as empty.
Result<NoteMeta> create_note(std::string project_id, std::string title, SharedState& state);
Result<void> save_note(std::string project_id, std::string note_id, std::string content,
                       SharedState& state);
Result<NoteMeta> rename_note(std::string project_id, std::string note_id, std::string title,
                             SharedState& state);
Result<void> delete_note(std::string project_id, std::string note_id, SharedState& state);
Result<std::string> get_note_content(std::string project_id, std::string note_id,
                                     SharedState& state);

}  // namespace purlwick_lib::commands::notes
