// choose_workspace on a workspace of 10,000 projects and 1,000 patterns with nothing left by failed
// deletes, through the command handler with the dialog scripted, against a floor measured in the
// same run: the set-up without the sweep of set-aside folders (projects/ and patterns/ made, the
// workspace.json check) plus one plain listing of both folders. The ratio shows what the sweep
// costs beyond a listing.

#include <string>

#include "bench_support.h"
#include "fs/backend.h"

namespace {

using namespace purlwick_bench;
namespace fs = purlwick_lib::fs;

constexpr int kProjects = 10000;
constexpr int kPatterns = 1000;

// Made on first use and kept for the whole run.
const stdfs::path& workspace() {
  static const TempFolder dir;
  static const bool made = [] {
    write_file(dir / "workspace.json",
               R"({"version":1,"theme":"latte","updated_at":"2024-01-01T00:00:00+00:00"})");
    for (int i = 0; i < kProjects; ++i) {
      const std::string id = "p" + std::to_string(100000 + i);
      write_file(dir / "projects" / id / "project.json", R"({"version":1,"id":")" + id + "\"}");
    }
    for (int i = 0; i < kPatterns; ++i) {
      const std::string id = "pat" + std::to_string(100000 + i);
      write_file(dir / "patterns" / id / "meta.json", R"({"version":1,"id":")" + id + "\"}");
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_ChooseWorkspace(benchmark::State& st) {
  const stdfs::path& root = workspace();
  Commands commands(root);
  for (auto _ : st) {
    commands.app().scripted().reset({root});
    auto r = commands.call("choose_workspace", "{}");
    if (!r.ok) st.SkipWithError("choose_workspace failed");
  }
}

// The floor: the set-up as it was without the sweep, then one listing of projects/ and patterns/.
void BM_FloorSetUpPlusListing(benchmark::State& st) {
  const stdfs::path& root = workspace();
  const fs::NativeBackend backend;
  for (auto _ : st) {
    const bool set_up = backend.create_dir_all(root / "projects") &&
                        backend.create_dir_all(root / "patterns") &&
                        backend.exists(root / "workspace.json");
    auto projects = backend.read_dir(root / "projects");
    auto patterns = backend.read_dir(root / "patterns");
    if (!set_up || !projects || !patterns) st.SkipWithError("set-up or listing failed");
    benchmark::DoNotOptimize(projects);
    benchmark::DoNotOptimize(patterns);
  }
}

BENCHMARK(BM_FloorSetUpPlusListing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChooseWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
