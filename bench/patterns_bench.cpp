// render_pdf_page of an A4 page at scale 1.5, against floors measured in the same run:
//   uncached render  vs  Poppler drawing the same page with cairo plus the JPEG encoding;
//   cached render    vs  reading the cache file plus base64;
//   the first 60 pages of a 200-page pattern with links on every page, each drawn uncached,
//                    vs  Poppler opening the document and drawing each of them plus the encoding.
// Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pattern_pdf.h"
#include "poppler_floor.h"
#include "commands/pdf_render.h"
#include "fs/backend.h"
#include "shell/services.h"
#include "state/state.h"
#include "util/ids.h"

namespace {

namespace stdfs = std::filesystem;
using namespace purlwick_lib;

// The renderer, the cache file name and the Poppler floors all take this one value, so both sides
// of a ratio work at the same size. In the floor, a 595 point wide page becomes 595 * 1.5 * 96 /
// 72 = 1190 pixels.
constexpr float kScale = 1.5f;
constexpr const char* kPatternId = "a4-pattern";
constexpr const char* kLongPatternId = "linked-pattern";
constexpr int kLongPages = 200;
constexpr int kLinksPerPage = 8;
// Must not exceed kLongPages, since pages 0 to kLongPagesDrawn - 1 are requested. The label
// printed in main spells out 60 and 200 by hand.
constexpr int kLongPagesDrawn = 60;

// A pattern-like A4 page: a title, instructions in text, and a 30 x 30 colour chart.
void make_a4_pattern(const stdfs::path& pdf) {
  cairo_surface_t* s = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 20);
  cairo_move_to(cr, 50, 60);
  cairo_show_text(cr, "Seed stitch cowl");
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9.5);
  for (int line = 0; line < 30; ++line) {
    // Cairo's y grows downwards, so the baselines run from 90 to 90 + 29 * 13 = 467 and stay clear
    // of the chart, which starts at 500.
    cairo_move_to(cr, 50, 90 + line * 13);
    const std::string text = "Row " + std::to_string(line + 1) +
                             ": *k1, p1; rep from * to last st, k1. Turn and slip the first stitch.";
    cairo_show_text(cr, text.c_str());
  }
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 30; ++c) {
      // Two cells in every five are dark: in row 0, columns 0 to 4 give 0, 3, 1, 4, 2, so columns
      // 0 and 2 are on.
      const bool on = ((r * 7 + c * 3) % 5) < 2;
      cairo_set_source_rgb(cr, on ? 0.7 : 0.95, on ? 0.2 : 0.95, on ? 0.3 : 0.9);
      cairo_rectangle(cr, 100 + c * 13, 500 + r * 10, 12, 9);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  // Finishing completes the PDF on disk, which has to happen before anything opens the file.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
}

// Members are initialised in declaration order, and root and long_pdf are built from the members
// above them, so reordering the fields would read unconstructed values.
struct Fixture {
  purlwick_bench::TempFolder folder;
  stdfs::path root = folder.path();
  stdfs::path pdf;
  stdfs::path long_pdf = root / "patterns" / kLongPatternId / "linked.pdf";
  stdfs::path cache_file;
  SharedState state;
  purlwick_bench::BenchApp app;

  Fixture() {
    app.set_resource_dir(stdfs::path(PWK_BENCH_PDFIUM_DIR));
    const stdfs::path dir = root / "patterns" / kPatternId;
    stdfs::create_directories(dir);
    pdf = dir / "cowl.pdf";
    make_a4_pattern(pdf);
    // The stream is a temporary that closes at the end of the statement, so the metadata is on
    // disk before the first render. The id repeats the folder name and the filename repeats the
    // PDF's.
    std::ofstream(dir / "meta.json")
        << R"({"version":1,"id":")" << kPatternId
        << R"(","title":"Cowl","filename":"cowl.pdf","file_type":"pdf","page_count":1,"created_at":"2024-01-01T00:00:00+00:00"})";
    // This comes before the metadata because the next stream does not create the folder it writes
    // into.
    purlwick_bench::write_file(long_pdf, purlwick_bench::pattern_pdf(kLongPages, kLinksPerPage));
    std::ofstream(long_pdf.parent_path() / "meta.json")
        << R"({"version":1,"id":")" << kLongPatternId
        << R"(","title":"Linked","filename":"linked.pdf","file_type":"pdf","page_count":)"
        << kLongPages << R"(,"created_at":"2024-01-01T00:00:00+00:00"})";
    std::lock_guard lock(state.mutex);
    state.state.workspace = root;
    // Built with the renderer's own naming helpers, so that BM_RenderUncached deletes the file the
    // renderer looks for. With a different name it would time cache hits.
    cache_file = dir / "_cache" /
                 commands::patterns::cache_file_name(0, commands::patterns::scale_key(kScale));
  }
};

Fixture& fixture() {
  // Built on the first call and then shared, cache folder included. The benchmarks call this
  // before their timed loops, so making the PDFs is not measured.
  static Fixture f;
  return f;
}

