/*
 * Defines what a project looks like on disk and in the list sent to the page, and declares the
 * commands that work on it. Project is the full stored record, and ProjectSummary is the smaller
 * form built from it for listing. Each has a fields template that names its JSON keys once for
 * whatever visitor is passed in, so reading and writing cannot drift apart. The status travels as
 * a word, taken from the EnumWords table.
 */
#pragma once
// Project records (project.json and its list form) and the project commands.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "json/record.h"
#include "state/state.h"

namespace purlwick_lib::commands::projects {

// A new status needs its word at the same position in EnumWords below, and a larger array there.
enum class ProjectStatus { Active, Hibernating, Complete };

}  // namespace purlwick_lib::commands::projects

// Stands outside the projects namespace because a specialisation must be declared in a namespace
// that encloses the template, and projects does not enclose json. The words follow the
// enumerators' order: Hibernating has value 1 and words[1] is "hibernating".
template <>
struct purlwick_lib::json::EnumWords<purlwick_lib::commands::projects::ProjectStatus> {
  static constexpr std::array<std::string_view, 3> words{"active", "hibernating", "complete"};
};

namespace purlwick_lib::commands::projects {

struct Project {
  std::uint32_t version = 1;
  std::string id;
  std::string title;
  ProjectStatus status = ProjectStatus::Active;
  std::vector<std::string> yarn;
  std::vector<std::string> needles;
  std::vector<std::string> tags;
  std::vector<std::string> pattern_ids;
  bool timer_enabled = false;
  // View state: where the user last was in the project's pattern.
  std::optional<std::string> last_open_pattern_id;
  // Empty until the first save_pattern_position, which always sets it, even when it is given no
  // pattern.
  std::optional<std::uint32_t> last_open_page;
  std::optional<double> last_open_zoom;
  // Both scroll values are fractions from 0 to 1, clamped when the position is saved, so they do
  // not depend on the size at which the page is drawn.
  std::optional<double> last_open_scroll_x;
  std::optional<double> last_open_scroll_y;
  std::string created_at;
  // The key by which list_projects orders its result.
  std::string updated_at;

  static constexpr std::string_view kRecordName = "Project";
  // The quoted keys are the stored format. A member can be renamed freely, but a changed key no
  // longer matches the project.json files already written.
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("id", id);
    v.required("title", title);
    v.required("status", status);
    v.required("yarn", yarn, json::string_or_vec);
    v.required("needles", needles, json::string_or_vec);
    v.required("tags", tags);
    v.required("pattern_ids", pattern_ids);
    v.required("timer_enabled", timer_enabled);
    // The view keys are optional because a newly created project has no position yet.
    v.optional("last_open_pattern_id", last_open_pattern_id);
    v.optional("last_open_page", last_open_page);
    v.optional("last_open_zoom", last_open_zoom);
    v.optional("last_open_scroll_x", last_open_scroll_x);
    v.optional("last_open_scroll_y", last_open_scroll_y);
    v.required("created_at", created_at);
    v.required("updated_at", updated_at);
  }
};

// One element of list_projects; never stored.
struct ProjectSummary {
  std::string id;
  std::string title;
  ProjectStatus status = ProjectStatus::Active;
  std::vector<std::string> tags;
  std::string updated_at;

  static constexpr std::string_view kRecordName = "ProjectSummary";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("title", title);
    v.required("status", status);
    v.required("tags", tags);
    v.required("updated_at", updated_at);
  }

  // The braces fill the members by position, so their order here must match the order of
  // declaration. Since id and title are both strings, swapping them would still compile.
  static ProjectSummary of(const Project& p) {
    return {p.id, p.title, p.status, p.tags, p.updated_at};
  }
  // Chosen for a record about to be discarded, as in list_projects, where it avoids copying the
  // strings and tags. The source's moved members must not be relied on afterwards.
  static ProjectSummary of(Project&& p) {
    return {std::move(p.id), std::move(p.title), p.status, std::move(p.tags),
            std::move(p.updated_at)};
  }
};

// The id's slug part: Unicode lower-casing, non-alphanumerics to hyphens, runs collapsed, ends
// trimmed, "project" when empty, at most 40 bytes.
std::string slugify(std::string_view title);

Result<Project> create_project(std::string title, SharedState& state);
// The project summaries, newest first, as one compact JSON array.
Result<json::RawJson> list_projects(SharedState& state);
Result<Project> get_project(std::string project_id, SharedState& state);
// Fails if the project no longer exists; it does not create one.
Result<void> update_project(Project project, SharedState& state);
Result<void> delete_project(std::string project_id, SharedState& state);
Result<void> touch_project(std::string project_id, SharedState& state);
// Each tag appears once, and projects whose record cannot be read are left out.
Result<std::vector<std::string>> list_all_tags(SharedState& state);
Result<void> save_pattern_position(std::string project_id, std::optional<std::string> pattern_id,
                                   std::uint32_t page, std::optional<double> zoom,
                                   std::optional<double> scroll_x, std::optional<double> scroll_y,
                                   SharedState& state);

namespace projects_testing {
// Replaces the random 8-character id prefix (tests of id collisions); empty function: random.
void set_prefix_source(std::function<std::string()> source);
}  // namespace projects_testing

}  // namespace purlwick_lib::commands::projects
