/*
 * Steps, sets and edits the counters of one project. Each changing command wraps its edit in a
 * lambda and passes it to modify, which has the workspace layer apply it to the project's counter
 * record; get_counters reads the record directly. Commands that take an id look it up inside the
 * lambda, so the search runs on the record being changed. The stepping rule for repeats lives in
 * step_subcounter, shared by direct and linked steps. The registration function at the end exposes
 * the commands to the bridge.
 */
#include "commands/counters.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/register.h"
#include "fs/workspace.h"
#include "util/arith.h"
#include "util/ids.h"

namespace purlwick_lib::commands::counters {

namespace ws = fs::workspace;

namespace {

// The comparison is done in size_t, before narrowing, so a size of 2147483648 gives 2147483647 and
// not a negative number.
std::int32_t clamp_to_i32(std::size_t n) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(n, kMax));
}

// The change one command applies to the record; a failure ends the command before anything is
// written.
using Change = std::function<Result<void>(CounterFile&)>;

// The one route by which commands here change the record. The file is located through a callback
// because the root is supplied by ws::update; the hold is passed on as the caller chose it.
Result<CounterFile> modify(SharedState& state, ws::Hold hold, const std::string& project_id,
                           const Change& change) {
  return ws::update<CounterFile>(
      state, hold, ws::Owner::Project, {project_id},
      [&](const fs::Path& root) { return ws::counters_json(root, project_id); }, change);
}

// Returns the first match, or null if there is none. The pointer points into the vector, so adding
// or erasing sub-counters invalidates it; use it only within the same change.
Subcounter* find_sub(CounterFile& f, const std::string& id) {
  auto it = std::find_if(f.subcounters.begin(), f.subcounters.end(),
                         [&](const Subcounter& s) { return s.id == id; });
  return it == f.subcounters.end() ? nullptr : &*it;
}

}  // namespace

CounterFile first_counters(std::string updated_at) {
  CounterFile file;
  file.version = 1;
  file.main.id = std::string(kMainCounterId);
  file.main.label = "Main Row";
  file.main.current_row = 0;
  file.updated_at = std::move(updated_at);
  return file;
}

// With a range of 1 to 4, row 4 and step 1 reach 5, which becomes row 1 with one more repeat
// counted. Step -1 from there reaches 0, which becomes row 4 again and takes that repeat back.
void step_subcounter(Subcounter& sub, std::int32_t step) {
  const std::int32_t before = sub.current_row;
  sub.current_row = util::wrapping_add_i32(before, step);
  // Without an end there is nothing to wrap at, so a repeat_start alone does not affect stepping.
  if (!sub.repeat_end) return;
  const std::int32_t start = sub.repeat_start.value_or(1);
  const std::int32_t end = *sub.repeat_end;
  // Only a row inside the range wraps, so set-up and finishing rows count straight through and
  // every "-" undoes the "+" before it. A reversed range has no inside.
  if (before < start || before > end) return;
  // Any overshoot is dropped: in a range of 1 to 4, row 3 plus 5 gives 8, which lands on row 1 and
  // counts one repeat, not two.
  if (sub.current_row > end) {
    sub.current_row = start;
    sub.repeat_count = util::wrapping_add_i32(sub.repeat_count, 1);
  } else if (sub.current_row < start && sub.repeat_count > 0) {
    // Undoes a wrap past the end; with none to undo, the row goes on below the range.
    sub.current_row = end;
    // The branch condition guarantees a positive count here, so this cannot take it below zero.
    sub.repeat_count -= 1;
  }
}

// The id is checked before it is used to build the path.
Result<CounterFile> get_counters(std::string project_id, SharedState& state) {
  auto h = ws::ws_fs(state);
  if (!h) return fail(h.error());
  if (auto ok = ws::check_id(project_id); !ok) return fail(ok.error());
  return fs::read_record<CounterFile>(*h->backend, ws::counters_json(h->root, project_id));
}

// Linked sub-counters move in the same change as the main row, so one write covers them together.
// The main row itself has no repeat and is not held at target_rows.
Result<CounterFile> increment_main(std::string project_id, std::int32_t delta,
                                   SharedState& state) {
  // Rapid taps must each count: two steps racing on one file would lose one.
  return modify(state, ws::Hold::Whole, project_id, [&](CounterFile& f) -> Result<void> {
    f.main.current_row = util::wrapping_add_i32(f.main.current_row, delta);
    for (auto& sub : f.subcounters) {
      // Each linked sub-counter wraps by its own range, so after one step they may stand on
      // different rows. Archived ones are stepped too.
      if (sub.is_linked) step_subcounter(sub, delta);
    }
    return {};
  });
}

// Moves this sub-counter alone, linked or not; the main row stays where it is.
Result<CounterFile> increment_subcounter(std::string project_id, std::string subcounter_id,
                                         std::int32_t delta, SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    Subcounter* sub = find_sub(f, subcounter_id);
    if (!sub) return fail(PwkError::not_found(subcounter_id));
    step_subcounter(*sub, delta);
    return {};
  });
}

