// Counter commands driven through the command handler on a temporary workspace.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/counters.h"
#include "fs/backend.h"
#include "json/record.h"
#include "support/backends.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::commands::counters::CounterFile;
using purlwick_lib::commands::counters::Subcounter;
namespace pfs = purlwick_lib::fs;

// The clock is fixed at kNow while stored files carry kOld, so a stamp in a result shows whether
// the file was rewritten or merely read.
constexpr const char* kNow = "2024-05-01T10:00:00+00:00";
constexpr const char* kOld = "2024-01-01T00:00:00+00:00";

// An absent value becomes the bare word null, so the JSON built from it always carries the key and
// never leaves it out.
std::string opt(std::optional<std::int32_t> v) { return v ? std::to_string(*v) : "null"; }

// One sub-counter as stored JSON (compact; the reader takes any layout).
struct Sub {
  // Pasted into the JSON without escaping, here and in the label, so an id used with this struct
  // must hold no quotes or backslashes.
  std::string id;
  // Tests fill this struct by position, so the order of the first five members matters: {"a", 7,
  // 5, 8, 3} means row 7, range 5 to 8, count 3.
  std::int32_t row = 1;
  std::optional<std::int32_t> start = std::nullopt;
  std::optional<std::int32_t> end = std::nullopt;
  std::int32_t count = 0;
  bool linked = false;
  bool archived = false;
  std::int32_t sort = 0;

  // The label is derived from the id ("a" gives "L a"), while color and show_repeat_info are
  // fixed. A test that wants an update to change nothing has to send these same values back.
  std::string json() const {
    return R"({"id":")" + id + R"(","label":"L )" + id + R"(","color":null,"current_row":)" +
           std::to_string(row) + R"(,"is_linked":)" + (linked ? "true" : "false") +
           R"(,"repeat_start":)" + opt(start) + R"(,"repeat_end":)" + opt(end) +
           R"(,"is_archived":)" + (archived ? "true" : "false") + R"(,"sort_order":)" +
           std::to_string(sort) + R"(,"show_repeat_info":false,"repeat_count":)" +
           std::to_string(count) + "}";
  }
};

// Builds a whole counters.json around the given sub-counters, with no target and the old stamp. An
// empty list gives "subcounters":[], which is a valid file.
std::string counters_text(const std::vector<Sub>& subs, std::int32_t main_row = 0) {
  std::string list;
  // The comma goes in front of each entry but the first, so the array has no trailing comma.
  for (const auto& s : subs) list += (list.empty() ? "" : ",") + s.json();
  return R"({"version":1,"main":{"id":"ctr-main","label":"Main Row","current_row":)" +
         std::to_string(main_row) + R"(,"target_rows":null},"subcounters":[)" + list +
         R"(],"updated_at":")" + kOld + R"("})";
}

// Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. On a failed parse
// the caller gets a default CounterFile, so tests that index the list check its size first where
// that matters.
CounterFile as_counters(const json::Value& v) {
  auto f = json::read_value<CounterFile>(v);
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error());
  return f ? *f : CounterFile{};
}

// The complete listing expected of p1's folder. Comparing with it also catches a temporary file
// left behind by a write or by a failed command.
const std::vector<std::string> kP1Files{"counters.json", "project.json"};

class CountersTest : public ::testing::Test {
 protected:
  // p1 gets its project record here but no counters yet; each test stores its own. Without the
  // record the writing commands would answer "Not found: p1".
  void SetUp() override {
    h.choose_workspace(dir.path());
    write_project_record(dir.path(), "p1");
  }

  stdfs::path file(const std::string& project = "p1") {
    return dir / "projects" / project / "counters.json";
  }
  // Replaces the whole file without going through a command, so a test can call it again to return
  // to a known state between cases.
  void store(const std::vector<Sub>& subs, std::int32_t main_row = 0) {
    write_text(file(), counters_text(subs, main_row));
  }
  // Gives the state as the command replied it. What was saved is read separately through on_disk,
  // so the two can be checked against each other.
  CounterFile ok(std::string_view cmd, std::string_view args) { return as_counters(h.ok(cmd, args)); }
  CounterFile on_disk() {
    auto f = json::read_file<CounterFile>(read_text(file()));
    EXPECT_TRUE(f.has_value()) << (f ? "" : f.error());
    return f ? *f : CounterFile{};
  }

  // Members are built in this order and destroyed in reverse, so the harness goes away before the
  // clock and the directory it works with.
  TempDir dir;
  ScopedClock clock{kNow};
  Harness h;
};

