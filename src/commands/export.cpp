#include "commands/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>

#include "commands/patterns.h"
#include "commands/register.h"
#include "fs/atomic_write.h"
#include "fs/file_io.h"
#include "fs/workspace.h"
#include "json/record.h"
#include "json/value.h"
#include "util/time.h"
#include "util/utf8.h"

namespace purlwick_lib::commands::export_ {

namespace ws = fs::workspace;
using projects::Project;

namespace {

const std::vector<shell::FileFilter>& zip_filter() {
  static const std::vector<shell::FileFilter> filter{{"ZIP Archive", {"zip"}}};
  return filter;
}

// A path shown to the page: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const fs::Path& p) { return util::utf8::lossy(p.native()); }

Result<Project> parse_project(std::string_view text) {
  auto p = json::read_file<Project>(text);
  if (!p) return fail(PwkError::json(std::move(p.error())));
  return std::move(*p);
}

std::string join(const std::string& prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

// ---- names from the archive ----

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::vector<std::string_view> split(std::string_view s, char sep, std::size_t max_parts) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max_parts) {
    const auto at = s.find(sep);
    if (at == std::string_view::npos) break;
    parts.push_back(s.substr(0, at));
    s.remove_prefix(at + 1);
  }
  parts.push_back(s);
  return parts;
}

// Names that must never become a path: absolute, climbing, or holding a NUL or a backslash.
bool unsafe_name(std::string_view name) {
  if (starts_with(name, "/")) return true;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return true;
  for (auto part : split(name, '/', std::string_view::npos))
    if (part == "..") return true;
  return false;
}

// A relative path that names a folder rather than a file: empty, ending in "/", or ending in the
// "." that stands for the folder itself.
bool names_no_file(std::string_view rel) {
  return rel.empty() || rel.back() == '/' || rel == "." || rel.ends_with("/.");
}

// The first symbolic link on the way from `base` (itself followed, as every command follows the
// workspace's own projects/ and patterns/ folders) to base/rel, the target included.
std::optional<fs::Path> link_on_the_way(const fs::Path& base, const fs::Path& rel) {
  fs::Path at = base;
  for (const auto& part : rel) {
    if (part.empty() || part == ".") continue;
    at /= part;
    struct stat st;
    if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return at;
  }
  return std::nullopt;
}

// Writing through a link would land wherever it points; the import fails instead of leaving
// the entry out, so it never answers success for records it did not write.
Result<void> refuse_links(const std::string& entry, const fs::Path& base, const fs::Path& rel) {
  if (auto link = link_on_the_way(base, rel)) {
    return fail(PwkError::io(error::IoError::custom(
        "cannot import " + util::utf8::lossy(entry) + ": " + display_path(*link) +
        " is a symbolic link")));
  }
  return {};
}

// Streams one entry into base/rel through a fresh temporary renamed over it at the end, so a
// bad entry never leaves a half-written or truncated file behind.
Result<void> write_entry(const zip::Reader& archive, std::size_t index, const fs::Path& base,
                         const fs::Path& rel, const fs::FsBackend& backend) {
  if (auto r = refuse_links(archive.entry(index).name, base, rel); !r) return r;
  const fs::Path target = base / rel;
  if (auto r = backend.create_dir_all(target.parent_path()); !r) return r;
  return fs::write_then_rename(target, fs::TempFile::Fresh, [&](int fd) {
    return archive.stream(index, [fd](std::string_view chunk) { return fs::write_all(fd, chunk); });
  });
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The title and change time of a stored project, as far as they can be read: a project.json that
// is not a readable project (empty, cut short, broken) still shows whichever texts it holds, and
// "" for the rest.
std::pair<std::string, std::string> shown_of_stored(const fs::FsBackend& backend, const fs::Path& path) {
  std::pair<std::string, std::string> shown;
  auto text = backend.read_to_string(path);
  if (!text) return shown;
  if (auto project = json::read_file<Project>(*text)) {
    return {std::move(project->title), std::move(project->updated_at)};
  }
  auto value = json::parse(*text);
  if (!value) return shown;
  auto field = [&](std::string_view key) {
    const json::Value* v = value->find(key);
    return v && v->as_string() ? *v->as_string() : std::string();
  };
  return {field("title"), field("updated_at")};
}

// The conflict of an incoming project, if it is one. Only a project that exists conflicts: into a
// folder without project.json the incoming one is written as new. A stored project.json that
// can't be read is still a project the user may not want replaced, so it conflicts too.
std::optional<ConflictInfo> conflict_of(const Project& incoming, const fs::Path& root,
                                        const std::vector<std::string>& overwrite_ids,
                                        const fs::FsBackend& backend) {
  if (!ws::project_exists(backend, root, incoming.id) || contains(overwrite_ids, incoming.id))
    return std::nullopt;
  auto [title, updated_at] = shown_of_stored(backend, ws::project_json(root, incoming.id));
  return ConflictInfo{incoming.id, std::move(title), std::move(updated_at), incoming.title,
                      incoming.updated_at};
}

}  // namespace

std::string safe_file_name(std::string_view title) {
  std::string out(title);
  // The nine are ASCII, which never occurs inside a multi-byte UTF-8 sequence.
  for (char& c : out)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out;
}

// ---- export ----

Result<void> add_file(zip::Writer& w, const std::string& name, const fs::Path& path, bool deflate,
                      const fs::FsBackend& backend) {
  if (!backend.exists(path)) return {};
  const auto method = deflate ? zip::Method::Deflate : zip::Method::Stored;
  if (auto r = w.begin_entry(name, method, zip::dos_time_from_utc(util::time::now())); !r) return r;
  auto bytes = backend.read_bytes(path);
  if (!bytes) return fail(bytes.error());
  return w.write(fs::as_view(*bytes));
}

Result<void> add_dir(zip::Writer& w, const std::string& prefix, const fs::Path& dir, bool deflate,
                     const fs::FsBackend& backend, std::string_view keep_name) {
  if (!backend.exists(dir)) return {};
  auto entries = backend.read_dir(dir);
  if (!entries) return fail(entries.error());
  for (const auto& e : *entries) {
    const bool kept = !keep_name.empty() && !e.is_dir && e.name == keep_name;
    if (starts_with(e.name, "_") && !kept) continue;
    const std::string name = prefix + "/" + e.name;
    auto r = e.is_dir ? add_dir(w, name, e.path, deflate, backend)
                      : add_file(w, name, e.path, deflate, backend);
    if (!r) return r;
  }
  return {};
}

Result<std::vector<std::string>> bundle_project_files(zip::Writer& w, const fs::Path& root,
                                                      const std::string& project_id,
                                                      const std::string& prefix,
                                                      const fs::FsBackend& backend) {
  const fs::Path project_json = ws::project_json(root, project_id);
  if (auto r = add_file(w, join(prefix, "project.json"), project_json, true, backend); !r)
    return fail(r.error());
  auto project = fs::read_record<Project>(backend, project_json);
  if (!project) return fail(project.error());
  if (auto r = add_file(w, join(prefix, "counters.json"), ws::counters_json(root, project_id), true, backend); !r)
    return fail(r.error());
  if (auto r = add_file(w, join(prefix, "timer.json"), ws::timer_json(root, project_id), true, backend); !r)
    return fail(r.error());
  if (auto r = add_dir(w, join(prefix, "notes"), ws::notes_dir(root, project_id), true, backend); !r)
    return fail(r.error());
  if (auto r = add_dir(w, join(prefix, "annotations"), ws::annotations_dir(root, project_id), true, backend); !r)
    return fail(r.error());
  return std::move(project->pattern_ids);
}

Result<void> bundle_patterns(zip::Writer& w, const fs::Path& root,
                             const std::vector<std::string>& pattern_ids,
                             const fs::FsBackend& backend) {
  for (const auto& id : pattern_ids) {
    if (auto r = ws::check_id(id); !r) return r;
    // The pattern's own file travels even when its name begins with "_".
    std::string own_file;
    if (auto meta = fs::read_record<patterns::PatternMeta>(backend, ws::pattern_meta_json(root, id))) {
      own_file = meta->filename;
    }
    if (auto r = add_dir(w, "patterns/" + id, ws::pattern_dir(root, id), false, backend, own_file); !r)
      return r;
  }
  return {};
}

namespace {

// Finishes the archive, asks where to save it and writes it there.
Result<std::string> save_archive(zip::Writer& w, const std::string& suggested, shell::AppHandle& app) {
  auto bytes = w.finish();
  if (!bytes) return fail(bytes.error());
  auto path = app.dialogs().save_file(suggested, zip_filter());
  if (!path) return fail(PwkError::cancelled());
  if (auto r = fs::write_file(*path, fs::as_view(*bytes)); !r) return fail(r.error());
  return display_path(*path);
}

}  // namespace

Result<std::string> export_project(std::string project_id, shell::AppHandle& app,
                                   SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  if (auto r = ws::check_id(project_id); !r) return fail(r.error());
  const fs::FsBackend& backend = *wf->backend;
  auto project = fs::read_record<Project>(backend, ws::project_json(wf->root, project_id));
  if (!project) return fail(project.error());
  const std::string suggested = safe_file_name(project->title) + ".zip";

  zip::Writer w;
  auto ids = bundle_project_files(w, wf->root, project_id, "", backend);
  if (!ids) return fail(ids.error());
  if (auto r = bundle_patterns(w, wf->root, *ids, backend); !r) return fail(r.error());
  return save_archive(w, suggested, app);
}

Result<std::string> export_all_projects(shell::AppHandle& app, SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());
  const fs::FsBackend& backend = *wf->backend;
  zip::Writer w;
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  const fs::Path projects_dir = wf->root / "projects";
  if (backend.exists(projects_dir)) {
    auto entries = backend.read_dir(projects_dir);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries) {
      if (!ws::may_hold_record(e) || !backend.exists(e.path / "project.json")) continue;
      auto got = bundle_project_files(w, wf->root, e.name, "projects/" + e.name, backend);
      if (!got) return fail(got.error());
      for (auto& id : *got)
        if (seen.insert(id).second) ids.push_back(std::move(id));
    }
  }
  if (auto r = bundle_patterns(w, wf->root, ids, backend); !r) return fail(r.error());
  return save_archive(w, "all-projects.zip", app);
}

