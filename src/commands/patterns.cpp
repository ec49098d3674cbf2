/*
 * Keeps a library of pattern files, one folder per pattern under the workspace, each holding the
 * imported file and a meta.json record. The two imports, from a file dialog or from bytes handed
 * in, settle the name and type first, then check the workspace, create the folder, store the file
 * and write the record last. Listing picks folders by that record, and the asset command follows
 * its filename back to the file and returns it as a data URI. Commands report a missing workspace
 * before they look at their other arguments.
 */
#include "commands/patterns.h"

#include <array>
#include <cctype>
#include <utility>

#include "commands/pdf_render.h"
#include "commands/register.h"
#include "fs/listing.h"
#include "fs/workspace.h"
#include "util/ids.h"
#include "util/time.h"
#include "util/utf8.h"

namespace purlwick_lib::commands {

namespace patterns {

namespace {

namespace ws = fs::workspace;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// non-ASCII names are where char is signed.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The extension as UTF-8 text; "" when there is none or it is not valid UTF-8.
std::string extension_text(const fs::Path& path) {
  auto ext = file_extension(path);
  if (!ext || !util::utf8::valid(*ext)) return {};
  return *ext;
}

// Judges by the name's extension, not by the bytes: "Scan.JPG" gives image/jpeg, and a PDF falls
// through to the generic type.
std::string mime_for(const fs::Path& path) {
  const std::string ext = ascii_lower(extension_text(path));
  if (ext == "jpeg" || ext == "jpg") return "image/jpeg";
  if (ext == "png") return "image/png";
  return "application/octet-stream";
}

// What the leading bytes say: the type to record, and the extension to add to a name that has
// none.
struct ContentType {
  const char* file_type;
  const char* extension;
};

// Each size test comes before the indexing it guards, so empty or very short data gives no match
// instead of reading past the end. The signature must start at the first byte.
std::optional<ContentType> sniff(const fs::Bytes& d) {
  if (d.size() >= 4 && d[0] == 0x25 && d[1] == 0x50 && d[2] == 0x44 && d[3] == 0x46) {
    return ContentType{"pdf", "pdf"};
  }
  if (d.size() >= 4 && d[0] == 0x89 && d[1] == 0x50 && d[2] == 0x4E && d[3] == 0x47) {
    return ContentType{"image", "png"};
  }
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    return ContentType{"image", "jpg"};
  }
  return std::nullopt;
}

// Called as the last step of both imports. An import that fails earlier leaves a folder without
// meta.json, which list_patterns does not pick up.
Result<PatternMeta> store_meta(PatternMeta meta, const fs::Path& root, const fs::FsBackend& backend) {
  if (auto w = fs::write_record(backend, ws::pattern_meta_json(root, meta.id), meta); !w) {
    return fail(w.error());
  }
  return meta;
}

}  // namespace

// File names follow the same rule as ids, since both become a single path component.
Result<void> check_file_name(std::string_view name) { return ws::check_id(name); }

std::optional<std::string> ext_to_file_type(std::string_view extension) {
  const std::string ext = ascii_lower(extension);
  if (ext == "pdf") return "pdf";
  if (ext == "png" || ext == "jpg" || ext == "jpeg") return "image";
  return std::nullopt;
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The last dot decides: "a.tar.gz" gives "gz". A dot at position 0 marks a hidden file, not an
  // extension.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string now_utc() { return util::time::now_rfc3339(); }

Result<json::RawJson> list_patterns(SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  // Sorts on created_at, which is set at import, so the order does not depend on when a file was
  // last touched.
  return fs::parallel_list<PatternMeta>(
      *wf->backend, wf->root / "patterns", fs::folders_with_file("meta.json"),
      [](std::string_view text) { return fs::parse_record<PatternMeta>(text); },
      [](const PatternMeta& m) -> std::string_view { return m.created_at; });
}

Result<void> delete_pattern(std::string pattern_id, SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  if (auto ok = ws::check_id(pattern_id); !ok) return fail(ok.error());
  const fs::Path dir = ws::pattern_dir(wf->root, pattern_id);
  // A pattern already gone counts as deleted, so repeating the call succeeds.
  if (!wf->backend->exists(dir)) return {};
  return ws::remove_whole(*wf->backend, dir);
}

Result<std::string> get_pattern_asset_uri(std::string pattern_id, SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  if (auto ok = ws::check_id(pattern_id); !ok) return fail(ok.error());
  auto meta = fs::read_record<PatternMeta>(*wf->backend, ws::pattern_meta_json(wf->root, pattern_id));
  if (!meta) return fail(meta.error());
  // The name comes from a file on disk and is about to be joined to a path, so it is checked again
  // here; an absolute path would otherwise replace the pattern folder altogether.
  if (auto ok = check_file_name(meta->filename); !ok) return fail(ok.error());
  const fs::Path file = ws::pattern_dir(wf->root, pattern_id) / meta->filename;
  auto bytes = wf->backend->read_bytes(file);
  if (!bytes) return fail(bytes.error());
  return "data:" + mime_for(file) + ";base64," + util::base64_encode(fs::as_view(*bytes));
}

// Copies a file chosen in the dialog into a new pattern folder. A cancelled dialog comes back as
// NotFound, as does an extension outside the filter's list, and neither leaves anything on disk.
Result<PatternMeta> import_pattern(std::string title, shell::AppHandle& app, SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());

  const std::vector<shell::FileFilter> filters{{"Pattern", {"pdf", "png", "jpg", "jpeg"}}};
  auto picked = app.dialogs().open_file(filters);
  if (!picked) return fail(PwkError::not_found("No file selected"));

  const std::string ext = extension_text(*picked);
  auto file_type = ext_to_file_type(ext);
  if (!file_type) return fail(PwkError::not_found("Unsupported file type: " + ext));

  std::string name = picked->filename().native();
  // A name that cannot serve as UTF-8 text in the record is replaced by "pattern", without an
  // extension. The type was already taken from the picked path, so it is not lost.
  if (name.empty() || name == "." || name == ".." || !util::utf8::valid(name)) name = "pattern";

  PatternMeta meta;
  meta.id = util::new_uuid_v4();
  // Nothing is written before this check has passed.
  if (auto ok = ws::check_workspace(*wf->backend, wf->root); !ok) return fail(ok.error());
  const fs::Path dir = ws::pattern_dir(wf->root, meta.id);
  if (auto made = wf->backend->create_dir_all(dir); !made) return fail(made.error());
  const fs::Path copy = dir / name;
  if (auto copied = wf->backend->copy_file(*picked, copy); !copied) return fail(copied.error());

  // Counts pages in the stored copy, and for images leaves page_count unset.
  if (*file_type == "pdf") {
    // A count that fails (no Pdfium, a damaged file) leaves the count unknown.
    if (auto pages = count_pdf_pages(copy, app)) meta.page_count = *pages;
  }
  // The moves come last because name and file_type are still needed for the copy and the page
  // count above.
  meta.title = std::move(title);
  meta.filename = std::move(name);
  meta.file_type = std::move(*file_type);
  meta.created_at = now_utc();
  return store_meta(std::move(meta), wf->root, *wf->backend);
}

// Takes the root and backend as arguments, so it needs no shared state. The data is stored as
// given, and page_count stays unset on this path.
Result<PatternMeta> import_pattern_data_inner(const std::string& title,
                                              const std::string& filename, const fs::Bytes& data,
                                              const fs::Path& root, const fs::FsBackend& backend) {
  if (auto ok = check_file_name(filename); !ok) return fail(ok.error());

  // Recognised content decides the type, and the extension is asked only when the bytes match no
  // signature.
  const auto content = sniff(data);
  const auto ext = file_extension(filename);
  std::string file_type;
  if (content) {
    file_type = content->file_type;
  } else {
    auto by_name = ext_to_file_type(ext && util::utf8::valid(*ext) ? *ext : std::string());
    if (!by_name) return fail(PwkError::not_found("Unsupported file type"));
    file_type = std::move(*by_name);
  }
  std::string stored = filename;
  // Without an extension, ext_to_file_type("") has already failed unless content was recognised,
  // so content is set here. JPEG bytes named "photo" are stored as "photo.jpg"; "chart." has an
  // empty extension and keeps its name.
  if (!ext) stored += std::string(".") + content->extension;  // no extension: content decided
  // These names would overwrite the record or its temporary.
  if (stored == "meta.json" || stored == "meta.tmp") return fail(PwkError::not_found(stored));

  PatternMeta meta;
  meta.id = util::new_uuid_v4();
  if (auto ok = ws::check_workspace(backend, root); !ok) return fail(ok.error());
  const fs::Path dir = ws::pattern_dir(root, meta.id);
  if (auto made = backend.create_dir_all(dir); !made) return fail(made.error());
  if (auto w = backend.write_bytes(dir / stored, fs::as_view(data)); !w) return fail(w.error());

  meta.title = title;
  meta.filename = std::move(stored);
  meta.file_type = std::move(file_type);
  meta.created_at = now_utc();
  return store_meta(std::move(meta), root, backend);
}

Result<PatternMeta> import_pattern_data(std::string title, std::string filename, fs::Bytes data,
                                        SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  return import_pattern_data_inner(title, filename, data, wf->root, *wf->backend);
}

}  // namespace patterns

// The strings name each command's arguments in parameter order, leaving out the app handle and
// state. Reordering a command's parameters means reordering its list here.
void register_patterns(bridge::Registry& r) {
  using bridge::Mode;
  r.add<&patterns::list_patterns>("list_patterns", Mode::Sync, {});
  r.add<&patterns::delete_pattern>("delete_pattern", Mode::Sync, {"patternId"});
  r.add<&patterns::get_pattern_asset_uri>("get_pattern_asset_uri", Mode::Sync, {"patternId"});
  r.add<&patterns::import_pattern>("import_pattern", Mode::Async, {"title"});
  r.add<&patterns::import_pattern_data>("import_pattern_data", Mode::Async,
                                        {"title", "filename", "data"});
  r.add<&patterns::render_pdf_page>("render_pdf_page", Mode::Async, {"patternId", "page", "scale"});
}

}  // namespace purlwick_lib::commands