// The step rule, applied by increment_subcounter to any sub-counter and by increment_main to the
// linked ones: only a sub-counter with a repeat end repeats, only a row inside its range wraps,
// at most once a step, and a step below the start wraps only to undo an earlier wrap.
TEST_F(CountersTest, StepRuleTable) {
  struct Case {
    const char* what;
    std::int32_t row;
    std::optional<std::int32_t> start, end;
    std::int32_t count;
    std::int32_t step;
    std::int32_t want_row;
    std::int32_t want_count;
  };
  const std::optional<std::int32_t> none;
  // Columns are row, start, end, count, step, then the wanted row and count. Past the end: 4 + 1 =
  // 5 is beyond 4, so the row becomes 1 and the count 1. Overshoot is not carried over: 4 + 10 =
  // 14 also lands on 1, with one more count. 32-bit wrapping comes before the range test: INT_MIN
  // - 1 becomes INT_MAX, which is past the end 4, so the row returns to its start INT_MIN and the
  // count rises to 1.
  const Case cases[] = {
      {"inside the range", 2, 1, 4, 0, 1, 3, 0},
      {"past the end wraps to the start", 4, 1, 4, 0, 1, 1, 1},
      {"below the start undoes a wrap", 1, 1, 4, 1, -1, 4, 0},
      {"below the start with no wrap to undo goes on down", 1, 1, 4, 0, -1, 0, 0},
      {"first row of a range reached from below, then down", 3, 3, 6, 0, -1, 2, 0},
      {"big overshoot wraps once", 4, 1, 4, 2, 10, 1, 3},
      {"big undershoot undoes one wrap", 2, 1, 4, 2, -100, 4, 1},
      {"big undershoot with no wrap to undo", 2, 1, 4, 0, -100, -98, 0},
      {"a negative count is never lowered", 1, 1, 4, -1, -1, 0, -1},
      {"only an end: wraps to 1", 6, none, 6, 0, 1, 1, 1},
      {"only an end: a step down from 1 undoes the wrap", 1, none, 6, 1, -1, 6, 0},
      {"only an end: from 1 with no wrap to undo", 1, none, 6, 0, -1, 0, 0},
      {"only an end: below 1 counts up towards it", -5, none, 4, 0, 3, -2, 0},
      {"only an end: below 1 goes on down", -5, none, 4, 0, -3, -8, 0},
      {"only a start: no repeat, a step down", 3, 3, none, 0, -1, 2, 0},
      {"only a start: no repeat, a step up", 3, 3, none, 0, 1, 4, 0},
      {"only a start: no ceiling", 10, 3, none, 0, 1, 11, 0},
      {"below the range counts up towards it", 1, 3, 6, 0, 1, 2, 0},
      {"below the range reaches its start", 2, 3, 6, 0, 1, 3, 0},
      {"below the range, a big step passes it without a wrap", 1, 3, 6, 0, 10, 11, 0},
      {"below the range, a step down", 1, 3, 6, 0, -1, 0, 0},
      {"above the range counts up", 8, 1, 6, 0, 1, 9, 0},
      {"above the range counts down towards it", 8, 1, 6, 0, -1, 7, 0},
      {"above the range reaches its end", 7, 1, 6, 0, -1, 6, 0},
      {"above the range, a big step down passes it", 8, 1, 6, 3, -10, -2, 3},
      {"reversed range never wraps", 2, 5, 2, 1, 1, 3, 1},
      {"reversed range, step 0", 3, 5, 2, 0, 0, 3, 0},
      {"outside the range, step 0 changes nothing", 9, 1, 4, 0, 0, 9, 0},
      {"below the range, step 0 changes nothing", 1, 3, 6, 2, 0, 1, 2},
      {"no range, step 0", 7, none, none, 0, 0, 7, 0},
      {"row wraps at the top, no range", INT_MAX, none, none, 0, 1, INT_MIN, 0},
      {"row wraps at the top, outside the range", INT_MAX, 1, 4, 0, 1, INT_MIN, 0},
      {"row wraps at the bottom, then past the end", INT_MIN, INT_MIN, 4, 0, -1, INT_MIN, 1},
      {"repeat count wraps at the top", 4, 1, 4, INT_MAX, 1, 1, INT_MIN},
      {"step of the whole range", 1, INT_MIN, INT_MAX, 0, INT_MIN, INT_MIN + 1, 0},
  };
  for (const auto& c : cases) {
    // Both commands must give the same result for the same row of the table, which ties them to
    // one step rule.
    for (const char* cmd : {"increment_subcounter", "increment_main"}) {
      SCOPED_TRACE(std::string(c.what) + " via " + cmd);
      Sub s{"s1", c.row, c.start, c.end, c.count};
      // increment_main moves linked sub-counters only, so without this the second pass would leave
      // the row where it was.
      s.linked = true;
      // Stored anew for each command, because the previous one has already moved the row.
      store({s}, 0);
      const std::string args =
          std::string(cmd) == "increment_main"
              ? R"({"projectId":"p1","delta":)" + std::to_string(c.step) + "}"
              : R"({"projectId":"p1","subcounterId":"s1","delta":)" + std::to_string(c.step) + "}";
      CounterFile f = ok(cmd, args);
      // An ASSERT, since the lines below index the first element and must not run on an empty
      // list.
      ASSERT_EQ(f.subcounters.size(), 1u);
      EXPECT_EQ(f.subcounters[0].current_row, c.want_row);
      EXPECT_EQ(f.subcounters[0].repeat_count, c.want_count);
      EXPECT_EQ(on_disk().subcounters[0].current_row, c.want_row);
    }
  }
}

