// Work-timer commands through the command handler, with time from a fixed test clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "commands/timer.h"
#include "json/record.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::commands::timer::TimerFile;

// Written in the same form start_timer stores, so tests can compare stored text with this constant
// directly.
constexpr const char* kNow = "2024-05-01T10:00:00+00:00";
constexpr const char* kStart = "2024-05-01T09:59:00.100+00:00";  // 59.9 s before kNow

// "marker" is unknown to the record, so its presence after a command proves no rewrite.
std::string timer_text(std::uint64_t total, std::optional<std::string> active,
                       std::uint32_t version = 1) {
  // Built by hand in compact form, while the commands write pretty-printed text, so a byte
  // comparison detects a rewrite as well. The one old session accounts for 100 s, and its times
  // are deliberately not time stamps.
  return "{\"version\":" + std::to_string(version) + ",\"total_seconds\":" + std::to_string(total) +
         ",\"active_session_started_at\":" + (active ? "\"" + *active + "\"" : "null") +
         R"(,"sessions":[{"id":"old","started_at":"a","ended_at":"b","duration_s":100}],"marker":1})";
}

// The compact reply the four commands give on success: the total and the start, without the
// sessions. An empty optional becomes null.
std::string status(std::uint64_t total, std::optional<std::string> active) {
  return "{\"total_seconds\":" + std::to_string(total) +
         ",\"active_session_started_at\":" + (active ? "\"" + *active + "\"" : "null") + "}";
}

// Members are destroyed in reverse order, so the harness waits for its pool before the clock and
// the folder go away.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.choose_workspace(dir.path());
    // Without this record the commands answer "Not found" for p1, as the ghost rows in Failures
    // show.
    write_project_record(dir.path(), "p1");
  }
  stdfs::path file() { return dir / "projects" / "p1" / "timer.json"; }
  TimerFile on_disk() {
    // A file that doesn't parse is reported here, and the caller goes on with a default TimerFile,
    // so its own checks may fail as a consequence.
    auto f = json::read_file<TimerFile>(read_text(file()));
    EXPECT_TRUE(f.has_value()) << (f ? "" : f.error());
    return f ? *f : TimerFile{};
  }
  // Folds success and failure into one string so that a table can expect either. The error is
  // encoded as JSON and therefore appears in quotes; `project` is pasted in unescaped and must not
  // need escaping.
  std::string call(const char* cmd, const char* project = "p1") {
    shell::Reply r = h.call(cmd, std::string(R"({"projectId":")") + project + "\"}");
    return r.ok ? "ok " + r.json : "err " + purlwick_lib::json::to_compact(purlwick_lib::json::Value(r.error));
  }

  TempDir dir;
  ScopedClock clock{kNow};
  Harness h;
};

