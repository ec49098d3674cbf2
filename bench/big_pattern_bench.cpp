// Paging through a big pattern: render_pdf_page (uncached) on pages 1..50 of a 300-page PDF, each
// page on the next free thread of a task pool as the window runs commands, one page at a time.
// Reports the time for the 50 pages and the process's resident memory after pages 1, 10 and 50 of
// the first pass (which must not grow with the pages visited), against a floor measured in the same run: the same
// pages drawn by Poppler with cairo and encoded to JPEG, opening the document for each page.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poppler.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pattern_pdf.h"
#include "poppler_floor.h"
#include "commands/pdf_render.h"
#include "shell/task_pool.h"
#include "state/state.h"

namespace {

namespace stdfs = std::filesystem;
using namespace purlwick_lib;

constexpr float kScale = 1.5f;
constexpr int kPages = 300;
constexpr int kVisited = 50;
constexpr const char* kPatternId = "big-pattern";

struct Fixture {
  purlwick_bench::TempFolder folder;
  stdfs::path dir = folder.path() / "patterns" / kPatternId;
  stdfs::path pdf = dir / "big.pdf";
  SharedState state;
  purlwick_bench::BenchApp app;

  Fixture() {
    app.set_resource_dir(stdfs::path(PWK_BENCH_PDFIUM_DIR));
    purlwick_bench::write_file(pdf, purlwick_bench::pattern_pdf(kPages));
    std::ofstream(dir / "meta.json")
        << R"({"version":1,"id":")" << kPatternId
        << R"(","title":"Big","filename":"big.pdf","file_type":"pdf","page_count":)" << kPages
        << R"(,"created_at":"2024-01-01T00:00:00+00:00"})";
    std::lock_guard lock(state.mutex);
    state.state.workspace = folder.path();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGE_SIZE)) / 1048576.0;
}

// One iteration pages through pages 1..50 with an empty cache, so every page is drawn.
void BM_PageThroughBigPattern(benchmark::State& st) {
  Fixture& f = fixture();
  shell::TaskPool pool;
  double rss_1 = 0, rss_10 = 0, rss_50 = 0;
  bool first_pass = true;
  for (auto _ : st) {
    st.PauseTiming();
    std::error_code ec;
    stdfs::remove_all(f.dir / "_cache", ec);
    st.ResumeTiming();
    for (int page = 0; page < kVisited; ++page) {
      bool ok = false;
      pool.spawn([&] {
        auto uri = commands::patterns::render_pdf_page(kPatternId, static_cast<std::uint32_t>(page),
                                                       kScale, f.app, f.state);
        ok = uri.has_value();
      });
      pool.wait_idle();
      if (!ok) st.SkipWithError("render_pdf_page failed");
      if (!first_pass) continue;
      if (page == 0) rss_1 = resident_mb();
      if (page == 9) rss_10 = resident_mb();
      if (page == kVisited - 1) rss_50 = resident_mb();
    }
    first_pass = false;
  }
  st.counters["rss_mb_page_1"] = rss_1;
  st.counters["rss_mb_page_10"] = rss_10;
  st.counters["rss_mb_page_50"] = rss_50;
}

// The floor: the same 50 pages drawn by Poppler into a cairo surface and encoded to JPEG in
// memory, opening the document for each page as the render does.
void BM_FloorPopplerJpegPages(benchmark::State& st) {
  purlwick_bench::poppler_jpeg_floor(st, fixture().pdf, kVisited, kScale);
}

// The paging runs first, so the memory figures are those of a process that has rendered nothing
// else.
BENCHMARK(BM_PageThroughBigPattern)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FloorPopplerJpegPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