// Every "-" undoes the "+" before it: from any row with count 0, and from rows inside the range
// with counts 1 and 2, k presses of "+" then k of "-" come back to the same row and count; so do
// k "-" then k "+" from any row not above the range's end. Checked through a linked main counter,
// which steps every sub-counter of the file at once, and through each sub-counter's own steps.
TEST_F(CountersTest, EveryStepDownUndoesTheStepUpBeforeIt) {
  const std::optional<std::int32_t> none;
  // A normal range, an end alone, a range of one row, a start alone, no range, and a reversed
  // range that never wraps.
  const std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>> ranges[] = {
      {3, 6}, {none, 6}, {4, 4}, {3, none}, {none, none}, {5, 2}};
  // The longest range is the one with only an end, rows 1 to 6. Six presses bring a row back to
  // where it was, so the seventh goes beyond a full lap.
  constexpr int kMaxPresses = 7;  // past a whole lap of the longest range, from any row in it
  for (const auto& [start, end] : ranges) {
    std::vector<Sub> subs;
    for (std::int32_t row = -1; row <= 9; ++row) {
      // A missing start counts as 1, as in the step rule. No row is inside the reversed range
      // 5..2, so its rows get count 0 alone.
      const bool inside = end && row >= start.value_or(1) && row <= *end;
      // Inside rows are stored with counts 0, 1 and 2, the others with 0. For 3..6 that makes 11
      // rows plus 4 × 2 extra entries, 19 sub-counters in one file.
      for (std::int32_t count = 0; count <= (inside ? 2 : 0); ++count) {
        // Row and count together make the id unique. This matters because increment_subcounter
        // steps only the first entry with a given id.
        Sub s{"r" + std::to_string(row) + "c" + std::to_string(count), row, start, end, count};
        s.linked = true;
        subs.push_back(s);
      }
    }
    for (const int first : {1, -1}) {
      std::vector<Sub> from;
      for (const Sub& s : subs) {
        // Rows above the end are left out when "-" comes first, because stepping down into the
        // range is not reversible. With 3..6, row 7 goes down to 6, and the next "+" wraps it to 3
        // instead of returning to 7.
        if (first == 1 || !end || s.row <= *end) from.push_back(s);
      }
      // With 3..6, row 3 and count 2, seven presses of "-" go 6, 5, 4, 3, 6, 5, 4 and use up both
      // counts; seven of "+" then return to row 3 and count 2.
      for (int k = 1; k <= kMaxPresses; ++k) {
        for (const char* cmd : {"increment_main", "increment_subcounter"}) {
          SCOPED_TRACE(std::string(cmd) + " range " + std::to_string(start.value_or(0)) + ".." +
                       std::to_string(end.value_or(0)) + ", " + std::to_string(k) + " times " +
                       (first == 1 ? "+ then -" : "- then +"));
          // Each combination starts from the same stored state, so a failure in one cannot carry
          // over into the next.
          store(from);
          // One press is a single command for the linked main counter, but one command per entry
          // for the sub-counters, so both ways move every entry once.
          auto press = [&](int delta) {
            const std::string d = std::to_string(delta);
            if (std::string_view(cmd) == "increment_main") {
              ok(cmd, R"({"projectId":"p1","delta":)" + d + "}");
              return;
            }
            for (const Sub& s : from) {
              ok(cmd, R"({"projectId":"p1","subcounterId":")" + s.id + R"(","delta":)" + d + "}");
            }
          };
          for (int i = 0; i < k; ++i) press(first);
          for (int i = 0; i < k; ++i) press(-first);
          // Compared from disk after all the presses, so the saved state has been through a full
          // write and read at each step.
          const CounterFile f = on_disk();
          // Guards the index loop below. Entries are matched by position, which relies on steps
          // leaving the list order alone.
          ASSERT_EQ(f.subcounters.size(), from.size());
          for (std::size_t i = 0; i < from.size(); ++i) {
            EXPECT_EQ(f.subcounters[i].current_row, from[i].row) << from[i].id;
            EXPECT_EQ(f.subcounters[i].repeat_count, from[i].count) << from[i].id;
          }
        }
      }
    }
  }
}

TEST_F(CountersTest, IncrementMainMovesMainAndLinkedOnly) {
  Sub linked{"a", 5};
  linked.linked = true;
  // Starts on the first row of 1..4 with one wrap counted, so the step of -1 below must undo it:
  // row 4, count 0. Being archived does not exempt a linked sub-counter from stepping.
  Sub archived_linked{"b", 1, 1, 4, 1};
  archived_linked.linked = true;
  archived_linked.archived = true;
  Sub unlinked{"c", 9};
  store({linked, archived_linked, unlinked}, 0);

  CounterFile f = ok("increment_main", R"({"projectId":"p1","delta":-1})");
  // The main row has no lower bound: from 0 a step down gives -1.
  EXPECT_EQ(f.main.current_row, -1);
  EXPECT_EQ(f.subcounters[0].current_row, 4);
  EXPECT_EQ(f.subcounters[1].current_row, 4);  // its wrap undone
  EXPECT_EQ(f.subcounters[1].repeat_count, 0);
  EXPECT_EQ(f.subcounters[2].current_row, 9);

  // The main row wraps in 32 bits just as sub-counter rows do, so INT_MAX + 1 becomes INT_MIN
  // instead of failing.
  store({}, INT_MAX);
  EXPECT_EQ(ok("increment_main", R"({"projectId":"p1","delta":1})").main.current_row, INT_MIN);
  // The target is never consulted.
  write_text(file(), R"({"version":1,"main":{"id":"x","label":"M","current_row":10,"target_rows":10},)"
                     R"("subcounters":[],"updated_at":"t"})");
  f = ok("increment_main", R"({"projectId":"p1","delta":5})");
  EXPECT_EQ(f.main.current_row, 15);
  // The main counter's id is kept as stored, and increment_main works even when that id is not
  // "ctr-main".
  EXPECT_EQ(f.main.id, "x");
}