// ---- import ----

Result<Project> read_project_json(const zip::Reader& archive, const std::string& name) {
  const auto index = archive.find(name);
  if (!index || !archive.open_entry(*index)) return fail(PwkError::not_found(name + " not found in archive"));
  auto text = archive.read_all(*index);
  if (!text) return fail(text.error());
  if (!util::utf8::valid(*text))
    return fail(PwkError::io(error::IoError::custom("stream did not contain valid UTF-8")));
  return parse_project(*text);
}

Result<void> extract_project_files(const zip::Reader& archive, const fs::Path& root,
                                   const std::string& prefix, const std::string& project_id,
                                   const fs::FsBackend& backend) {
  const fs::Path projects = root / "projects";
  const std::string lead = prefix.empty() ? "" : prefix + "/";
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (auto r = archive.open_entry(i); !r) return r;
    const std::string& name = archive.entry(i).name;
    if (starts_with(name, "patterns/") || !starts_with(name, lead)) continue;
    const std::string_view rel = std::string_view(name).substr(lead.size());
    if (names_no_file(rel) || unsafe_name(name)) continue;
    // The project's own folder is checked too: a link there would take every file elsewhere.
    if (auto r = write_entry(archive, i, projects, fs::Path(project_id) / rel, backend); !r) return r;
  }
  return {};
}

