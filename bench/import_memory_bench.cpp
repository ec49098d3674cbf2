// Peak resident memory of importing a 1 GB bundle from its file: how far the process's peak
// (getrusage) rises above its resident size just before the import. The bundle (one project and
// eight 128 MB pattern files, stored) is written with libzip from files on disk, so making it
// does not raise the peak either. Its own executable, so nothing measured before it has already
// pushed the peak up. The floor is the same bundle read through libzip, entry by entry in 1 MB
// pieces, into the same files.

#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench_support.h"

namespace {

using namespace purlwick_bench;

// Eight files of 128 MiB make 1 GiB of pattern data. pattern_id() appends the index as a single
// digit, so this count must not exceed 10 if the ids are to keep their length.
constexpr int kPatterns = 8;
constexpr std::size_t kPatternBytes = 128u << 20;
// Bounds the buffer both when the pattern files are generated and when the floor reads them back,
// so neither holds a whole 128 MiB file in memory.
constexpr std::size_t kPiece = 1u << 20;
const std::string kProject = "a1b2c3d4-huge-blanket";

std::string pattern_id(int i) { return "00000000-0000-4000-8000-00000000000" + std::to_string(i); }

// This is a high-water mark for the whole life of the process: it never falls, even after memory
// is released.
double peak_mb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100
    // MB. If it can't be read the result is 0, which would make the reported rise equal the full
    // peak.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Pseudo-random content written a piece at a time.
void write_random(const stdfs::path& p, std::size_t n, unsigned seed) {
  stdfs::create_directories(p.parent_path());
  std::FILE* f = std::fopen(p.c_str(), "wb");
  // Seeding with the pattern's index makes the files differ from each other yet come out the same
  // on every run.
  std::mt19937_64 rng(seed);
  std::string piece(kPiece, '\0');
  for (std::size_t done = 0; done < n; done += kPiece) {
    for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(piece.data() + i, &v, 8);
    }
    // The last write is cut to what remains; with 128 MiB and 1 MiB pieces, all 128 writes are
    // full.
    std::fwrite(piece.data(), 1, std::min(kPiece, n - done), f);
  }
  std::fclose(f);
}

// Builds the bundle once. `src` holds the input files only until the archive is written; `out`
// holds the bundle, the import workspace and the floor's extracted files. `bundle` is derived from
// `out`, so it must stay declared after it.
struct Fixture {
  TempFolder src, out;
  stdfs::path bundle = out.path() / "huge.zip";

  Fixture() {
    std::string ids;
    for (int i = 0; i < kPatterns; ++i) ids += (i ? ",\"" : "\"") + pattern_id(i) + "\"";
    write_file(src.path() / "project.json",
               R"({"version":1,"id":")" + kProject + R"(","title":"Huge blanket","status":"active",)"
               R"("yarn":[],"needles":[],"tags":[],"pattern_ids":[)" + ids + R"(],"timer_enabled":false,)"
               R"("last_open_pattern_id":null,"last_open_page":null,"last_open_zoom":null,)"
               R"("last_open_scroll_x":null,"last_open_scroll_y":null,)"
               R"("created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"})");
    int err = 0;
    zip_t* za = zip_open(bundle.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) std::abort();
    add(za, "project.json", src.path() / "project.json");
    for (int i = 0; i < kPatterns; ++i) {
      const stdfs::path meta = src.path() / ("meta" + std::to_string(i) + ".json");
      write_file(meta, R"({"version":1,"id":")" + pattern_id(i) +
                           R"(","title":"Chart","filename":"chart.pdf","file_type":"pdf","page_count":12,)"
                           R"("created_at":"2024-01-01T00:00:00+00:00"})");
      const stdfs::path chart = src.path() / ("chart" + std::to_string(i) + ".pdf");
      write_random(chart, kPatternBytes, static_cast<unsigned>(i));
      add(za, "patterns/" + pattern_id(i) + "/meta.json", meta);
      add(za, "patterns/" + pattern_id(i) + "/chart.pdf", chart);
    }
    // libzip reads the file sources during zip_close, not when they are added. The input files
    // must therefore exist until this returns, and only then can they be deleted.
    if (zip_close(za) != 0) std::abort();
    stdfs::remove_all(src.path());
    stdfs::create_directories(src.path());
    ::sync();
  }

  static void add(zip_t* za, const std::string& name, const stdfs::path& file) {
    // Offset 0 with length -1 means the whole file.
    zip_source_t* s = zip_source_file(za, file.c_str(), 0, -1);
    const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (i < 0) std::abort();
    // Stored entries are copied without compression, so the bundle is slightly larger than its 1
    // GiB of content.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
};

// Built on first use, which is before the timed loop of whichever benchmark runs first, and then
// shared by both.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every iteration imports into an empty workspace: patterns already there are never written.
void fresh_workspace(const stdfs::path& ws) {
  stdfs::remove_all(ws);
  // write_file creates the missing parent folders, so this also brings back the workspace folder
  // just removed.
  write_file(ws / "workspace.json", "{}");
}

void BM_ImportHugeBundle(benchmark::State& st) {
  Fixture& f = fixture();
  const stdfs::path ws = f.out.path() / "ws";
  const std::string args = R"({"filePath":")" + f.bundle.string() + R"(","fileBytes":null,"overwriteIds":[]})";
  double rise = 0;
  for (auto _ : st) {
    st.PauseTiming();
    fresh_workspace(ws);
    Commands commands(ws);
    // Sampled after the command handler is built, so its own memory counts in the base and not in
    // the rise.
    const double before = resident_mb();
    st.ResumeTiming();
    auto r = commands.call("import_project", args);
    st.PauseTiming();
    if (!r.ok || r.json.find("\"success\"") == std::string::npos) st.SkipWithError("import failed");
    // A base of 60 MB and a peak of 95 MB give a rise of 35 MB. The peak is read while timing is
    // paused.
    rise = std::max(rise, peak_mb() - before);
    st.ResumeTiming();
  }
  st.counters["peak_rss_rise_mb"] = rise;
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * stdfs::file_size(f.bundle)));
}

void BM_FloorLibzipReadHuge(benchmark::State& st) {
  Fixture& f = fixture();
  const stdfs::path dest = f.out.path() / "floor";
  std::string piece(kPiece, '\0');
  for (auto _ : st) {
    st.PauseTiming();
    stdfs::remove_all(dest);
    st.ResumeTiming();
    int err = 0;
    zip_t* za = zip_open(f.bundle.c_str(), ZIP_RDONLY, &err);
    if (!za) st.SkipWithError("zip_open");
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      // Entry names contain folders, as in "patterns/<id>/chart.pdf", so the parent is created for
      // each entry. For project.json the parent is `dest` itself, which was removed above.
      const stdfs::path target = dest / zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
      stdfs::create_directories(target.parent_path());
      std::FILE* out = std::fopen(target.c_str(), "wb");
      zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      // zip_fread returns 0 at the end of the entry and a negative value on error; both end the
      // loop.
      for (zip_int64_t got; (got = zip_fread(zf, piece.data(), piece.size())) > 0;) {
        std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), out);
      }
      zip_fclose(zf);
      std::fclose(out);
    }
    zip_discard(za);
  }
}

// The import is registered first and runs once: the peak can't be reset, so the floor or an
// earlier pass would already have raised it.
BENCHMARK(BM_ImportHugeBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FloorLibzipReadHuge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