TEST_F(CountersTest, ResetAndSetRow) {
  struct Case {
    const char* cmd;
    const char* counter;
    // Left out of the arguments for reset_counter, so the zeros in those rows of the table mean
    // nothing.
    std::int32_t value;  // set_counter_row only
    std::int32_t want_main;
    std::int32_t want_a_row, want_a_count, want_b_row, want_b_count;
  };
  // a: range 5..8, row 7, count 3; b: no range, row 9, count 2; main row 0.
  const Case cases[] = {
      {"reset_counter", "ctr-main", 0, 1, 7, 3, 9, 2},
      {"reset_counter", "a", 0, 0, 5, 0, 9, 2},
      {"reset_counter", "b", 0, 0, 7, 3, 1, 0},
      {"set_counter_row", "ctr-main", -40, -40, 7, 3, 9, 2},
      {"set_counter_row", "a", 100, 0, 100, 3, 9, 2},  // no range rule, count kept
      {"set_counter_row", "b", INT_MIN, 0, 7, 3, INT_MIN, 2},
  };
  // A reset puts the main row at 1, not at its stored 0. A sub-counter goes to its repeat start,
  // or to 1 without one, and its count returns to 0. Each case also checks that the counters not
  // named keep their values.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.counter);
    store({{"a", 7, 5, 8, 3}, {"b", 9, std::nullopt, std::nullopt, 2}}, 0);
    // The object is left open here so that the value can be appended; the closing brace is added
    // in the call.
    std::string args = std::string(R"({"projectId":"p1","counterId":")") + c.counter + "\"";
    if (std::string(c.cmd) == "set_counter_row") args += ",\"value\":" + std::to_string(c.value);
    CounterFile f = ok(c.cmd, args + "}");
    EXPECT_EQ(f.main.current_row, c.want_main);
    EXPECT_EQ(f.main.label, "Main Row");
    EXPECT_EQ(f.subcounters[0].current_row, c.want_a_row);
    EXPECT_EQ(f.subcounters[0].repeat_count, c.want_a_count);
    EXPECT_EQ(f.subcounters[1].current_row, c.want_b_row);
    EXPECT_EQ(f.subcounters[1].repeat_count, c.want_b_count);
  }

  // A row set outside the range stays there: the next steps count it back towards the range.
  store({{"a", 2, 1, 4}});
  // Row 9 lies above 1..4 and is stored as given, neither clamped nor wrapped.
  EXPECT_EQ(ok("set_counter_row", R"({"projectId":"p1","counterId":"a","value":9})")
                .subcounters[0]
                .current_row,
            9);
  // The two steps build on each other: step 0 leaves row 9 alone, then -1 gives 8. Neither changes
  // the count, since a row above the range does not wrap.
  for (const auto& [delta, want] : {std::pair{0, 9}, {-1, 8}}) {
    CounterFile f = ok("increment_subcounter", R"({"projectId":"p1","subcounterId":"a","delta":)" +
                                                   std::to_string(delta) + "}");
    EXPECT_EQ(f.subcounters[0].current_row, want);
    EXPECT_EQ(f.subcounters[0].repeat_count, 0);
  }
}

TEST_F(CountersTest, AddSubcounterAppendsWithCountAsSortOrder) {
  // The stored sort values have gaps, so the possible rules give different answers: the number of
  // sub-counters is 3, while one past the highest value would be 8.
  Sub a{"a"}, b{"b"}, c{"c"};
  a.sort = 0;
  b.sort = 5;
  c.sort = 7;
  store({a, b, c});
  CounterFile f = ok("add_subcounter", R"({"projectId":"p1","label":""})");
  ASSERT_EQ(f.subcounters.size(), 4u);
  // A reference into f, so f must not be assigned again while s is in use.
  const Subcounter& s = f.subcounters[3];
  // The form of a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      s.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << s.id;
  EXPECT_EQ(s.label, "");
  EXPECT_EQ(s.color, std::nullopt);
  // A new sub-counter starts on row 1, whereas the main counter of a new project starts on 0.
  EXPECT_EQ(s.current_row, 1);
  EXPECT_FALSE(s.is_linked);
  EXPECT_EQ(s.repeat_start, std::nullopt);
  EXPECT_EQ(s.repeat_end, std::nullopt);
  EXPECT_FALSE(s.is_archived);
  EXPECT_EQ(s.sort_order, 3);
  EXPECT_FALSE(s.show_repeat_info);
  EXPECT_EQ(s.repeat_count, 0);

  // Kept in a separate variable because s still points into f and its id is compared next. The
  // count is now 4, so that is the new sort_order.
  CounterFile g = ok("add_subcounter", R"({"projectId":"p1","label":"Cable"})");
  EXPECT_NE(g.subcounters[4].id, s.id);
  EXPECT_EQ(g.subcounters[4].sort_order, 4);
  EXPECT_EQ(on_disk().subcounters.size(), 5u);
}

TEST_F(CountersTest, UpdateSubcounterKeepsStoredRowAndPlace) {
  store({{"a", 3}, {"b", 12, 1, 20, 1}});
  // Each field sent differs from the stored one except the id, which selects the entry. A null
  // repeat_end clears the stored 20 rather than leaving it.
  CounterFile f = ok("update_subcounter", R"({"projectId":"p1","subcounter":{
      "id":"b","label":"Lace","color":"#ff0000","current_row":50,"is_linked":true,
      "repeat_start":2,"repeat_end":null,"is_archived":true,"sort_order":-4,
      "show_repeat_info":true,"repeat_count":9}})");
  ASSERT_EQ(f.subcounters.size(), 2u);
  EXPECT_EQ(f.subcounters[0].id, "a");
  const Subcounter& b = f.subcounters[1];
  // The 50 in the arguments is ignored. Rows change through the step, reset and set commands, so a
  // page sending an outdated row along with an edit cannot move the counter.
  EXPECT_EQ(b.current_row, 12);
  EXPECT_EQ(b.label, "Lace");
  EXPECT_EQ(b.color, "#ff0000");
  EXPECT_TRUE(b.is_linked);
  EXPECT_EQ(b.repeat_start, 2);
  EXPECT_EQ(b.repeat_end, std::nullopt);
  EXPECT_TRUE(b.is_archived);
  EXPECT_EQ(b.sort_order, -4);
  EXPECT_TRUE(b.show_repeat_info);
  // Unlike the row, the repeat count is taken from the arguments, so a caller must send the
  // current one to keep it.
  EXPECT_EQ(b.repeat_count, 9);

  // The array form is accepted and the two trailing defaulted fields may be left off.
  f = ok("update_subcounter",
         R"({"projectId":"p1","subcounter":["a","Arr",null,0,false,null,null,false,1]})");
  EXPECT_EQ(f.subcounters[0].label, "Arr");
  // The array's fourth value is current_row. It was sent as 0, yet the stored 3 stays, the same as
  // with the object form.
  EXPECT_EQ(f.subcounters[0].current_row, 3);
  EXPECT_FALSE(f.subcounters[0].show_repeat_info);
}

