// Paging through a big pattern: render_pdf_page (uncached) on pages 1..50 of a 300-page PDF, each
// page on the next free thread of a task pool as the window runs commands, one page at a time.
// Reports the time for the 50 pages and the process's resident memory after pages 1, 10 and 50 of
// the first pass (which must not grow with the pages visited), against a floor measured in the same run: the same
// pages drawn by Poppler with cairo and encoded to JPEG, opening the document for each page.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poppler.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "patterns/pdf_fixtures.h"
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

// The real-window benchmark's pattern: A4 pages with a title, thirty lines of instructions and a
// 30 x 30 colour chart that differs from page to page, uncompressed.
std::string pattern_pdf(int page_count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < page_count; ++p) {
    std::string draw =
        "BT /F1 20 Tf 50 780 Td (Seed stitch cowl, page " + std::to_string(p + 1) + ") Tj ET\n";
    for (int line = 0; line < 30; ++line) {
      draw += "BT /F1 9.5 Tf 50 " + std::to_string(750 - line * 13) + " Td (Row " +
              std::to_string(p * 30 + line + 1) +
              ": *k1, p1; rep from * to last st, k1. Turn and slip the first stitch.) Tj ET\n";
    }
    for (int r = 0; r < 30; ++r) {
      for (int c = 0; c < 30; ++c) {
        const bool on = (r * 7 + c * 3 + p) % 5 < 2;
        draw += std::string(on ? "0.7 0.2 0.3" : "0.95 0.95 0.9") + " rg " +
                std::to_string(100 + c * 13) + " " + std::to_string(40 + r * 10) + " 12 9 re f\n";
      }
    }
    const std::size_t contents = objects.size() + 2;
    kids += (kids.empty() ? "" : " ") + std::to_string(objects.size() + 1) + " 0 R";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents " +
        std::to_string(contents) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
                      "endstream");
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_count) + " >>";
  return pattern_fixtures::pdf_from_objects(objects);
}

struct Fixture {
  purlwick_bench::TempFolder folder;
  stdfs::path dir = folder.path() / "patterns" / kPatternId;
  stdfs::path pdf = dir / "big.pdf";
  SharedState state;
  purlwick_bench::BenchApp app;

  Fixture() {
    app.set_resource_dir(stdfs::path(PWK_BENCH_PDFIUM_DIR));
    purlwick_bench::write_file(pdf, pattern_pdf(kPages));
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
  Fixture& f = fixture();
  const std::string uri = "file://" + f.pdf.string();
  tjhandle tj = tjInitCompress();
  for (auto _ : st) {
    for (int p = 0; p < kVisited; ++p) {
      purlwick_bench::poppler_jpeg_page(uri, p, kScale, tj);
    }
  }
  tjDestroy(tj);
}

// The paging runs first, so the memory figures are those of a process that has rendered nothing
// else.
BENCHMARK(BM_PageThroughBigPattern)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FloorPopplerJpegPages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
