// A child process saves records in a tight loop and is killed with SIGKILL at random moments.
// After every kill each record file must parse and hold the last value the child finished
// writing or the one it was writing, and the leftover temporaries must never count as records.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "commands/annotations.h"
#include "commands/counters.h"
#include "commands/notes.h"
#include "json/record.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
namespace cmd = purlwick_lib::commands;

// What the child has begun and finished, per kind of save, shared with the parent.
struct Progress {
  std::atomic<std::int64_t> begun[3];
  std::atomic<std::int64_t> finished[3];
};
enum Op { kIncrement = 0, kNote = 1, kAnnotation = 2 };

// Large enough that a kill often lands inside the write of the temporary.
std::string note_body(std::int64_t n) {
  if (n == 0) return "";
  std::string s = "# note " + std::to_string(n) + "\n";
  while (s.size() < 48 * 1024) s += "row " + std::to_string(n) + ": k2 p2 k2 p2 repeat\n";
  return s + "end " + std::to_string(n) + "\n";
}

std::string markup(std::int64_t n) {
  std::string s = "[";
  for (int i = 0; i < 400; ++i) {
    if (i) s += ",";
    s += R"({"kind":"line","seq":)" + std::to_string(n) + R"(,"points":[1,2,3,4]})";
  }
  return s + "]";
}

std::string annotation_args(const std::string& project, std::int64_t n) {
  std::string layer;
  purlwick_lib::json::append_quoted(layer, markup(n));
  return R"({"projectId":")" + project +
         R"(","annotation":{"version":1,"pattern_id":"pat-1","page":2,"navigation_bars":[],)"
         R"("markup_layer":)" + layer + R"(,"updated_at":"2024-05-01T10:00:00+00:00"}})";
}

[[noreturn]] void child_loop(const stdfs::path& root, const std::string& project,
                             const std::string& note, Progress* progress) {
  Harness h;
  h.choose_workspace(root);
  for (std::int64_t i = 0;; ++i) {
    const int op = static_cast<int>(i % 3);
    const std::int64_t n = progress->begun[op].load() + 1;
    progress->begun[op].store(n);
    shell::Reply r;
    switch (op) {
      case kIncrement:
        r = h.call("increment_main", R"({"projectId":")" + project + R"(","delta":1})");
        break;
      case kNote: {
        std::string content;
        purlwick_lib::json::append_quoted(content, note_body(n));
        r = h.call("save_note", R"({"projectId":")" + project + R"(","noteId":")" + note +
                                    R"(","content":)" + content + "}");
        break;
      }
      case kAnnotation:
        r = h.call("save_annotations", annotation_args(project, n));
        break;
    }
    if (!r.ok) _exit(3);
    progress->finished[op].store(n);
  }
}

