/*
 * Creates, lists, reads, edits and deletes projects, each a folder in the workspace with its
 * record in project.json. No command keeps project data in memory: it takes the backend and root
 * from the shared state, works on the files and returns. A whole record from the page is saved by
 * update_project, while touch_project and save_pattern_position change the stored record in place
 * through update_project_file. The view state is set by save_pattern_position, and update_project
 * carries the stored values over. The registration at the end ties the command names to these
 * functions.
 */
#include "commands/projects.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "commands/counters.h"
#include "commands/register.h"
#include "fs/listing.h"
#include "fs/workspace.h"
#include "util/ids.h"
#include "util/time.h"

namespace purlwick_lib::commands::projects {

namespace {

namespace wsp = fs::workspace;

std::mutex prefix_source_mutex;  // guards prefix_source
// Must sooner or later return a prefix not yet in use: create_project keeps asking until the
// folder name is free, so a constant source would loop for ever on its second project with the
// same slug.
std::function<std::string()> prefix_source;

std::string random_prefix() {
  {
    // The source runs with the lock held, so it must not call set_prefix_source itself, as
    // std::mutex is not recursive. The inner block drops the lock before the UUID is made.
    std::lock_guard lock(prefix_source_mutex);
    if (prefix_source) return prefix_source();
  }
  // The first eight characters of a UUID's text are the hex digits before its first hyphen, so the
  // prefix adds no hyphen of its own.
  return util::new_uuid_v4().substr(0, 8);
}

bool is_ascii_alnum(gunichar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Change>
Result<Project> update_project_file(SharedState& state, const std::string& project_id,
                                    Change&& change) {
  return wsp::update<Project>(
      state, wsp::Hold::Brief, wsp::Owner::Project, {project_id},
      [&](const fs::Path& root) { return wsp::project_json(root, project_id); },
      std::forward<Change>(change));
}

// Infinities are dropped like NaN, not clamped to an end: 1.2 gives 1.0 and -0.1 gives 0.0, but
// infinity gives no value. The check has to come first, since std::clamp would hand NaN back and
// JSON has no way to write it.
std::optional<double> clamp_fraction(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, 0.0, 1.0);
}

}  // namespace

// Works in two passes: the first maps each character to one letter, digit or hyphen, the second
// joins the runs between hyphens. "Été 2!" becomes "-t--2-" and then "t-2", because an accented
// letter stays outside ASCII when lowered and so only separates.
std::string slugify(std::string_view title) {
  // Lower-case by the full Unicode mapping, then keep ASCII letters and digits; every other
  // character becomes a separator. Only U+0130 lowers to more than one character, and only the
  // Kelvin sign and U+0130 lower to ASCII from outside ASCII, so per-character simple mapping
  // plus that one expansion is the full mapping as far as the slug can see.
  std::string mapped;
  const char* p = title.data();
  const char* end = title.data() + title.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      mapped.push_back('-');  // not UTF-8: one separator per byte
      ++p;
      continue;
    }
    // Stepping by the lead byte's length stays within the title only because the character has
    // just been validated against the bytes left.
    p = g_utf8_next_char(p);
    if (c == 0x0130) {  // capital I with dot above -> i + combining dot above
      mapped += "i-";
      continue;
    }
    gunichar lower = g_unichar_tolower(c);
    mapped.push_back(is_ascii_alnum(lower) ? static_cast<char>(g_ascii_tolower(lower)) : '-');
  }

  std::string slug;
  std::size_t i = 0;
  while (i < mapped.size()) {
    if (mapped[i] == '-') {
      ++i;
      continue;
    }
    // Here i is at the start of a word. A hyphen goes in only before a second or later word, so
    // leading, trailing and repeated separators leave nothing behind.
    std::size_t j = mapped.find('-', i);
    if (j == std::string::npos) j = mapped.size();
    if (!slug.empty()) slug.push_back('-');
    slug.append(mapped, i, j - i);
    i = j;
  }
  if (slug.empty()) return "project";
  // The slug is pure ASCII by now, so cutting at a byte count cannot split a character.
  if (slug.size() > 40) slug.resize(40);
  return slug;
}

