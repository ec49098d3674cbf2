// A record file that is there but can't be read is never taken for a missing one: the reader
// fails with the reason, and no command writes over the file.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/backends.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;

std::string answer(const shell::Reply& r) { return r.ok ? "ok " + r.json : "err " + r.error; }

struct Unreadable {
  const char* what;
  std::string bytes;  // what the file holds
  int refused = 0;    // errno every read of it fails with; 0: reads work
};

// "Café yarn, 20 sts" as another editor may save it, and files the disk won't hand over.
const Unreadable kUnreadable[] = {
    {"Latin-1", "Caf\xe9 yarn, 20 sts"},
    {"UTF-16 with a byte-order mark", std::string("\xff\xfe" "C\0a\0f\0\xe9\0", 10)},
    {"no permission", "{\"version\":1}", EACCES},
    {"an I/O error", "{\"version\":1}", EIO},
};

struct Record {
  const char* what;
  const char* file;  // below projects/p1
  // The commands the page sends for it: the reader first, then writers that must not replace it.
  std::vector<std::pair<const char*, std::string>> calls;
  std::string missing;  // the reader's answer when the file does not exist
};

const std::string kNoteArgs = R"({"projectId":"p1","noteId":"n1"})";
const std::string kTimerArgs = R"({"projectId":"p1"})";
const std::string kPageArgs = R"({"projectId":"p1","patternId":"pat","page":2})";

const Record kRecords[] = {
    {"note text", "notes/n1.md", {{"get_note_content", kNoteArgs}}, R"(ok "")"},
    {"timer",
     "timer.json",
     {{"get_timer", kTimerArgs}, {"start_timer", kTimerArgs}, {"stop_timer", kTimerArgs}},
     R"(ok {"total_seconds":0,"active_session_started_at":null})"},
    {"markup page",
     "annotations/pat-p2.json",
     {{"get_annotations", kPageArgs}},
     R"(ok {"version":1,"pattern_id":"pat","page":2,"navigation_bars":[],"markup_layer":"[]",)"
     R"("updated_at":"2024-05-01T10:00:00+00:00"})"},
};

TEST(UnreadableFiles, ReadersFailAndNothingIsWrittenOver) {
  for (const auto& record : kRecords) {
    for (const auto& bad : kUnreadable) {
      SCOPED_TRACE(std::string(record.what) + ", " + bad.what);
      ScopedClock clock{"2024-05-01T10:00:00+00:00"};
      TempDir dir;
      Harness h;
      h.choose_workspace(dir.path());
      write_project_record(dir.path(), "p1");
      write_text(dir / "projects/p1/notes/n1.meta.json",
                 R"({"version":1,"id":"n1","title":"t","created_at":"c","updated_at":"u"})");
      const stdfs::path file = dir / "projects/p1" / record.file;
      write_text(file, bad.bytes);
      auto disk = std::make_shared<RefusingBackend>();
      if (bad.refused) disk->refuse_read(file, bad.refused);
      use_backend(h, disk);
      const auto before = contents_below(dir / "projects");

      for (const auto& [cmd, args] : record.calls) {
        const std::string got = answer(h.call(cmd, args));
        SCOPED_TRACE(got);
        EXPECT_TRUE(got.starts_with("err IO error: ")) << cmd;
        if (bad.refused) {
          EXPECT_TRUE(got.ends_with("(os error " + std::to_string(bad.refused) + ")"));
        }
      }
      EXPECT_EQ(contents_below(dir / "projects"), before);
    }
  }
}

TEST(UnreadableFiles, NoteTextThatIsNotUtf8SaysSo) {
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  write_project_record(dir.path(), "p1");
  write_text(dir / "projects/p1/notes/n1.md", "Caf\xe9 yarn, 20 sts");
  EXPECT_EQ(h.err("get_note_content", kNoteArgs), "IO error: the note's file is not UTF-8 text");
}

TEST(UnreadableFiles, MissingFilesStillReadAsNew) {
  for (const auto& record : kRecords) {
    SCOPED_TRACE(record.what);
    ScopedClock clock{"2024-05-01T10:00:00+00:00"};
    TempDir dir;
    Harness h;
    h.choose_workspace(dir.path());
    write_project_record(dir.path(), "p1");
    EXPECT_EQ(answer(h.call(record.calls.front().first, record.calls.front().second)), record.missing);
  }
}

}  // namespace