TEST_F(CountersTest, UpdateMainCounterTargetForms) {
  struct Case {
    const char* target_member;  // appended to the arguments
    std::optional<std::int32_t> want;
  };
  // Leaving targetRows out means the same as null: both clear the stored target. A caller changing
  // just the label has to send the target again to keep it.
  const Case cases[] = {{R"(,"targetRows":120)", 120},
                        {R"(,"targetRows":-3)", -3},
                        {R"(,"targetRows":null)", std::nullopt},
                        {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target_member);
    // The stored target, 50, is none of the wanted values, so a command that kept it would fail in
    // all four cases.
    write_text(file(), R"({"version":1,"main":{"id":"ctr-main","label":"Old","current_row":8,)"
                       R"("target_rows":50},"subcounters":[],"updated_at":"t"})");
    CounterFile f = ok("update_main_counter",
                       std::string(R"({"projectId":"p1","label":"")") + c.target_member + "}");
    EXPECT_EQ(f.main.label, "");
    EXPECT_EQ(f.main.target_rows, c.want);
    EXPECT_EQ(f.main.current_row, 8);
    EXPECT_EQ(on_disk().main.target_rows, c.want);
  }
}

// A delete renumbers the rest in the order the page shows them (ascending sort_order, ties in
// list order, archived ones included), so no card moves; the list keeps its stored order, and a
// sub-counter added afterwards still shows last.
TEST_F(CountersTest, DeleteSubcounterKeepsTheShownOrder) {
  struct Entry {
    std::string id;
    std::int32_t sort;
    bool archived = false;
  };
  struct Case {
    const char* what;
    std::vector<Entry> stored;
    const char* deleted;
    std::vector<Entry> want;  // stored order, with the new sort_order
  };
  // In the case of equal values, B (0) is shown first, then A and C (both 1) in list order, so
  // they become 0, 1 and 2. In the first case C (1) comes before A (2), which gives C 0 and A 1
  // although A is stored first.
  const Case cases[] = {
      {"A (2), B (0), C (1) without B", {{"A", 2}, {"B", 0}, {"C", 1}}, "B", {{"A", 1}, {"C", 0}}},
      {"dragged to a, c, b, d; d deleted",
       {{"a", 0}, {"b", 2}, {"c", 1}, {"d", 3}},
       "d",
       {{"a", 0}, {"b", 2}, {"c", 1}}},
      {"equal values keep list order",
       {{"A", 1}, {"B", 0}, {"C", 1}, {"D", 0}},
       "D",
       {{"A", 1}, {"B", 0}, {"C", 2}}},
      {"archived ones are numbered among the rest",
       {{"a", 3}, {"x", 0, true}, {"c", 1}, {"d", 2}},
       "d",
       {{"a", 2}, {"x", 0, true}, {"c", 1}}},
      {"every sub-counter with the id goes",
       {{"A", 2}, {"B", 0}, {"C", 1}, {"B", 9}},
       "B",
       {{"A", 1}, {"C", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Sub> subs;
    for (const auto& e : c.stored) {
      Sub s{e.id};
      s.sort = e.sort;
      s.archived = e.archived;
      subs.push_back(s);
    }
    store(subs);
    CounterFile f = ok("delete_subcounter",
                       std::string(R"({"projectId":"p1","subcounterId":")") + c.deleted + "\"}");
    // Also proves how many entries went: the last case stores B twice, and a single delete must
    // leave two of the four.
    ASSERT_EQ(f.subcounters.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(f.subcounters[i].id, c.want[i].id);
      EXPECT_EQ(f.subcounters[i].sort_order, c.want[i].sort);
      EXPECT_EQ(f.subcounters[i].is_archived, c.want[i].archived);
      // The new numbers must be saved as well as returned, or the next command would work from the
      // old ones.
      EXPECT_EQ(on_disk().subcounters[i].sort_order, c.want[i].sort);
    }

    // After the delete the numbers run from 0 without gaps, so the count given to a new entry is
    // higher than all of them: with 0 and 1 left, the new one gets 2.
    f = ok("add_subcounter", R"({"projectId":"p1","label":"New"})");
    ASSERT_EQ(f.subcounters.size(), c.want.size() + 1);
    const std::int32_t added = f.subcounters.back().sort_order;
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_LT(f.subcounters[i].sort_order, added);
  }
}

TEST_F(CountersTest, SharedIdStepsOnlyTheFirst) {
  // Stepping stops at the first match, so 1 + 2 = 3 there and the second entry stays at 1.
  // Deleting differs: it removes all entries with the id.
  store({{"d", 1}, {"d", 1}});
  CounterFile f = ok("increment_subcounter", R"({"projectId":"p1","subcounterId":"d","delta":2})");
  EXPECT_EQ(f.subcounters[0].current_row, 3);
  EXPECT_EQ(f.subcounters[1].current_row, 1);
}

// The exact file and reply forms: pretty with defaults filled in, nulls written, unknown keys
// dropped, updated_at stamped from the clock.
TEST_F(CountersTest, WrittenFileAndReplyForms) {
  // The keys are out of order, several optional ones are missing, and version is 3, to show that
  // the writer fixes the order and fills the gaps but keeps the version it read.
  write_text(file(), R"({"extra":{"deep":[1,2]},"updated_at":"old","subcounters":[
    {"id":"s","label":"Ta\tb","current_row":2,"is_linked":true,"is_archived":false,"sort_order":0}],
    "main":{"label":"Main Row","id":"ctr-main","current_row":0},"version":3})");
  // Uses the raw call rather than ok(), because the reply text itself is compared and parsing
  // would hide its layout.
  shell::Reply r = h.call("increment_main", R"({"projectId":"p1","delta":1})");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json,
            R"({"version":3,"main":{"id":"ctr-main","label":"Main Row","current_row":1,"target_rows":null},)"
            R"("subcounters":[{"id":"s","label":"Ta\tb","color":null,"current_row":3,"is_linked":true,)"
            R"("repeat_start":null,"repeat_end":null,"is_archived":false,"sort_order":0,)"
            R"("show_repeat_info":false,"repeat_count":0}],"updated_at":"2024-05-01T10:00:00+00:00"})");
  // The file holds the same keys in the same order as the reply, but indented by two spaces and
  // with no newline at the end.
  EXPECT_EQ(read_text(file()), R"({
  "version": 3,
  "main": {
    "id": "ctr-main",
    "label": "Main Row",
    "current_row": 1,
    "target_rows": null
  },
  "subcounters": [
    {
      "id": "s",
      "label": "Ta\tb",
      "color": null,
      "current_row": 3,
      "is_linked": true,
      "repeat_start": null,
      "repeat_end": null,
      "is_archived": false,
      "sort_order": 0,
      "show_repeat_info": false,
      "repeat_count": 0
    }
  ],
  "updated_at": "2024-05-01T10:00:00+00:00"
})");
  EXPECT_EQ(list_names(dir / "projects" / "p1"), kP1Files);
}

