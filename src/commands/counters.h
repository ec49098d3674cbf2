/*
 * Defines the counter record as a tree, one file holding a main counter and a list of sub-counters
 * by value, and declares the functions that work on it. The commands take a project id and return
 * the whole record, so a caller gets linked and renumbered sub-counters along with the one it
 * asked about. first_counters and step_subcounter work purely in memory and need no shared state.
 */
#pragma once
// A project's row counters (counters.json) and the commands that step, set and edit them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/backend.h"
#include "lib/bridge.h"
#include "state/state.h"

namespace purlwick_lib::commands::counters {

// Written into new records by first_counters and compared against by reset_counter and
// set_counter_row. Changing it would leave stored records with an id those commands no longer
// recognise.
inline constexpr std::string_view kMainCounterId = "ctr-main";

struct MainCounter {
  std::string id;
  std::string label;
  std::int32_t current_row = 0;
  // Stored for the caller's use; no command compares the row with it.
  std::optional<std::int32_t> target_rows;

  static constexpr std::string_view kRecordName = "MainCounter";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("label", label);
    v.required("current_row", current_row);
    v.optional("target_rows", target_rows);
  }
};

struct Subcounter {
  std::string id;
  std::string label;
  std::optional<std::string> color;
  // Starts at 1, the same row that stands in for a missing repeat_start.
  std::int32_t current_row = 1;
  // When set, increment_main steps this counter by the same delta as the main row.
  bool is_linked = false;
  std::optional<std::int32_t> repeat_start;
  // Inclusive, so a range of 1 to 4 has four rows. Wrapping happens only when this is set.
  std::optional<std::int32_t> repeat_end;
  bool is_archived = false;
  // Position on display, separate from the place in the vector; ties are possible and fall back to
  // list order when renumbering.
  std::int32_t sort_order = 0;
  bool show_repeat_info = false;
  // Wraps past the end, less those undone by stepping back; a reset returns it to 0.
  std::int32_t repeat_count = 0;

  static constexpr std::string_view kRecordName = "Subcounter";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("label", label);
    v.optional("color", color);
    v.required("current_row", current_row);
    v.required("is_linked", is_linked);
    v.optional("repeat_start", repeat_start);
    v.optional("repeat_end", repeat_end);
    v.required("is_archived", is_archived);
    v.required("sort_order", sort_order);
    // This and repeat_count carry a fallback equal to the member's initialiser, unlike the
    // required keys above.
    v.defaulted("show_repeat_info", show_repeat_info, false);
    v.defaulted("repeat_count", repeat_count, std::int32_t{0});
  }
};

struct CounterFile {
  std::int32_t version = 1;
  MainCounter main;
  std::vector<Subcounter> subcounters;
  std::string updated_at;

  static constexpr std::string_view kRecordName = "CounterFile";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("main", main);
    v.required("subcounters", subcounters);
    v.required("updated_at", updated_at);
  }
};

// The counters.json a new project starts with: the main counter at row 0, no sub-counters.
CounterFile first_counters(std::string updated_at);

// Steps one sub-counter by `step`. A sub-counter with a `repeat_end` wraps at most once per step,
// and only from a row inside its range.
void step_subcounter(Subcounter& sub, std::int32_t step);

Result<CounterFile> get_counters(std::string project_id, SharedState& state);
Result<CounterFile> increment_main(std::string project_id, std::int32_t delta, SharedState& state);
Result<CounterFile> increment_subcounter(std::string project_id, std::string subcounter_id,
                                         std::int32_t delta, SharedState& state);
// Takes either kMainCounterId or a sub-counter's id, as set_counter_row does; the sub-counter
// commands search only the list. An unknown id fails with not_found.
Result<CounterFile> reset_counter(std::string project_id, std::string counter_id,
                                  SharedState& state);
Result<CounterFile> add_subcounter(std::string project_id, std::string label, SharedState& state);
// The sub-counter is matched by the id inside the argument, and every field except current_row is
// replaced, so pass a complete record.
Result<CounterFile> update_subcounter(std::string project_id, Subcounter subcounter,
                                      SharedState& state);
Result<CounterFile> update_main_counter(std::string project_id, std::string label,
                                        std::optional<std::int32_t> target_rows,
                                        SharedState& state);
Result<CounterFile> set_counter_row(std::string project_id, std::string counter_id,
                                    std::int32_t value, SharedState& state);
Result<CounterFile> delete_subcounter(std::string project_id, std::string subcounter_id,
                                      SharedState& state);

}  // namespace purlwick_lib::commands::counters