// The three states (no file, idle, running) against the four commands.
TEST_F(TimerTest, StateTable) {
  enum class State { NoFile, Idle, Running };
  // Untouched means the same bytes. IdleRewritten means the same values in a newly written file,
  // and Default is a fresh record without sessions, whether or not a file was there before.
  enum class After { NoFile, Untouched, Default, Started, IdleRewritten, SessionRecorded };
  struct Case {
    State state;
    const char* cmd;
    std::string reply;
    After after;
  };
  // From kStart to kNow is 59.9 s, which counts as 59, so a running timer with 100 s stored ends
  // at 159. Note that get_timer also closes a running session and writes it, while start_timer
  // leaves a running one with its old start.
  const Case cases[] = {
      {State::NoFile, "start_timer", status(0, kNow), After::Started},
      {State::NoFile, "stop_timer", status(0, {}), After::Default},
      {State::NoFile, "get_timer", status(0, {}), After::NoFile},
      {State::NoFile, "reset_timer", status(0, {}), After::Default},
      {State::Idle, "start_timer", status(100, kNow), After::Started},
      {State::Idle, "stop_timer", status(100, {}), After::IdleRewritten},
      {State::Idle, "get_timer", status(100, {}), After::Untouched},
      {State::Idle, "reset_timer", status(0, {}), After::Default},
      {State::Running, "start_timer", status(100, kStart), After::Untouched},
      {State::Running, "stop_timer", status(159, {}), After::SessionRecorded},
      {State::Running, "get_timer", status(159, {}), After::SessionRecorded},
      {State::Running, "reset_timer", status(0, {}), After::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " from state " + std::to_string(static_cast<int>(c.state)));
    // Clears what the previous row left; removing a file that isn't there is no error.
    stdfs::remove(file());
    if (c.state == State::Idle) write_text(file(), timer_text(100, std::nullopt));
    if (c.state == State::Running) write_text(file(), timer_text(100, kStart));
    const std::string before = stdfs::exists(file()) ? read_text(file()) : "";

    EXPECT_EQ(call(c.cmd), "ok " + c.reply);

    switch (c.after) {
      case After::NoFile:
        EXPECT_FALSE(stdfs::exists(file()));
        break;
      case After::Untouched:
        EXPECT_EQ(read_text(file()), before);
        break;
      case After::Default:
        // Compared byte for byte, so indentation, key order and the absence of a final newline all
        // count.
        EXPECT_EQ(read_text(file()), R"({
  "version": 1,
  "total_seconds": 0,
  "active_session_started_at": null,
  "sessions": []
})");
        break;
      case After::Started: {
        TimerFile f = on_disk();
        EXPECT_EQ(f.active_session_started_at, kNow);
        // Starting keeps the history: an idle file still has its old session, a new file has none.
        EXPECT_EQ(f.sessions.size(), c.state == State::NoFile ? 0u : 1u);
        break;
      }
      case After::IdleRewritten:
        // The values don't change here, so the lost "marker" key is the evidence that the file was
        // written.
        EXPECT_EQ(read_text(file()).find("marker"), std::string::npos);
        EXPECT_EQ(on_disk().sessions.size(), 1u);
        EXPECT_EQ(on_disk().total_seconds, 100u);
        break;
      case After::SessionRecorded: {
        TimerFile f = on_disk();
        EXPECT_EQ(f.total_seconds, 159u);
        EXPECT_EQ(f.active_session_started_at, std::nullopt);
        // Fatal, because the checks below index sessions[1].
        ASSERT_EQ(f.sessions.size(), 2u);
        EXPECT_EQ(f.sessions[1].started_at, kStart);
        EXPECT_EQ(f.sessions[1].ended_at, kNow);
        EXPECT_EQ(f.sessions[1].duration_s, 59u);
        // The shape of a random (version 4) UUID in lower case: the third group begins with 4 and
        // the fourth with 8, 9, a or b.
        EXPECT_TRUE(std::regex_match(
            f.sessions[1].id,
            std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        break;
      }
    }
  }
}

// How a session's length is measured: any offset names its instant, whole seconds truncated
// toward zero, never negative, 0 for a start that is not a time stamp; the text is kept as is.
TEST_F(TimerTest, SessionDurationTable) {
  struct Case {
    const char* started_at;
    std::uint64_t want;
  };
  // Offsets are resolved first: 11:59:00+02:00 is 09:59:00 UTC, 60 s before kNow, and
  // 03:59:30-06:00 is 09:59:30 UTC, 30 s before. 09:59:58.5 leaves 1.5 s, counted as 1. The span
  // from year 1 is too long for a 64-bit count of nanoseconds, and the 9999 row falls in year
  // 10000 once its offset is applied.
  const Case cases[] = {
      {kStart, 59},
      {"2024-05-01T11:59:00+02:00", 60},
      {"2024-05-01T09:58:00Z", 120},
      {"2024-05-01T03:59:30-06:00", 30},
      {"2024-05-01T09:59:59.999999999+00:00", 0},
      {"2024-05-01T09:59:58.5Z", 1},
      {"2024-05-01T04:00:00-06:00", 0},
      {"2024-05-01T10:00:05+00:00", 0},  // in the future
      {"2099-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00Z", 1714557600},
      {"0001-01-01T00:00:00Z", 63850154400},
      {"9999-12-31T23:59:59-23:59", 0},
      {"yesterday", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.started_at);
    write_text(file(), timer_text(1000, c.started_at));
    // The total starts at 1000, so the 60 s row answers 1060. A start that can't be read still
    // closes the session, adding 0.
    EXPECT_EQ(call("stop_timer"), "ok " + status(1000 + c.want, {}));
    TimerFile f = on_disk();
    ASSERT_EQ(f.sessions.size(), 2u);
    EXPECT_EQ(f.sessions[1].started_at, c.started_at);
    EXPECT_EQ(f.sessions[1].ended_at, kNow);
    EXPECT_EQ(f.sessions[1].duration_s, c.want);
  }
}

TEST_F(TimerTest, TotalSaturatesInsteadOfWrapping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Adding 59 to kMax - 10 would wrap around to 48. The total stops at kMax instead, while the
  // session keeps its true 59 s.
  write_text(file(), timer_text(kMax - 10, kStart));
  EXPECT_EQ(call("get_timer"), "ok " + status(kMax, {}));
  EXPECT_EQ(on_disk().total_seconds, kMax);
  EXPECT_EQ(on_disk().sessions[1].duration_s, 59u);
}

TEST_F(TimerTest, TimeStampsAndFileForm) {
  // Fractions are written in groups of three digits, so .5 becomes .500 and .000001 keeps six
  // digits. The session lasts 1799.500001 s and counts as 1799.
  clock.set("2024-05-01T09:00:00.5+00:00");
  EXPECT_EQ(call("start_timer"), "ok " + status(0, "2024-05-01T09:00:00.500+00:00"));
  clock.set("2024-05-01T09:30:00.000001+00:00");
  EXPECT_EQ(call("stop_timer"), "ok " + status(1799, {}));
  const std::string text = read_text(file());
  // The id is random, so it is read back and spliced into the expected text.
  const std::string id = on_disk().sessions.at(0).id;
  EXPECT_EQ(text, R"({
  "version": 1,
  "total_seconds": 1799,
  "active_session_started_at": null,
  "sessions": [
    {
      "id": ")" + id + R"(",
      "started_at": "2024-05-01T09:00:00.500+00:00",
      "ended_at": "2024-05-01T09:30:00.000001+00:00",
      "duration_s": 1799
    }
  ]
})");
  // Also shows that the write left no temporary file behind.
  EXPECT_EQ(list_names(dir / "projects" / "p1"),
            (std::vector<std::string>{"project.json", "timer.json"}));
}

