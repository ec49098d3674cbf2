#pragma once
// The pattern library: PatternMeta (meta.json), the name rule for outside file names, the
// library commands, and PDF page counting and rendering through a run-time loaded Pdfium.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/backend.h"
#include "json/record.h"
#include "shell/services.h"
#include "state/state.h"

namespace purlwick_lib::commands::patterns {

struct PatternMeta {
  std::int32_t version = 1;
  std::string id;
  std::string title;
  std::string filename;
  std::string file_type;  // "pdf" or "image"
  std::optional<std::uint32_t> page_count;
  std::string created_at;

  static constexpr std::string_view kRecordName = "PatternMeta";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("id", id);
    v.required("title", title);
    v.required("filename", filename);
    v.required("file_type", file_type);
    v.optional("page_count", page_count);
    v.required("created_at", created_at);
  }
};

// Refuses "", ".", ".." and names holding '/', '\\' or NUL with NotFound(name).
Result<void> check_file_name(std::string_view name);

// "pdf" -> "pdf"; "png", "jpg", "jpeg" -> "image" (case-insensitive); anything else: none.
std::optional<std::string> ext_to_file_type(std::string_view extension);

// The extension of a file name's last component: the text after its last dot, when that
// component has a dot that is not its first character. "chart." has "", ".pdf" has none.
std::optional<std::string> file_extension(const std::filesystem::path& path);

std::string now_utc();

// Commands.
// The pattern library, newest first, as one compact JSON array.
Result<json::RawJson> list_patterns(SharedState& state);
Result<void> delete_pattern(std::string pattern_id, SharedState& state);
Result<std::string> get_pattern_asset_uri(std::string pattern_id, SharedState& state);
Result<PatternMeta> import_pattern(std::string title, shell::AppHandle& app, SharedState& state);
Result<PatternMeta> import_pattern_data(std::string title, std::string filename, fs::Bytes data,
                                        SharedState& state);
Result<PatternMeta> import_pattern_data_inner(const std::string& title,
                                              const std::string& filename, const fs::Bytes& data,
                                              const fs::Path& root, const fs::FsBackend& backend);

}  // namespace purlwick_lib::commands::patterns