// Every writing command stamps and rewrites even when nothing else changes; get_counters reads only.
TEST_F(CountersTest, WritersStampUpdatedAtReaderDoesNot) {
  // A time with a fraction, different from the fixture's, shows that the stamp is taken when the
  // command runs and keeps its milliseconds.
  clock.set("2024-05-01T10:00:00.250+00:00");
  // Apart from the add and the delete, the arguments repeat what is stored: step 0, a reset of row
  // 1 to 1, the same labels. A writer that skipped unchanged files would leave the old stamp and
  // fail.
  const std::pair<const char*, const char*> calls[] = {
      {"increment_main", R"({"projectId":"p1","delta":0})"},
      {"increment_subcounter", R"({"projectId":"p1","subcounterId":"a","delta":0})"},
      {"reset_counter", R"({"projectId":"p1","counterId":"a"})"},
      {"add_subcounter", R"({"projectId":"p1","label":"x"})"},
      {"update_subcounter",
       R"({"projectId":"p1","subcounter":{"id":"a","label":"L a","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0}})"},
      {"update_main_counter", R"({"projectId":"p1","label":"Main Row"})"},
      {"set_counter_row", R"({"projectId":"p1","counterId":"a","value":1})"},
      {"delete_subcounter", R"({"projectId":"p1","subcounterId":"a"})"},
  };
  for (const auto& [cmd, args] : calls) {
    SCOPED_TRACE(cmd);
    store({{"a", 1}});
    EXPECT_EQ(ok(cmd, args).updated_at, "2024-05-01T10:00:00.250+00:00");
    EXPECT_EQ(on_disk().updated_at, "2024-05-01T10:00:00.250+00:00");
  }
  store({{"a", 1}});
  const std::string before = read_text(file());
  EXPECT_EQ(ok("get_counters", R"({"projectId":"p1"})").updated_at, kOld);
  // Compares the text byte for byte, so a rewrite with identical values but another layout would
  // also be noticed.
  EXPECT_EQ(read_text(file()), before);
}

// Every command's failures, with exact texts; a failed command leaves the file as it was.
TEST_F(CountersTest, FailuresLeaveFileUntouched) {
  struct Case {
    const char* cmd;
    const char* args;
    const char* want;
  };
  // "ctr-main" names the main counter for reset and set only; commands on sub-counters look in the
  // list and do not find it. Ids are matched with case, so "CTR-MAIN" is unknown too.
  const Case unknown_ids[] = {
      {"increment_subcounter", R"({"projectId":"p1","subcounterId":"ctr-main","delta":1})",
       "Not found: ctr-main"},
      {"reset_counter", R"({"projectId":"p1","counterId":"zz"})", "Not found: zz"},
      {"update_subcounter",
       R"({"projectId":"p1","subcounter":{"id":"zz","label":"","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0}})",
       "Not found: zz"},
      {"set_counter_row", R"({"projectId":"p1","counterId":"CTR-MAIN","value":1})",
       "Not found: CTR-MAIN"},
      {"delete_subcounter", R"({"projectId":"p1","subcounterId":"ctr-main"})",
       "Not found: ctr-main"},
  };
  for (const auto& c : unknown_ids) {
    SCOPED_TRACE(c.cmd);
    store({{"a", 1}});
    const std::string before = read_text(file());
    EXPECT_EQ(h.err(c.cmd, c.args), c.want);
    EXPECT_EQ(read_text(file()), before);
    EXPECT_EQ(list_names(dir / "projects" / "p1"), kP1Files);
  }
}

