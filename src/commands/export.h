#pragma once
// Share bundles: export one project or all projects to a zip archive, and import a bundle with
// conflicts reported before anything is overwritten.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/projects.h"
#include "error/error.h"
#include "fs/backend.h"
#include "shell/services.h"
#include "state/state.h"
#include "zip/zip.h"

namespace purlwick_lib::commands::export_ {

// A project that is both on disk and in the bundle and may not be overwritten.
struct ConflictInfo {
  std::string project_id;
  std::string existing_title;
  std::string existing_updated_at;
  std::string incoming_title;
  std::string incoming_updated_at;

  static constexpr std::string_view kRecordName = "ConflictInfo";
  template <class V>
  void fields(V& v) {
    v.required("project_id", project_id);
    v.required("existing_title", existing_title);
    v.required("existing_updated_at", existing_updated_at);
    v.required("incoming_title", incoming_title);
    v.required("incoming_updated_at", incoming_updated_at);
  }

  bool operator==(const ConflictInfo&) const = default;
};

// The outcome of an import, written with a "type" tag: {"type":"success","imported":[...]} or
// {"type":"conflict","file_path":...,"imported":[...],"conflicts":[...]}.
struct ImportResult {
  enum class Type { Success, Conflict };
  Type type = Type::Success;
  std::string file_path;  // Conflict only
  std::vector<std::string> imported;
  std::vector<ConflictInfo> conflicts;  // Conflict only

  static ImportResult success(std::vector<std::string> imported) {
    return {Type::Success, {}, std::move(imported), {}};
  }
  static ImportResult conflict(std::string file_path, std::vector<std::string> imported,
                               std::vector<ConflictInfo> conflicts) {
    return {Type::Conflict, std::move(file_path), std::move(imported), std::move(conflicts)};
  }

  template <class W>
  void write_json(W& w) const {
    w.begin_object();
    w.key("type");
    w.string(type == Type::Success ? "success" : "conflict");
    if (type == Type::Conflict) {
      w.key("file_path");
      w.string(file_path);
    }
    w.key("imported");
    w.value(imported);
    if (type == Type::Conflict) {
      w.key("conflicts");
      w.value(conflicts);
    }
    w.end_object();
  }
};

// Each of the nine characters / \ : * ? " < > | becomes "_"; everything else is kept.
std::string safe_file_name(std::string_view title);

// Builders of the bundle layout (each stops at the first failure).
Result<void> add_file(zip::Writer& w, const std::string& name, const fs::Path& path, bool deflate,
                      const fs::FsBackend& backend);
// `keep_name`: a file directly in the folder that is taken even if its name begins with "_"
// (a pattern's own file).
Result<void> add_dir(zip::Writer& w, const std::string& prefix, const fs::Path& dir, bool deflate,
                     const fs::FsBackend& backend, std::string_view keep_name = {});
Result<std::vector<std::string>> bundle_project_files(zip::Writer& w, const fs::Path& root,
                                                      const std::string& project_id,
                                                      const std::string& prefix,
                                                      const fs::FsBackend& backend);
Result<void> bundle_patterns(zip::Writer& w, const fs::Path& root,
                             const std::vector<std::string>& pattern_ids,
                             const fs::FsBackend& backend);

// Readers of a bundle.
Result<projects::Project> read_project_json(const zip::Reader& archive, const std::string& name);
Result<void> extract_project_files(const zip::Reader& archive, const fs::Path& root,
                                   const std::string& prefix, const std::string& project_id,
                                   const fs::FsBackend& backend);
Result<void> extract_patterns(const zip::Reader& archive, const fs::Path& root,
                              const fs::FsBackend& backend);
Result<ImportResult> import_single(const zip::Reader& archive, const fs::Path& root,
                                   const std::vector<std::string>& overwrite_ids,
                                   const std::string& path_text, const fs::FsBackend& backend);
Result<ImportResult> import_all(const zip::Reader& archive, const fs::Path& root,
                                const std::vector<std::string>& overwrite_ids,
                                const std::string& path_text, const fs::FsBackend& backend);

// Commands.
Result<std::string> export_project(std::string project_id, shell::AppHandle& app,
                                   SharedState& state);
Result<std::string> export_all_projects(shell::AppHandle& app, SharedState& state);
Result<std::optional<ImportResult>> import_project(std::optional<std::string> file_path,
                                                   std::optional<fs::Bytes> file_bytes,
                                                   std::vector<std::string> overwrite_ids,
                                                   shell::AppHandle& app, SharedState& state);

}  // namespace purlwick_lib::commands::export_