// The id is the prefix, a hyphen and the slug, such as "1a2b3c4d-t-2", and the title itself is
// stored unchanged. No timer file is written, as the timer commands take a missing one to mean a
// timer that has not run.
Result<Project> create_project(std::string title, SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  const fs::FsBackend& backend = *ws->backend;
  if (auto r = wsp::check_workspace(backend, ws->root); !r) return fail(r.error());

  const std::string slug = slugify(title);
  std::string id;
  fs::Path dir;
  // Never reuse an existing folder: that would overwrite another project's records.
  do {
    id = random_prefix() + "-" + slug;
    dir = wsp::project_dir(ws->root, id);
  } while (backend.exists(dir));

  // Taken once so that both dates in the record and the first counters carry the same instant.
  const std::string stamp = util::time::now_rfc3339();
  for (const fs::Path& folder :
       {dir, wsp::notes_dir(ws->root, id), wsp::annotations_dir(ws->root, id)}) {
    if (auto r = backend.create_dir_all(folder); !r) return fail(r.error());
  }

  Project project;
  project.version = 1;
  project.id = id;
  // The title is moved from here on, so the slug must already have been derived from it.
  project.title = std::move(title);
  project.status = ProjectStatus::Active;
  project.timer_enabled = false;
  project.created_at = stamp;
  project.updated_at = stamp;
  if (auto r = fs::write_record(backend, wsp::project_json(ws->root, id), project); !r) {
    return fail(r.error());
  }
  if (auto r = fs::write_record(backend, wsp::counters_json(ws->root, id),
                                counters::first_counters(stamp));
      !r) {
    return fail(r.error());
  }
  return project;
}

Result<json::RawJson> list_projects(SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  // A record that does not parse gives no summary, so one damaged project.json does not have to
  // fail the list. The sort key is a view into the summary's own string and is valid only while
  // that summary stays in place.
  return fs::parallel_list<ProjectSummary>(
      *ws->backend, ws->root / "projects", fs::folders_with_file("project.json"),
      [](std::string_view text) -> std::optional<ProjectSummary> {
        auto project = fs::parse_record<Project>(text);
        if (!project) return std::nullopt;
        return ProjectSummary::of(std::move(*project));
      },
      [](const ProjectSummary& s) -> std::string_view { return s.updated_at; });
}

Result<Project> get_project(std::string project_id, SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  // The id goes into a path, so it is checked before any path is built from it.
  if (auto r = wsp::check_id(project_id); !r) return fail(r.error());
  auto project = fs::read_record<Project>(*ws->backend, wsp::project_json(ws->root, project_id));
  // A project that cannot be read is one the page cannot have.
  if (!project && project.error().kind() != PwkError::Kind::Json) {
    return fail(PwkError::not_found(project_id));
  }
  return project;
}

// Replaces the whole record except the five view fields: if the page sends last_open_page 3 and
// the file holds 7, then 7 is written. Stored fields that are empty also win over the page's
// values.
Result<void> update_project(Project project, SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  if (auto r = wsp::check_id(project.id); !r) return fail(r.error());
  // A project removed elsewhere must not come back from the page's copy.
  if (auto r = wsp::check_project(*ws->backend, ws->root, project.id); !r) return fail(r.error());
  const fs::Path path = wsp::project_json(ws->root, project.id);
  // The view state belongs to save_pattern_position; the page's copy may be stale.
  if (auto stored = fs::read_record<Project>(*ws->backend, path)) {
    project.last_open_pattern_id = std::move(stored->last_open_pattern_id);
    project.last_open_page = stored->last_open_page;
    project.last_open_zoom = stored->last_open_zoom;
    project.last_open_scroll_x = stored->last_open_scroll_x;
    project.last_open_scroll_y = stored->last_open_scroll_y;
  }
  return fs::stamp_and_write(*ws->backend, path, project);
}