TEST_F(CountersTest, ProjectFailuresForEveryCommand) {
  // The second member is what follows projectId in the arguments, with its leading comma, so the
  // same command can be tried with any project id.
  const std::pair<const char*, const char*> commands[] = {
      {"get_counters", ""},
      {"increment_main", R"(,"delta":1)"},
      {"increment_subcounter", R"(,"subcounterId":"a","delta":1)"},
      {"reset_counter", R"(,"counterId":"a")"},
      {"add_subcounter", R"(,"label":"x")"},
      {"update_subcounter",
       R"(,"subcounter":{"id":"a","label":"","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0})"},
      {"update_main_counter", R"(,"label":"x")"},
      {"set_counter_row", R"(,"counterId":"a","value":1)"},
      {"delete_subcounter", R"(,"subcounterId":"a")"},
  };
  // Refused ids: nothing is read, so even a project folder named ".." cannot be reached.
  const std::pair<std::string, std::string> bad_ids[] = {
      {R"("..")", "Not found: .."},   {R"(".")", "Not found: ."},
      {R"("")", "Not found: "},       {R"("a/b")", "Not found: a/b"},
      {R"("a\\b")", "Not found: a\\b"}, {R"("a\u0000b")", std::string("Not found: a\0b", 14)},
  };
  // A counters.json whose main row is out of the i32 range, and one that is not JSON at all.
  const std::string out_of_range =
      "{\n  \"version\": 1,\n  \"main\": {\n    \"id\": \"ctr-main\",\n    \"label\": \"M\",\n"
      "    \"current_row\": 2147483648,\n    \"target_rows\": null\n  },\n"
      "  \"subcounters\": [],\n  \"updated_at\": \"t\"\n}";
  for (const auto& [cmd, rest] : commands) {
    SCOPED_TRACE(cmd);
    // The init-capture copies rest into the lambda, since a structured binding cannot be captured
    // directly before C++20.
    auto args = [rest = rest](const std::string& pid_json) {
      return std::string("{\"projectId\":") + pid_json + rest + "}";
    };
    // The ids are JSON literals, quotes included. The one with a NUL needs an explicit length for
    // its expected text: 11 characters of "Not found: " plus a, NUL and b make 14, and without it
    // the string would end at the NUL.
    for (const auto& [pid, want] : bad_ids) {
      SCOPED_TRACE(pid);
      EXPECT_EQ(h.err(cmd, args(pid)), want);
    }
    // A project that is gone, or whose folder was left without project.json: the writers touch
    // nothing; the reader says what it finds.
    const bool writes = std::string_view(cmd) != "get_counters";
    // Writers look for the project first and name it in the error. The reader goes straight to
    // counters.json and passes on the system's message for a missing file.
    EXPECT_EQ(h.err(cmd, args(R"("nope")")),
              writes ? "Not found: nope" : "IO error: No such file or directory (os error 2)");
    // A failed writer must not create the folder as a side effect.
    EXPECT_FALSE(stdfs::exists(dir / "projects" / "nope"));
    const std::string left = counters_text({{"a", 1}}, 0);
    write_text(file("bare"), left);
    if (writes) {
      // Here counters.json exists and is valid, so the refusal can come only from the missing
      // project.json.
      EXPECT_EQ(h.err(cmd, args(R"("bare")")), "Not found: bare");
    }
    EXPECT_EQ(read_text(file("bare")), left);
    EXPECT_EQ(list_names(dir / "projects" / "bare"), std::vector<std::string>{"counters.json"});

    write_text(file(), out_of_range);
    // The value is one above the largest i32. The position is that of its last digit: 4 spaces, 13
    // characters of quoted key, a colon, a space and 10 digits make column 29.
    EXPECT_EQ(h.err(cmd, args(R"("p1")")),
              "JSON error: invalid value: integer `2147483648`, expected i32 at line 6 column 29");
    EXPECT_EQ(read_text(file()), out_of_range);
    // An empty file is an error, not a fresh set of counters, so lost contents are not silently
    // replaced by defaults.
    write_text(file(), "");
    EXPECT_EQ(h.err(cmd, args(R"("p1")")),
              "JSON error: EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(list_names(dir / "projects" / "p1"), kP1Files);
  }

  // Before a workspace is chosen every counter command says so, whatever the ids.
  Harness fresh;
  for (const auto& [cmd, rest] : commands) {
    // The id ".." would give "Not found: .." with a workspace, so this answer proves that the
    // workspace is checked before the id.
    EXPECT_EQ(fresh.err(cmd, std::string(R"({"projectId":"..")") + rest + "}"),
              "Workspace not configured")
        << cmd;
  }
}

TEST_F(CountersTest, ArgumentsRefusedBeforeAnythingRuns) {
  store({{"a", 1}});
  const std::string before = read_text(file());
  struct Case {
    const char* cmd;
    const char* args;
    const char* want;
  };
  // Whole numbers written as 1.0 are refused for i32. A null show_repeat_info is refused although
  // leaving it out is allowed. The last case has both a missing projectId and a bad delta, and the
  // first parameter is the one reported.
  const Case cases[] = {
      {"increment_main", R"({"projectId":"p1","delta":1.0})",
       "invalid args `delta` for command `increment_main`: invalid type: floating point `1.0`, "
       "expected i32"},
      {"increment_main", R"({"projectId":"p1","delta":2147483648})",
       "invalid args `delta` for command `increment_main`: invalid value: integer `2147483648`, "
       "expected i32"},
      {"update_main_counter", R"({"projectId":"p1","label":"x","targetRows":2.5})",
       "invalid args `targetRows` for command `update_main_counter`: invalid type: floating "
       "point `2.5`, expected i32"},
      {"update_subcounter", R"({"projectId":"p1","subcounter":{"id":"a","label":"x","is_linked":false}})",
       "invalid args `subcounter` for command `update_subcounter`: missing field `current_row`"},
      {"update_subcounter",
       R"({"projectId":"p1","subcounter":{"id":"a","label":"x","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0,"show_repeat_info":null}})",
       "invalid args `subcounter` for command `update_subcounter`: invalid type: null, expected a "
       "boolean"},
      {"increment_subcounter", R"({"subcounterId":"a","delta":"x"})",
       "invalid args `projectId` for command `increment_subcounter`: command "
       "increment_subcounter missing required key projectId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(h.err(c.cmd, c.args), c.want);
  }
  // One comparison after the loop is enough, since none of the cases may write.
  EXPECT_EQ(read_text(file()), before);
}

