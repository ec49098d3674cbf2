// Export and import of a ~200 MB bundle (one project, its records and notes, eight 25 MB pattern
// files) through the command handler, against floors measured in the same run: libzip writing
// the same entries with the same methods straight to a file (records deflated, pattern files
// stored), and libzip reading every entry of the same archive and writing each to its file.
// Imports and the read floor both write into an empty folder each time (neither flushes to disk).

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace purlwick_bench;

constexpr int kPatterns = 8;
constexpr std::size_t kPatternBytes = 25u << 20;
const std::string kProject = "a1b2c3d4-big-blanket";

struct Entry {
  std::string name;     // name inside the bundle
  stdfs::path file;     // file in the workspace
  bool deflate = false;
};

std::string pseudo_random(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937_64 rng(seed);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(s.data() + i, &v, 8);
  }
  return s;
}

std::string pattern_id(int i) { return "00000000-0000-4000-8000-00000000000" + std::to_string(i); }

struct Fixture {
  TempFolder ws, out, floor_out, import_ws;
  std::vector<Entry> entries;
  stdfs::path bundle;  // made by the first export, read by the imports

  Fixture() {
    const stdfs::path p = ws.path() / "projects" / kProject;
    std::string ids;
    for (int i = 0; i < kPatterns; ++i) ids += (i ? ",\"" : "\"") + pattern_id(i) + "\"";
    add(p / "project.json", "project.json", true,
        R"({"version":1,"id":")" + kProject + R"(","title":"Big blanket","status":"active",)"
        R"("yarn":[],"needles":[],"tags":[],"pattern_ids":[)" + ids + R"(],"timer_enabled":false,)"
        R"("last_open_pattern_id":null,"last_open_page":null,"last_open_zoom":null,)"
        R"("last_open_scroll_x":null,"last_open_scroll_y":null,)"
        R"("created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"})");
    add(p / "counters.json", "counters.json", true,
        R"({"version":1,"main":{"id":"ctr-main","label":"Main","current_row":10,"target_rows":null},)"
        R"("subcounters":[],"updated_at":"2024-01-01T00:00:00+00:00"})");
    for (int n = 0; n < 3; ++n) {
      std::string text;
      while (text.size() < 20000) text += "Row " + std::to_string(text.size()) + ": k2tog, yo, k3\n";
      add(p / "notes" / ("n" + std::to_string(n) + ".md"), "notes/n" + std::to_string(n) + ".md", true, text);
    }
    for (int i = 0; i < kPatterns; ++i) {
      const stdfs::path d = ws.path() / "patterns" / pattern_id(i);
      add(d / "meta.json", "patterns/" + pattern_id(i) + "/meta.json", false,
          R"({"version":1,"id":")" + pattern_id(i) + R"(","title":"Chart","filename":"chart.pdf",)"
          R"("file_type":"pdf","page_count":12,"created_at":"2024-01-01T00:00:00+00:00"})");
      add(d / "chart.pdf", "patterns/" + pattern_id(i) + "/chart.pdf", false,
          pseudo_random(kPatternBytes, static_cast<unsigned>(i)));
    }
    bundle = out.path() / "bundle.zip";
    write_file(import_ws.path() / "workspace.json", "{}");
    // Flush the 200 MB just written, so its write-back does not land on the first measurement.
    ::sync();
  }

  void add(const stdfs::path& file, std::string name, bool deflate, const std::string& data) {
    write_file(file, data);
    entries.push_back({std::move(name), file, deflate});
  }
};

void empty_folder(const stdfs::path& dir) {
  stdfs::remove_all(dir);
  stdfs::create_directories(dir);
}

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s(stdfs::file_size(p), '\0');
  in.read(s.data(), static_cast<std::streamsize>(s.size()));
  return s;
}

void BM_ExportProject(benchmark::State& st) {
  Fixture& f = fixture();
  Commands commands(f.ws.path());
  for (auto _ : st) {
    commands.app().scripted().reset({f.bundle});
    if (!commands.call("export_project", R"({"projectId":")" + kProject + "\"}").ok) {
      st.SkipWithError("export failed");
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * stdfs::file_size(f.bundle)));
}

// libzip's own file output goes through a temporary and small buffered writes, which made it
// slower than building the archive in memory; the floor takes the faster road.
void BM_FloorLibzipWrite(benchmark::State& st) {
  Fixture& f = fixture();
  const stdfs::path target = f.floor_out.path() / "floor.zip";
  for (auto _ : st) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) st.SkipWithError("zip_open_from_source");
    std::vector<std::string> contents;
    contents.reserve(f.entries.size());
    for (const auto& e : f.entries) {
      const std::string& data = contents.emplace_back(slurp(e.file));
      zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
      const zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(za, static_cast<zip_uint64_t>(i), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               e.deflate ? 6 : 0);
    }
    if (zip_close(za) != 0) st.SkipWithError("zip_close");
    zip_stat_t zs;
    zip_stat_init(&zs);
    zip_source_stat(out, &zs);
    std::string bytes(zs.size, '\0');
    zip_source_open(out);
    zip_source_read(out, bytes.data(), zs.size);
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&err);
    write_file(target, bytes);
  }
}

void BM_ImportProject(benchmark::State& st) {
  Fixture& f = fixture();
  if (!stdfs::exists(f.bundle)) {
    Commands exporter(f.ws.path());
    exporter.app().scripted().answer(f.bundle);
    exporter.call("export_project", R"({"projectId":")" + kProject + "\"}");
  }
  Commands commands(f.import_ws.path());
  const std::string args = R"({"filePath":")" + f.bundle.string() +
                           R"(","fileBytes":null,"overwriteIds":[")" + kProject + "\"]}";
  for (auto _ : st) {
    // Patterns already in the workspace are never written: each import starts from an empty one.
    st.PauseTiming();
    empty_folder(f.import_ws.path());
    write_file(f.import_ws.path() / "workspace.json", "{}");
    st.ResumeTiming();
    auto r = commands.call("import_project", args);
    if (!r.ok || r.json.find("\"success\"") == std::string::npos) st.SkipWithError("import failed");
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * stdfs::file_size(f.bundle)));
}

void BM_FloorLibzipRead(benchmark::State& st) {
  Fixture& f = fixture();
  if (!stdfs::exists(f.bundle)) st.SkipWithError("run BM_ImportProject's export first");
  const stdfs::path dest = f.floor_out.path() / "extracted";
  for (auto _ : st) {
    st.PauseTiming();
    empty_folder(dest);
    st.ResumeTiming();
    int err = 0;
    zip_t* za = zip_open(f.bundle.c_str(), ZIP_RDONLY, &err);
    if (!za) st.SkipWithError("zip_open");
    const zip_int64_t n = zip_get_num_entries(za, 0);
    std::string buf;
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t s;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &s);
      zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      buf.resize(s.size);
      if (zip_fread(zf, buf.data(), s.size) != static_cast<zip_int64_t>(s.size)) st.SkipWithError("zip_fread");
      zip_fclose(zf);
      write_file(dest / s.name, buf);
    }
    zip_discard(za);
  }
}

BENCHMARK(BM_FloorLibzipWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_ImportProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FloorLibzipRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