TEST(CrashSafety, RecordsSurviveSigkillAtRandomMoments) {
  TempDir dir;
  const stdfs::path root = dir / "ws";
  std::string project, note;
  std::int32_t base_row = 0;
  {
    Harness h;  // gone (threads joined) before the first fork
    h.choose_workspace(root);
    project = *h.ok("create_project", R"({"title":"Crash socks"})").find("id")->as_string();
    note = *h.ok("create_note", R"({"projectId":")" + project + R"(","title":"Log"})")
                .find("id")
                ->as_string();
    auto counters = purlwick_lib::json::read_file<cmd::counters::CounterFile>(
        read_text(root / "projects" / project / "counters.json"));
    ASSERT_TRUE(counters.has_value());
    base_row = counters->main.current_row;
  }
  const stdfs::path pdir = root / "projects" / project;
  const stdfs::path counters_file = pdir / "counters.json";
  const stdfs::path note_file = pdir / "notes" / (note + ".md");
  const stdfs::path note_meta = pdir / "notes" / (note + ".meta.json");
  const stdfs::path page_file = pdir / "annotations" / "pat-1-p2.json";

  void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* progress = new (shared) Progress{};

  std::mt19937 rng(20240501);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int kills = 0;
  std::int64_t seen_tmp = 0;
  for (int round = 0; round < 60 && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::int64_t before = progress->begun[0] + progress->begun[1] + progress->begun[2];
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) child_loop(root, project, note, progress);

    // Wait until the child is saving, then let it run for a random while.
    const auto started_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress->begun[0] + progress->begun[1] + progress->begun[2] == before &&
           std::chrono::steady_clock::now() < started_by) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 25000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped on its own (a save failed)";
    ++kills;
    // A save cut short may or may not have landed; what is on disk says which, and the next
    // child goes on from there.
    auto settle = [&](int op, std::int64_t landed) {
      progress->begun[op] = landed;
      progress->finished[op] = landed;
    };

    // Each record holds the value last finished or the one being written.
    auto counters = purlwick_lib::json::read_file<cmd::counters::CounterFile>(read_text(counters_file));
    ASSERT_TRUE(counters.has_value()) << counters.error();
    const std::int64_t row = counters->main.current_row - base_row;
    EXPECT_TRUE(row == progress->finished[kIncrement] || row == progress->begun[kIncrement])
        << "row " << row << " finished " << progress->finished[kIncrement] << " begun "
        << progress->begun[kIncrement];
    settle(kIncrement, row);

    const std::string body = read_text(note_file);
    if (body == note_body(progress->begun[kNote])) {
      settle(kNote, progress->begun[kNote]);
    } else {
      EXPECT_EQ(body, note_body(progress->finished[kNote])) << "a torn or stale note";
      settle(kNote, progress->finished[kNote]);
    }
    auto meta = purlwick_lib::json::read_file<cmd::notes::NoteMeta>(read_text(note_meta));
    EXPECT_TRUE(meta.has_value()) << meta.error();

    if (progress->begun[kAnnotation] > 0 && stdfs::exists(page_file)) {
      auto page = purlwick_lib::json::read_file<cmd::annotations::AnnotationPage>(read_text(page_file));
      ASSERT_TRUE(page.has_value()) << page.error();
      if (page->markup_layer == markup(progress->begun[kAnnotation])) {
        settle(kAnnotation, progress->begun[kAnnotation]);
      } else {
        EXPECT_EQ(page->markup_layer, markup(progress->finished[kAnnotation])) << "a stale page";
        settle(kAnnotation, progress->finished[kAnnotation]);
      }
    } else {
      EXPECT_EQ(progress->finished[kAnnotation], 0) << "a saved page is missing";
    }

    // Through the commands: a leftover temporary is never listed or read as a record.
    for (const auto& d : {pdir, pdir / "notes", pdir / "annotations"}) {
      for (const auto& name : list_names(d)) seen_tmp += name.ends_with(".tmp");
    }
    Harness h;
    h.choose_workspace(root);
    auto projects = h.ok("list_projects");
    ASSERT_TRUE(projects.is_array());
    EXPECT_EQ(projects.as_array()->size(), 1u);
    auto notes = h.ok("list_notes", R"({"projectId":")" + project + "\"}");
    ASSERT_TRUE(notes.is_array());
    ASSERT_EQ(notes.as_array()->size(), 1u);
    EXPECT_EQ(*(*notes.as_array())[0].find("id")->as_string(), note);
    EXPECT_EQ(*h.ok("get_note_content", R"({"projectId":")" + project + R"(","noteId":")" + note + "\"}")
                   .as_string(),
              body);
    auto got = h.ok("get_counters", R"({"projectId":")" + project + "\"}");
    EXPECT_EQ(got.find("main")->find("current_row")->storage(),
              purlwick_lib::json::Value::integer(counters->main.current_row).storage());
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(kills, 10);
  // Not asserted (timing decides), but shown: how often a kill left a temporary behind.
  RecordProperty("kills", kills);
  RecordProperty("temporaries_seen", static_cast<int>(seen_tmp));
  munmap(shared, sizeof(Progress));
}

}  // namespace
