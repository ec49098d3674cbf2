// list_projects over 1,000 and 10,000 projects, through the command handler, against a floor
// measured in the same run: reading the same project.json files in parallel with one worker per
// hardware thread. A third measurement reads the files with one thread per file (the listing's
// own threading) and nothing else, to show where the time goes.

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "commands/projects.h"
#include "fs/backend.h"
#include "json/record_impl.h"

namespace {

using namespace purlwick_bench;
namespace fs = purlwick_lib::fs;

std::string project_json(int i) {
  const std::string id = "p" + std::to_string(100000 + i) + "-sock-" + std::to_string(i);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "2024-%02d-%02dT%02d:%02d:00+00:00", 1 + i % 12, 1 + i % 28,
                i % 24, i % 60);
  return std::string("{\n  \"version\": 1,\n  \"id\": \"") + id + "\",\n  \"title\": \"Sock " +
         std::to_string(i) +
         "\",\n  \"status\": \"active\",\n  \"yarn\": [\n    \"Merino 4ply\"\n  ],\n"
         "  \"needles\": [\n    \"2.5 mm\"\n  ],\n  \"tags\": [\n    \"socks\",\n    \"gift\"\n  ],\n"
         "  \"pattern_ids\": [],\n  \"timer_enabled\": false,\n  \"last_open_pattern_id\": null,\n"
         "  \"last_open_page\": null,\n  \"last_open_zoom\": null,\n  \"last_open_scroll_x\": null,\n"
         "  \"last_open_scroll_y\": null,\n  \"created_at\": \"2024-01-01T00:00:00+00:00\",\n"
         "  \"updated_at\": \"" + stamp + "\"\n}";
}

// One workspace per size, made on first use and kept for the whole run.
const stdfs::path& workspace(int projects) {
  static std::map<int, std::unique_ptr<TempFolder>> made;
  auto& slot = made[projects];
  if (!slot) {
    slot = std::make_unique<TempFolder>();
    for (int i = 0; i < projects; ++i) {
      const std::string dir = "p" + std::to_string(100000 + i) + "-sock-" + std::to_string(i);
      write_file(slot->path() / "projects" / dir / "project.json", project_json(i));
    }
  }
  return slot->path();
}

std::vector<stdfs::path> project_files(const stdfs::path& root) {
  std::vector<stdfs::path> files;
  for (const auto& e : stdfs::directory_iterator(root / "projects")) {
    files.push_back(e.path() / "project.json");
  }
  return files;
}

void BM_ListProjects(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  Commands commands(workspace(n));
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto r = commands.call("list_projects", "{}");
    if (!r.ok) st.SkipWithError("list_projects failed");
    bytes = r.json.size();
  }
  st.counters["reply_bytes"] = static_cast<double>(bytes);
}

// Where the time goes: the listing itself, without the handler.
void BM_ListingOnly(benchmark::State& st) {
  purlwick_lib::SharedState state;
  {
    std::lock_guard lock(state.mutex);
    state.state.workspace = workspace(static_cast<int>(st.range(0)));
  }
  for (auto _ : st) {
    auto list = purlwick_lib::commands::projects::list_projects(state);
    if (!list) st.SkipWithError("list_projects failed");
    benchmark::DoNotOptimize(list);
  }
}

// The floor: list the folder, then read every project.json with a fixed set of workers.
void BM_FloorParallelRead(benchmark::State& st) {
  const stdfs::path& root = workspace(static_cast<int>(st.range(0)));
  const fs::NativeBackend backend;
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : st) {
    auto entries = backend.read_dir(root / "projects");
    if (!entries) st.SkipWithError("read_dir failed");
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (std::size_t i = next++; i < entries->size(); i = next++) {
          auto text = backend.read_to_string((*entries)[i].path / "project.json");
          if (text) total += text->size();
        }
      });
    }
    for (auto& t : threads) t.join();
    benchmark::DoNotOptimize(total.load());
  }
}

// Where the time goes: the same reads, one thread per file, nothing parsed or encoded.
void BM_ThreadPerFileRead(benchmark::State& st) {
  const auto files = project_files(workspace(static_cast<int>(st.range(0))));
  const fs::NativeBackend backend;
  for (auto _ : st) {
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> threads;
    threads.reserve(files.size());
    for (const auto& f : files) {
      threads.emplace_back([&, &f = f] {
        if (auto text = backend.read_to_string(f)) total += text->size();
      });
    }
    for (auto& t : threads) t.join();
    benchmark::DoNotOptimize(total.load());
  }
}

BENCHMARK(BM_FloorParallelRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListProjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListingOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadPerFileRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