TEST_F(TimerTest, StoredFieldsCarriedThrough) {
  // A version other than 1 survives everything but reset; a file without the start key reads
  // as idle and gains the key with null at the next write.
  write_text(file(), R"({"version":7,"total_seconds":5,"sessions":[]})");
  EXPECT_EQ(call("get_timer"), "ok " + status(5, {}));
  EXPECT_EQ(call("stop_timer"), "ok " + status(5, {}));
  EXPECT_EQ(read_text(file()), R"({
  "version": 7,
  "total_seconds": 5,
  "active_session_started_at": null,
  "sessions": []
})");
  EXPECT_EQ(call("start_timer"), "ok " + status(5, kNow));
  EXPECT_EQ(on_disk().version, 7u);
  EXPECT_EQ(call("reset_timer"), "ok " + status(0, {}));
  // Reset writes a new default record instead of editing the old one, which is why version 7 is
  // gone.
  EXPECT_EQ(on_disk().version, 1u);

  // The array form reads too.
  write_text(file(), R"([2,3,null,[["i","s","e",3]]])");
  // Array elements are taken in field order: version 2, total 3, no start, then one session of 3
  // s.
  EXPECT_EQ(call("stop_timer"), "ok " + status(3, {}));
  EXPECT_EQ(on_disk().sessions.at(0).duration_s, 3u);
}