Result<void> delete_project(std::string project_id, SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  if (auto r = wsp::check_id(project_id); !r) return fail(r.error());
  const fs::Path dir = wsp::project_dir(ws->root, project_id);
  if (!ws->backend->exists(dir)) return fail(PwkError::not_found(project_id));
  // Neither moving aside nor removing follows links: a linked project folder loses only the link.
  return wsp::remove_whole(*ws->backend, dir);
}

// The change edits nothing and succeeds, so the only effect is what update_project_file does for
// every successful change.
Result<void> touch_project(std::string project_id, SharedState& state) {
  auto touched = update_project_file(state, project_id, [](Project&) -> Result<void> { return {}; });
  if (!touched) return fail(touched.error());
  return {};
}

Result<std::vector<std::string>> list_all_tags(SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  const fs::Path projects = ws->root / "projects";
  // A workspace without a projects folder has no tags, which is an empty list and not an error.
  if (!ws->backend->exists(projects)) return std::vector<std::string>{};
  auto entries = ws->backend->read_dir(projects);
  if (!entries) return fail(entries.error());
  // std::string orders by unsigned bytes, which is the order the page expects.
  std::set<std::string> tags;
  for (const auto& entry : *entries) {
    if (!wsp::may_hold_record(entry)) continue;
    auto project = fs::read_record<Project>(*ws->backend, entry.path / "project.json");
    if (!project) continue;
    tags.insert(project->tags.begin(), project->tags.end());
  }
  return std::vector<std::string>(tags.begin(), tags.end());
}

// Replaces the whole position at once: an absent pattern, zoom or scroll value clears the stored
// one instead of keeping it.
Result<void> save_pattern_position(std::string project_id, std::optional<std::string> pattern_id,
                                   std::uint32_t page, std::optional<double> zoom,
                                   std::optional<double> scroll_x, std::optional<double> scroll_y,
                                   SharedState& state) {
  auto saved = update_project_file(state, project_id, [&](Project& project) -> Result<void> {
    // Moves out of the captured argument, so this change can be applied only once per call.
    project.last_open_pattern_id = std::move(pattern_id);
    project.last_open_page = page;
    // Any finite zoom is kept as it is, since zoom is not a fraction and has no range here.
    project.last_open_zoom = (zoom && std::isfinite(*zoom)) ? zoom : std::nullopt;
    project.last_open_scroll_x = clamp_fraction(scroll_x);
    project.last_open_scroll_y = clamp_fraction(scroll_y);
    return {};
  });
  if (!saved) return fail(saved.error());
  return {};
}

namespace projects_testing {
void set_prefix_source(std::function<std::string()> source) {
  std::lock_guard lock(prefix_source_mutex);
  prefix_source = std::move(source);
}
}  // namespace projects_testing

}  // namespace purlwick_lib::commands::projects

namespace purlwick_lib::commands {

// The names in each row follow the order of the function's parameters, with the SharedState
// reference left out. A parameter added or moved in a command needs the same change in its row.
void register_projects(bridge::Registry& r) {
  using bridge::Mode;
  namespace p = projects;
  r.add<&p::create_project>("create_project", Mode::Sync, {"title"});
  r.add<&p::list_projects>("list_projects", Mode::Sync, {});
  r.add<&p::get_project>("get_project", Mode::Sync, {"projectId"});
  r.add<&p::update_project>("update_project", Mode::Sync, {"project"});
  r.add<&p::delete_project>("delete_project", Mode::Sync, {"projectId"});
  r.add<&p::touch_project>("touch_project", Mode::Sync, {"projectId"});
  r.add<&p::list_all_tags>("list_all_tags", Mode::Sync, {});
  r.add<&p::save_pattern_position>("save_pattern_position", Mode::Sync,
                                   {"projectId", "patternId", "page", "zoom", "scrollX", "scrollY"});
}

}  // namespace purlwick_lib::commands