Result<CounterFile> reset_counter(std::string project_id, std::string counter_id,
                                  SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    // The main counter is recognised by the fixed id, not by the id stored in the record, and is
    // tested before the list is searched.
    if (counter_id == kMainCounterId) {
      f.main.current_row = 1;
      return {};
    }
    Subcounter* sub = find_sub(f, counter_id);
    if (!sub) return fail(PwkError::not_found(counter_id));
    sub->current_row = sub->repeat_start.value_or(1);
    // A count left over would let the next step back wrap: in a range of 3 to 6, "-" at row 3
    // would jump to 6 instead of going to 2.
    sub->repeat_count = 0;
    return {};
  });
}

Result<CounterFile> add_subcounter(std::string project_id, std::string label,
                                   SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    Subcounter sub;
    sub.id = util::new_uuid_v4();
    sub.label = label;
    // Taken before the push, so the size is the next free position when the orders run from 0:
    // with 0, 1 and 2 in use, the new one gets 3.
    sub.sort_order = clamp_to_i32(f.subcounters.size());
    f.subcounters.push_back(std::move(sub));
    return {};
  });
}

Result<CounterFile> update_subcounter(std::string project_id, Subcounter subcounter,
                                      SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    Subcounter* sub = find_sub(f, subcounter.id);
    if (!sub) return fail(PwkError::not_found(subcounter.id));
    // Saved before the assignment below overwrites the whole record. An edit therefore never moves
    // the row, whatever row the caller sent along.
    const std::int32_t kept_row = sub->current_row;
    *sub = subcounter;
    sub->current_row = kept_row;
    return {};
  });
}

Result<CounterFile> update_main_counter(std::string project_id, std::string label,
                                        std::optional<std::int32_t> target_rows,
                                        SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    f.main.label = label;
    // An empty value clears the stored target; it does not mean "leave as it is".
    f.main.target_rows = target_rows;
    return {};
  });
}

Result<CounterFile> set_counter_row(std::string project_id, std::string counter_id,
                                    std::int32_t value, SharedState& state) {
  // Serialised with increment_main, which may be stepping the same file.
  return modify(state, ws::Hold::Whole, project_id, [&](CounterFile& f) -> Result<void> {
    if (counter_id == kMainCounterId) {
      f.main.current_row = value;
      return {};
    }
    Subcounter* sub = find_sub(f, counter_id);
    if (!sub) return fail(PwkError::not_found(counter_id));
    // The value is stored as given, without wrapping, and repeat_count is left alone. Setting row
    // 9 on a range of 1 to 4 puts it outside, so the next "+" gives 10.
    sub->current_row = value;
    return {};
  });
}

Result<CounterFile> delete_subcounter(std::string project_id, std::string subcounter_id,
                                      SharedState& state) {
  return modify(state, ws::Hold::Brief, project_id, [&](CounterFile& f) -> Result<void> {
    const auto removed = std::erase_if(
        f.subcounters, [&](const Subcounter& s) { return s.id == subcounter_id; });
    // The erase above removes every entry with this id, so zero means the id was unknown.
    if (removed == 0) return fail(PwkError::not_found(subcounter_id));
    // Renumber in the order shown (sort_order, ties in list order), so the cards stay where the
    // knitter put them; the list itself keeps the order of addition.
    std::vector<Subcounter*> shown;
    // These pointers refer into f.subcounters, so the list must not grow, shrink or be reordered
    // while they are in use. Sorting them moves no record.
    shown.reserve(f.subcounters.size());
    for (auto& s : f.subcounters) shown.push_back(&s);
    std::stable_sort(shown.begin(), shown.end(), [](const Subcounter* a, const Subcounter* b) {
      return a->sort_order < b->sort_order;
    });
    // Closes the gap left by the deletion: orders 0, 1, 2 without the middle one become 0, 1.
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->sort_order = clamp_to_i32(i);
    return {};
  });
}

}  // namespace purlwick_lib::commands::counters

namespace purlwick_lib::commands {

// The key names stand in the order of each function's parameters, leaving out the shared state.
// Reordering parameters means reordering the names as well.
void register_counters(bridge::Registry& r) {
  using bridge::Mode;
  namespace c = counters;
  r.add<&c::get_counters>("get_counters", Mode::Sync, {"projectId"});
  r.add<&c::increment_main>("increment_main", Mode::Sync, {"projectId", "delta"});
  r.add<&c::increment_subcounter>("increment_subcounter", Mode::Sync,
                                  {"projectId", "subcounterId", "delta"});
  r.add<&c::reset_counter>("reset_counter", Mode::Sync, {"projectId", "counterId"});
  r.add<&c::add_subcounter>("add_subcounter", Mode::Sync, {"projectId", "label"});
  r.add<&c::update_subcounter>("update_subcounter", Mode::Sync, {"projectId", "subcounter"});
  r.add<&c::update_main_counter>("update_main_counter", Mode::Sync,
                                 {"projectId", "label", "targetRows"});
  r.add<&c::delete_subcounter>("delete_subcounter", Mode::Sync, {"projectId", "subcounterId"});
  r.add<&c::set_counter_row>("set_counter_row", Mode::Sync, {"projectId", "counterId", "value"});
}

}  // namespace purlwick_lib::commands