Result<void> extract_patterns(const zip::Reader& archive, const fs::Path& root,
                              const fs::FsBackend& backend) {
  // Patterns already on disk are never written, so decide that before writing anything.
  std::unordered_set<std::string> existing;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const auto parts = split(archive.entry(i).name, '/', 3);
    if (parts.size() < 2 || parts[0] != "patterns" || parts[1].empty()) continue;
    if (!ws::check_id(parts[1])) continue;
    if (backend.exists(ws::pattern_dir(root, parts[1]))) existing.emplace(parts[1]);
  }
  for (std::size_t i = 0; i < archive.size(); ++i) {
    if (auto r = archive.open_entry(i); !r) return r;
    const std::string& name = archive.entry(i).name;
    if (!starts_with(name, "patterns/")) continue;
    const std::string_view id = split(name, '/', 3)[1];
    if (id.empty() || existing.contains(std::string(id)) || unsafe_name(name) || !ws::check_id(id))
      continue;
    const fs::Path patterns = root / "patterns";
    const fs::Path rel(name.substr(std::string_view("patterns/").size()));
    if (name.back() == '/') {
      if (auto r = refuse_links(name, patterns, rel); !r) return r;
      if (auto r = backend.create_dir_all(patterns / rel); !r) return r;
      continue;
    }
    if (names_no_file(name)) continue;
    if (auto r = write_entry(archive, i, patterns, rel, backend); !r) return r;
  }
  return {};
}

