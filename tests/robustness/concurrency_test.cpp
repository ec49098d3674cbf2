// Asynchronous commands (export, import, page rendering) run while synchronous counter commands
// hammer the same project: no counter step is lost, no record read mid-write, no deadlock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "commands/counters.h"
#include "commands/projects.h"
#include "json/record.h"
#include "patterns/pdf_fixtures.h"
#include "support/harness.h"
#include "zip/zip.h"

namespace {

using namespace purlwick_test;
namespace cmd = purlwick_lib::commands;
namespace json = purlwick_lib::json;

std::string id_of(const json::Value& v) { return *v.find("id")->as_string(); }

std::int64_t row_of(const json::Value& counter) {
  const auto& s = counter.find("current_row")->storage();
  if (auto p = std::get_if<json::PosInt>(&s)) return static_cast<std::int64_t>(p->value);
  if (auto n = std::get_if<json::NegInt>(&s)) return n->value;
  return -1;
}

std::string bytes_json(const std::string& bytes) {
  std::string s = "[";
  for (unsigned char c : bytes) {
    if (s.size() > 1) s += ',';
    s += std::to_string(c);
  }
  return s + "]";
}

// Every record file in a bundle must be whole: it parses as what it is.
void expect_whole_records(const std::string& bundle) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(bundle.data()),
                                            bundle.size());
  auto archive = purlwick_lib::zip::Reader::open(bytes);
  ASSERT_TRUE(archive.has_value());
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const std::string name = archive->entry(i).name;
    if (!name.ends_with("counters.json") && !name.ends_with("project.json")) continue;
    auto text = archive->read_all(i);
    ASSERT_TRUE(text.has_value()) << name;
    if (name.ends_with("counters.json")) {
      EXPECT_TRUE(json::read_file<cmd::counters::CounterFile>(*text).has_value()) << name;
    } else {
      EXPECT_TRUE(json::read_file<cmd::projects::Project>(*text).has_value()) << name;
    }
  }
}

TEST(Concurrency, CounterStepsSurviveExportImportAndRendering) {
  TempDir ws, out;
  Harness h;
  h.choose_workspace(ws.path());
  h.app().set_resource_dir(stdfs::path(PWK_TEST_PDFIUM_DIR));

  const std::string busy = id_of(h.ok("create_project", R"({"title":"Busy"})"));
  const std::string other = id_of(h.ok("create_project", R"({"title":"Other"})"));
  const std::string sub = id_of(
      *h.ok("add_subcounter", R"({"projectId":")" + busy + R"(","label":"Rib"})")
           .find("subcounters")
           ->as_array()
           ->begin());
  h.ok("update_subcounter", R"({"projectId":")" + busy + R"(","subcounter":{"id":")" + sub +
                                R"(","label":"Rib","color":null,"current_row":1,"is_linked":true,)"
                                R"("repeat_start":null,"repeat_end":null,"is_archived":false,"sort_order":0}})");
  pattern_fixtures::write_bytes(ws / "patterns" / "pdf-1" / "p.pdf",
                                pattern_fixtures::page_with_media_box("0 0 300 400"));
  write_text(ws / "patterns" / "pdf-1" / "meta.json",
             R"({"version":1,"id":"pdf-1","title":"t","filename":"p.pdf","file_type":"pdf",)"
             R"("page_count":1,"created_at":"2024-01-01T00:00:00+00:00"})");

  // A bundle of the other project, imported over it again and again below.
  h.dialogs().answer(out / "other.zip");
  h.ok("export_project", R"({"projectId":")" + other + "\"}");
  const std::string other_bundle = bytes_json(read_text(out / "other.zip"));

  const json::Value before = h.ok("get_counters", R"({"projectId":")" + busy + "\"}");
  const std::int64_t start_row = row_of(*before.find("main"));
  const std::int64_t start_sub = row_of((*before.find("subcounters")->as_array())[0]);
  constexpr int kWriters = 4, kSteps = 150;

  auto work = std::async(std::launch::async, [&] {
    std::atomic<bool> writers_done{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kSteps; ++i) {
          // set_counter_row and the plain reads share the lock with the steps.
          h.ok("increment_main", R"({"projectId":")" + busy + R"(","delta":1})");
          if (i % 10 == w) h.ok("get_counters", R"({"projectId":")" + busy + "\"}");
        }
      });
    }
    std::thread async_side([&] {
      // At least one round, however quickly the writers finish.
      for (int i = 0; i == 0 || !writers_done; ++i) {
        const stdfs::path bundle = out / ("busy-" + std::to_string(i) + ".zip");
        h.dialogs().answer(bundle);
        h.ok("export_project", R"({"projectId":")" + busy + "\"}");
        expect_whole_records(read_text(bundle));
        // Importing the busy project without leave to overwrite must not touch it.
        auto conflict = h.ok("import_project", R"({"filePath":null,"fileBytes":)" +
                                                   bytes_json(read_text(bundle)) +
                                                   R"(,"overwriteIds":[]})");
        EXPECT_EQ(*conflict.find("type")->as_string(), "conflict");
        h.ok("import_project", R"({"filePath":null,"fileBytes":)" + other_bundle +
                                   R"(,"overwriteIds":[")" + other + "\"]}");
        // A new scale each time, so each render misses the cache.
        h.ok("render_pdf_page", R"({"patternId":"pdf-1","page":0,"scale":)" +
                                    std::to_string(0.5 + 0.1 * (i % 40)) + "}");
        stdfs::remove(bundle);
      }
    });
    for (auto& t : writers) t.join();
    writers_done = true;
    async_side.join();
  });
  if (work.wait_for(std::chrono::seconds(240)) != std::future_status::ready) {
    // The future would wait forever on destruction: end the process so the run fails now.
    std::fprintf(stderr, "the commands did not finish within 240 s: deadlock\n");
    std::abort();
  }
  work.get();

  auto final_counters = h.ok("get_counters", R"({"projectId":")" + busy + "\"}");
  EXPECT_EQ(row_of(*final_counters.find("main")), start_row + kWriters * kSteps);
  EXPECT_EQ(row_of((*final_counters.find("subcounters")->as_array())[0]), start_sub + kWriters * kSteps)
      << "a linked sub-counter lost steps";
}

}  // namespace