void BM_RenderUncached(benchmark::State& st) {
  Fixture& f = fixture();
  for (auto _ : st) {
    st.PauseTiming();
    std::error_code ec;
    // Each render may leave a cached page behind, so it is removed before every iteration, with
    // the clock stopped.
    stdfs::remove(f.cache_file, ec);
    st.ResumeTiming();
    auto uri = commands::patterns::render_pdf_page(kPatternId, 0, kScale, f.app, f.state);
    if (!uri) st.SkipWithError(uri.error().display().c_str());
    benchmark::DoNotOptimize(uri);
  }
}

// The same page drawn by Poppler straight into a cairo surface and encoded to JPEG in memory.
void BM_FloorPopplerJpeg(benchmark::State& st) { purlwick_bench::poppler_jpeg_floor(st, fixture().pdf, 1, kScale); }

// Paging into a long document: its first pages, each drawn because none is cached yet.
void BM_RenderLongDocumentUncached(benchmark::State& st) {
  Fixture& f = fixture();
  for (auto _ : st) {
    st.PauseTiming();
    std::error_code ec;
    // The whole folder goes, because one iteration caches many pages. Otherwise the second of the
    // four iterations would find them ready.
    stdfs::remove_all(f.long_pdf.parent_path() / "_cache", ec);
    st.ResumeTiming();
    // One iteration covers all 60 pages, as in the floor, so the reported time is for the batch
    // and not for a page.
    for (int page = 0; page < kLongPagesDrawn; ++page) {
      auto uri = commands::patterns::render_pdf_page(kLongPatternId, static_cast<std::uint32_t>(page),
                                                     kScale, f.app, f.state);
      if (!uri) st.SkipWithError(uri.error().display().c_str());
      benchmark::DoNotOptimize(uri);
    }
  }
}

void BM_FloorPopplerJpegLongDocument(benchmark::State& st) {
  purlwick_bench::poppler_jpeg_floor(st, fixture().long_pdf, kLongPagesDrawn, kScale);
}

void BM_RenderCached(benchmark::State& st) {
  Fixture& f = fixture();
  // Fills the cache outside the timed loop when this benchmark is run alone through a filter.
  if (!stdfs::exists(f.cache_file)) {
    (void)commands::patterns::render_pdf_page(kPatternId, 0, kScale, f.app, f.state);
  }
  for (auto _ : st) {
    auto uri = commands::patterns::render_pdf_page(kPatternId, 0, kScale, f.app, f.state);
    if (!uri) st.SkipWithError(uri.error().display().c_str());
    benchmark::DoNotOptimize(uri);
  }
}

void BM_FloorReadBase64(benchmark::State& st) {
  Fixture& f = fixture();
  // The loop needs the file on disk, whichever benchmarks ran before.
  if (!stdfs::exists(f.cache_file)) {
    (void)commands::patterns::render_pdf_page(kPatternId, 0, kScale, f.app, f.state);
  }
  const fs::NativeBackend local;
  for (auto _ : st) {
    auto bytes = local.read_bytes(f.cache_file);
    std::string uri = "data:image/jpeg;base64," + util::base64_encode(fs::as_view(*bytes));
    benchmark::DoNotOptimize(uri);
  }
}

// MinTime and Iterations become part of the reported name, such as "/min_time:2.000", and main
// looks results up by that full name. Change both together.
BENCHMARK(BM_RenderUncached)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FloorPopplerJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderLongDocumentUncached)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FloorPopplerJpegLongDocument)->Unit(benchmark::kMillisecond)->Iterations(4);
// Times are recorded in the benchmark's own unit, so a benchmark and its floor must share one.
// Milliseconds over microseconds would be off by a factor of 1000.
BENCHMARK(BM_RenderCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorReadBase64)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Passing only OO_Tabular leaves colour codes out of the output.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Skips aggregates such as mean and stddev, and failed runs. Repetitions under one name
      // overwrite each other, so the last one counts.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio(const char* label, const std::string& a, const std::string& floor) const {
    auto ia = times_.find(a), ib = times_.find(floor);
    // A benchmark that was filtered out or failed has no entry, so its ratio is silently left out.
    // The check on the floor prevents division by zero.
    if (ia == times_.end() || ib == times_.end() || ib->second.first <= 0 || ib->second.second <= 0) return;
    std::printf("%s: %.2fx the floor in real time, %.2fx in CPU time (floor: %s)\n", label,
                ia->second.first / ib->second.first, ia->second.second / ib->second.second,
                floor.c_str());
  }

 private:
  std::map<std::string, std::pair<double, double>> times_;  // real, CPU
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Fills the reporter's map through ReportRuns, so the ratios can only be printed afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("uncached A4 render at scale 1.5", "BM_RenderUncached/min_time:2.000",
                       "BM_FloorPopplerJpeg/min_time:2.000");
  reporter.print_ratio("first 60 pages of a 200-page pattern with links, uncached",
                       "BM_RenderLongDocumentUncached/iterations:4",
                       "BM_FloorPopplerJpegLongDocument/iterations:4");
  reporter.print_ratio("cached render", "BM_RenderCached", "BM_FloorReadBase64");
  benchmark::Shutdown();
  return 0;
}
