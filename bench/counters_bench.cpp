// increment_main through the command handler, against a floor measured in the same run: a plain
// read of the same counters.json plus write_atomic of its bytes. Prints the ratio at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fs/backend.h"
#include "fs/workspace.h"
#include "lib/bridge.h"
#include "shell/command.h"
#include "shell/services.h"
#include "state/state.h"

namespace {

namespace stdfs = std::filesystem;
using namespace purlwick_lib;

// A project with a main counter and a handful of sub-counters, two of them linked.
constexpr const char* kCounters = R"({
  "version": 1,
  "main": {"id": "ctr-main", "label": "Main Row", "current_row": 0, "target_rows": 120},
  "subcounters": [
    {"id": "9b2f4c1e-0d7a-4a51-9c3e-1f2a3b4c5d6e", "label": "Cable", "color": "#aa3355",
     "current_row": 1, "is_linked": true, "repeat_start": 1, "repeat_end": 8,
     "is_archived": false, "sort_order": 0, "show_repeat_info": true, "repeat_count": 0},
    {"id": "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "label": "Lace", "color": null,
     "current_row": 3, "is_linked": true, "repeat_start": 1, "repeat_end": 12,
     "is_archived": false, "sort_order": 1, "show_repeat_info": false, "repeat_count": 2},
    {"id": "2d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f6a", "label": "Decreases", "color": null,
     "current_row": 1, "is_linked": false, "repeat_start": null, "repeat_end": null,
     "is_archived": false, "sort_order": 2, "show_repeat_info": false, "repeat_count": 0},
    {"id": "3e4f5a6b-7c8d-4e9f-8a1b-2c3d4e5f6a7b", "label": "Old", "color": "#000000",
     "current_row": 40, "is_linked": false, "repeat_start": 1, "repeat_end": 40,
     "is_archived": true, "sort_order": 3, "show_repeat_info": false, "repeat_count": 5}
  ],
  "updated_at": "2024-05-01T10:00:00+00:00"
})";

// A workspace folder with one project, removed at exit.
struct Workspace {
  purlwick_bench::TempFolder folder;
  stdfs::path root = folder.path();
  stdfs::path counters = fs::workspace::counters_json(root, "p1");

  Workspace() { purlwick_bench::write_file(counters, kCounters); }
};

Workspace& workspace() {
  static Workspace ws;
  return ws;
}

void BM_IncrementMainThroughHandler(benchmark::State& st) {
  SharedState state;
  {
    std::lock_guard lock(state.mutex);
    state.state.workspace = workspace().root;
  }
  purlwick_bench::BenchApp app;
  shell::InlineRuntime runtime;
  bridge::CommandHandler handler(bridge::all_commands(), state, app, runtime);
  bool ok = true;
  for (auto _ : st) {
    shell::CommandCall call;
    call.name = "increment_main";
    call.payload = std::string(R"({"projectId":"p1","delta":1})");
    call.reply = [&](shell::Reply r) { ok = ok && r.ok; };
    handler.handle(call);
  }
  if (!ok) st.SkipWithError("increment_main failed");
}

void BM_FloorReadPlusWriteAtomic(benchmark::State& st) {
  const fs::NativeBackend backend;
  const stdfs::path& path = workspace().counters;
  bool ok = true;
  for (auto _ : st) {
    auto text = backend.read_to_string(path);
    ok = ok && text.has_value() && backend.write_atomic(path, *text).has_value();
  }
  if (!ok) st.SkipWithError("read/write failed");
}

BENCHMARK(BM_FloorReadPlusWriteAtomic);
BENCHMARK(BM_IncrementMainThroughHandler);

// Console output plus the mean real and CPU time per iteration of each benchmark, for the ratios
// (the real time is mostly the disk flush of write_atomic; the CPU time shows our own work).
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  std::optional<Times> times(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? std::nullopt : std::optional<Times>(it->second);
  }

 private:
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto cmd = reporter.times("BM_IncrementMainThroughHandler");
  const auto floor = reporter.times("BM_FloorReadPlusWriteAtomic");
  if (cmd && floor && floor->real > 0 && floor->cpu > 0) {
    std::printf("increment_main / (read + write_atomic): real time %.2f, CPU time %.2f\n",
                cmd->real / floor->real, cmd->cpu / floor->cpu);
  }
  return 0;
}