TEST_F(TimerTest, Failures) {
  struct Case {
    const char* file_text;  // nullptr: no file
    const char* cmd;
    const char* project;
    std::string want;
  };
  // Column 31 is the last character of -1 in the text of `negative`.
  const std::string bad_total =
      "JSON error: invalid value: integer `-1`, expected u64 at line 1 column 31";
  const std::string not_json = "JSON error: expected value at line 1 column 1";
  const std::string gone = R"(err "Not found: ghost")";
  const char* negative = R"({"version":1,"total_seconds":-1,"sessions":[]})";
  // reset_timer succeeds on damaged text that the other commands refuse, since it needs nothing
  // from the old file. Names such as "..", "." and "a/b" are answered as missing projects even
  // where such a path would lead to a real folder.
  const Case cases[] = {
      {negative, "get_timer", "p1", "err \"" + bad_total + "\""},
      {negative, "start_timer", "p1", "err \"" + bad_total + "\""},
      {negative, "stop_timer", "p1", "err \"" + bad_total + "\""},
      {negative, "reset_timer", "p1", "ok " + status(0, {})},
      {"x", "stop_timer", "p1", "err \"" + not_json + "\""},
      // A project that is gone has no timer to show or write.
      {nullptr, "get_timer", "ghost", gone},
      {nullptr, "start_timer", "ghost", gone},
      {nullptr, "stop_timer", "ghost", gone},
      {nullptr, "reset_timer", "ghost", gone},
      // A timer.json that is there but can't be read is never taken for a timer that has not run.
      {"\xff\xfe{", "get_timer", "p1", R"(err "IO error: stream did not contain valid UTF-8")"},
      {"\xff\xfe{", "start_timer", "p1", R"(err "IO error: stream did not contain valid UTF-8")"},
      {"\xff\xfe{", "stop_timer", "p1", R"(err "IO error: stream did not contain valid UTF-8")"},
      {"\xff\xfe{", "reset_timer", "p1", "ok " + status(0, {})},
      {nullptr, "get_timer", "..", R"(err "Not found: ..")"},
      {nullptr, "reset_timer", "a/b", R"(err "Not found: a/b")"},
      {nullptr, "start_timer", "", R"(err "Not found: ")"},
      {nullptr, "stop_timer", ".", R"(err "Not found: .")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.project);
    stdfs::remove(file());
    if (c.file_text) write_text(file(), c.file_text);
    EXPECT_EQ(call(c.cmd, c.project), c.want);
    // A command that can't read the file must leave its bytes alone, so the user's data can still
    // be recovered.
    if (c.want.starts_with("err") && c.file_text) {
      EXPECT_EQ(read_text(file()), c.file_text);
    }
  }
  EXPECT_FALSE(stdfs::exists(dir / "projects" / "ghost"));
  // This is where an empty or "." project id would have put its timer.
  EXPECT_FALSE(stdfs::exists(dir / "projects" / "timer.json"));

  // A running session closed by a command whose write fails is lost with the write.
  write_text(file(), timer_text(0, kStart));
  // A folder under the temporary file's name makes the write fail before timer.json is replaced.
  stdfs::create_directories(dir / "projects" / "p1" / "timer.tmp");
  EXPECT_TRUE(call("stop_timer").starts_with("err \"IO error: "));
  // The stored file still shows the session as running, so a later stop can close it.
  EXPECT_EQ(on_disk().active_session_started_at, kStart);

  // No workspace has been chosen here. The project id is bad too, so the answer shows that the
  // workspace is checked first.
  Harness fresh;
  for (const char* cmd : {"get_timer", "start_timer", "stop_timer", "reset_timer"}) {
    EXPECT_EQ(fresh.err(cmd, R"({"projectId":".."})"), "Workspace not configured") << cmd;
  }
}

}  // namespace