Result<ImportResult> import_single(const zip::Reader& archive, const fs::Path& root,
                                   const std::vector<std::string>& overwrite_ids,
                                   const std::string& path_text, const fs::FsBackend& backend) {
  auto incoming = read_project_json(archive, "project.json");
  if (!incoming) return fail(incoming.error());
  if (auto r = ws::check_id(incoming->id); !r) return fail(r.error());
  if (auto conflict = conflict_of(*incoming, root, overwrite_ids, backend))
    return ImportResult::conflict(path_text, {}, {std::move(*conflict)});
  if (auto r = extract_project_files(archive, root, "", incoming->id, backend); !r) return fail(r.error());
  if (auto r = extract_patterns(archive, root, backend); !r) return fail(r.error());
  return ImportResult::success({incoming->id});
}

Result<ImportResult> import_all(const zip::Reader& archive, const fs::Path& root,
                                const std::vector<std::string>& overwrite_ids,
                                const std::string& path_text, const fs::FsBackend& backend) {
  std::vector<std::string> prefixes;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string& name = archive.entry(i).name;
    if (!starts_with(name, "projects/") || !name.ends_with("/project.json")) continue;
    const auto parts = split(name, '/', 3);
    std::string prefix = std::string(parts[0]) + "/" + std::string(parts[1]);
    if (!contains(prefixes, prefix)) prefixes.push_back(std::move(prefix));
  }

  // Every project is read and tested before the first is written, so that a bundle that fails
  // on one of them writes none.
  std::vector<std::pair<std::string, std::string>> to_write;  // prefix, id
  std::vector<ConflictInfo> conflicts;
  for (const auto& prefix : prefixes) {
    auto incoming = read_project_json(archive, prefix + "/project.json");
    if (!incoming) return fail(incoming.error());
    if (auto r = ws::check_id(incoming->id); !r) return fail(r.error());
    if (auto conflict = conflict_of(*incoming, root, overwrite_ids, backend)) {
      conflicts.push_back(std::move(*conflict));
      continue;
    }
    to_write.emplace_back(prefix, incoming->id);
  }
  std::vector<std::string> imported;
  for (auto& [prefix, id] : to_write) {
    if (auto r = extract_project_files(archive, root, prefix, id, backend); !r) return fail(r.error());
    imported.push_back(std::move(id));
  }
  if (auto r = extract_patterns(archive, root, backend); !r) return fail(r.error());
  if (conflicts.empty()) return ImportResult::success(std::move(imported));
  return ImportResult::conflict(path_text, std::move(imported), std::move(conflicts));
}

Result<std::optional<ImportResult>> import_project(std::optional<std::string> file_path,
                                                   std::optional<fs::Bytes> file_bytes,
                                                   std::vector<std::string> overwrite_ids,
                                                   shell::AppHandle& app, SharedState& state) {
  auto wf = ws::ws_fs(state);
  if (!wf) return fail(wf.error());

  // Bytes from the page are read where they are; a file is read a piece at a time as entries
  // stream, never whole.
  std::string path_text;
  auto archive = [&]() -> Result<std::optional<zip::Reader>> {
    if (file_bytes) {
      auto opened = zip::Reader::open(*file_bytes);
      if (!opened) return fail(opened.error());
      return std::optional<zip::Reader>(std::move(*opened));
    }
    fs::Path path;
    if (file_path) {
      path = *file_path;
      path_text = *file_path;
    } else {
      auto picked = app.dialogs().open_file(zip_filter());
      if (!picked) return std::optional<zip::Reader>{};
      path = *picked;
      path_text = display_path(path);
    }
    auto opened = zip::Reader::open_file(path);
    if (!opened) return fail(opened.error());
    return std::optional<zip::Reader>(std::move(*opened));
  }();
  if (!archive) return fail(archive.error());
  if (!*archive) return std::optional<ImportResult>{};
  const fs::FsBackend& backend = *wf->backend;
  if (auto ok = ws::check_workspace(backend, wf->root); !ok) return fail(ok.error());
  const zip::Reader& reader = **archive;
  auto result = reader.find("project.json")
                    ? import_single(reader, wf->root, overwrite_ids, path_text, backend)
                    : import_all(reader, wf->root, overwrite_ids, path_text, backend);
  if (!result) return fail(result.error());
  return std::optional<ImportResult>(std::move(*result));
}

}  // namespace purlwick_lib::commands::export_

namespace purlwick_lib::commands {

void register_export(bridge::Registry& r) {
  namespace e = export_;
  using bridge::Mode;
  r.add<&e::export_project>("export_project", Mode::Async, {"projectId"});
  r.add<&e::export_all_projects>("export_all_projects", Mode::Async, {});
  r.add<&e::import_project>("import_project", Mode::Async, {"filePath", "fileBytes", "overwriteIds"});
}

}  // namespace purlwick_lib::commands