// A backend that records, at each read and write, whether the state's mutex was held (probed
// from another thread, since the holder cannot ask a std::mutex).
class LockProbe final : public ForwardingBackend {
 public:
  // Keeps a reference, so the mutex must outlive the probe.
  explicit LockProbe(std::mutex& m) : m_(m) {}
  purlwick_lib::Result<std::string> read_to_string(const pfs::Path& p) const override {
    // Sampled before forwarding, while the command is still waiting for its read. A later read
    // overwrites the value, so the last one counts.
    read_held = held();
    return ForwardingBackend::read_to_string(p);
  }
  purlwick_lib::Result<void> write_atomic(const pfs::Path& p, std::string_view d) const override {
    write_held = held();
    return ForwardingBackend::write_atomic(p, d);
  }
  // Mutable because the overridden methods are const. Empty means that no such call has been made
  // since the last reset.
  mutable std::optional<bool> read_held, write_held;

 private:
  // Calling try_lock on a std::mutex the thread already owns is undefined, hence the helper
  // thread. It is joined at once, so it can safely write to the local variable by reference.
  bool held() const {
    bool locked = false;
    std::thread([&] {
      if (m_.try_lock()) {
        // A successful probe has to give the mutex back, or a command that locks it afterwards
        // would wait forever.
        m_.unlock();
      } else {
        locked = true;
      }
    }).join();
    return locked;
  }
  std::mutex& m_;
};

TEST_F(CountersTest, LockHeldForWholeCommandOnlyByIncrementMainAndSetRow) {
  // The test keeps its own pointer to the probe so that it can read and reset the flags after the
  // harness has been given it.
  auto probe = std::make_shared<LockProbe>(h.state().mutex);
  use_backend(h, probe);
  struct Case {
    const char* cmd;
    const char* args;
    bool whole;
  };
  const Case cases[] = {
      {"get_counters", R"({"projectId":"p1"})", false},
      {"increment_main", R"({"projectId":"p1","delta":1})", true},
      {"increment_subcounter", R"({"projectId":"p1","subcounterId":"a","delta":1})", false},
      {"reset_counter", R"({"projectId":"p1","counterId":"a"})", false},
      {"add_subcounter", R"({"projectId":"p1","label":"x"})", false},
      {"update_subcounter",
       R"({"projectId":"p1","subcounter":{"id":"a","label":"","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0}})",
       false},
      {"update_main_counter", R"({"projectId":"p1","label":"x"})", false},
      {"set_counter_row", R"({"projectId":"p1","counterId":"a","value":1})", true},
      {"delete_subcounter", R"({"projectId":"p1","subcounterId":"a"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    store({{"a", 1}});
    // Clears what the previous case recorded, so a command that performs no read or write cannot
    // pass on old values.
    probe->read_held.reset();
    probe->write_held.reset();
    ASSERT_TRUE(h.call(c.cmd, c.args).ok);
    // An empty optional equals neither true nor false, so this also fails if the command did not
    // read through the backend.
    EXPECT_EQ(probe->read_held, c.whole);
    if (std::string(c.cmd) != "get_counters") {
      EXPECT_EQ(probe->write_held, c.whole);
    }
  }
  // The lock is released on failure paths too.
  for (const char* args : {R"({"projectId":"..","counterId":"a","value":1})",
                           R"({"projectId":"gone","counterId":"a","value":1})",
                           R"({"projectId":"p1","counterId":"zz","value":1})"}) {
    // The three arguments fail at different stages: a refused id, a missing project, and an
    // unknown counter in a file that was read.
    EXPECT_FALSE(h.call("set_counter_row", args).ok);
    // An ASSERT, because unlocking a mutex that was not acquired is undefined.
    ASSERT_TRUE(h.state().mutex.try_lock()) << args;
    h.state().mutex.unlock();
  }
}

// Holding the lock for the whole read-modify-write means concurrent steps are never lost.
TEST_F(CountersTest, ConcurrentIncrementsAreSerialised) {
  Sub linked{"a", 0};
  linked.linked = true;
  store({linked});
  constexpr int kThreads = 4, kEach = 25;
  // Worker threads just count failures; the checks are made on the main thread after they end.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (!h.call("increment_main", R"({"projectId":"p1","delta":1})").ok) ++failures;
      }
    });
  }
  // All threads must finish before the count and the file are read, or the totals could still be
  // changing.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  CounterFile f = on_disk();
  // 4 threads × 25 steps = 100. If two commands read the same row before either wrote, one step
  // would vanish and the total would fall short. The linked sub-counter is saved in the same
  // write, so it must reach 100 too.
  EXPECT_EQ(f.main.current_row, kThreads * kEach);
  EXPECT_EQ(f.subcounters[0].current_row, kThreads * kEach);
}

TEST_F(CountersTest, FirstFileOfANewProjectReads) {
  if (!h.has_command("create_project")) GTEST_SKIP() << "create_project not registered";
  json::Value project = h.ok("create_project", R"({"title":"Socks"})");
  // The id comes from the reply, so the counters read next are those of the project just created.
  const std::string id = *project.find("id")->as_string();
  CounterFile f = ok("get_counters", R"({"projectId":")" + id + "\"}");
  EXPECT_EQ(f.version, 1);
  EXPECT_EQ(f.main.id, "ctr-main");
  EXPECT_EQ(f.main.label, "Main Row");
  EXPECT_EQ(f.main.current_row, 0);
  EXPECT_EQ(f.main.target_rows, std::nullopt);
  EXPECT_TRUE(f.subcounters.empty());
  // A reset does not restore the initial state: a new main counter stands at 0, but resetting it
  // gives 1.
  f = ok("reset_counter", R"({"projectId":")" + id + R"(","counterId":"ctr-main"})");
  EXPECT_EQ(f.main.current_row, 1);
}

}  // namespace
