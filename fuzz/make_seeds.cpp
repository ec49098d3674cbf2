// Writes the seed corpora of the fuzz targets into <out>/{record,dispatch,bundle_import}: the
// record files of a workspace made through the real commands, one well-formed call of every
// command, exported bundles, and the hand-built archives of the bundle tests.
//
//   fuzz_make_seeds <out>

#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bundles/zip_fixture.h"
#include "json/value.h"
#include "support/sandbox.h"
#include "zip/zip.h"

namespace {

namespace stdfs = std::filesystem;
namespace json = purlwick_lib::json;
using purlwick_fuzz::Sandbox;

// The whole file is read as raw bytes, which the archives need. A file that cannot be opened gives
// an empty string, not an error.
std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A seed is one lead byte followed by the body, the same split the fuzz targets make: data[0]
// selects the mode and the rest is the text or archive. An existing file of the same name is
// replaced, so names must be unique within a folder.
void put(const stdfs::path& dir, const std::string& name, std::uint8_t lead, std::string_view body) {
  stdfs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.put(static_cast<char>(lead));
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
}

// The kind numbers have to match the cases in record_fuzz.cpp, where the lead byte chooses the
// record type. Each recognised file is written twice, once under its own kind and once under 7 for
// the plain JSON parser; one counter numbers both, giving file-0, value-1, file-2, value-3.
void records(const stdfs::path& ws, const stdfs::path& out) {
  int n = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(ws)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    int kind = -1;
    // The leading dot in ".meta.json" tells a note's record from a pattern's: plain "meta.json"
    // fails that test and reaches kind 6. Annotation files are known by their folder, and a file
    // that matches nothing keeps -1 and is skipped.
    if (name == "workspace.json") kind = 0;
    else if (name == "project.json") kind = 1;
    else if (name == "counters.json") kind = 2;
    else if (name == "timer.json") kind = 3;
    else if (name.ends_with(".meta.json")) kind = 4;
    else if (e.path().parent_path().filename() == "annotations") kind = 5;
    else if (name == "meta.json") kind = 6;
    if (kind < 0) continue;
    const std::string text = slurp(e.path());
    put(out, "file-" + std::to_string(n++), static_cast<std::uint8_t>(kind), text);
    put(out, "value-" + std::to_string(n++), 7, text);
  }
}

// The lead byte is the command's index in the registry. dispatch_fuzz.cpp takes its low seven bits
// modulo the number of commands, so index 5 comes back as command 5; an index below 128 also
// leaves the high bit clear, which marks the rest as JSON text.
void dispatch(Sandbox& box, const stdfs::path& out) {
  const stdfs::path ws = box.workspace();
  const std::string pid = box.project_id();
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  // Needs the subcounter that the sandbox adds while it is filled.
  auto first_sub = [&] {
    auto v = json::parse(box.call("get_counters", "{\"projectId\":" + q(pid) + "}").json);
    return json::to_compact((*v->find("subcounters")->as_array())[0]);
  };
  std::string annotation;
  for (const auto& e : stdfs::directory_iterator(ws / "projects" / pid / "annotations")) {
    annotation = slurp(e.path());
  }
  // The values are ready JSON text: strings go through q(), while numbers, arrays and replies are
  // spliced in as they are.
  const std::map<std::string, std::string> values = {
      {"projectId", q(pid)},
      {"patternId", q(box.pattern_id())},
      {"noteId", q(box.note_id())},
      {"counterId", q("ctr-main")},
      {"subcounterId", q("none")},
      {"subcounter", first_sub()},
      {"annotation", annotation},
      {"project", slurp(ws / "projects" / pid / "project.json")},
      {"settings", box.call("get_workspace_settings", "{}").json},
      {"customThemes", "[]"},
      {"title", q("Mitten")},
      {"label", q("Lace")},
      {"content", q("row 1: k2 p2")},
      {"filename", q("a.png")},
      {"data", "[137,80,78,71,13,10,26,10]"},
      {"filePath", "null"},
      {"fileBytes", "[80,75,5,6,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"},
      {"overwriteIds", "[]"},
      {"delta", "1"},
      {"value", "12"},
      {"page", "1"},
      {"scale", "1.5"},
      {"zoom", "1.25"},
      {"scrollX", "0.0"},
      {"scrollY", "10.5"},
      {"targetRows", "120"},
  };
  const auto& entries = box.registry().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string args = "{";
    for (const auto& key : entries[i].keys) {
      // The opening brace is one character, so a longer string means a key is already there and a
      // comma is due. A command without keys gives {}.
      if (args.size() > 1) args += ",";
      auto found = values.find(key);
      args += q(key) + ":" + (found != values.end() ? found->second : q("x"));
    }
    args += "}";
    put(out, entries[i].name, static_cast<std::uint8_t>(i), args);
  }
}

void bundles(Sandbox& box, const stdfs::path& out) {
  const stdfs::path one = box.outer() / "one.zip", all = box.outer() / "all.zip";
  box.app().scripted().reset({one});
  box.call("export_project", "{\"projectId\":\"" + box.project_id() + "\"}");
  box.app().scripted().reset({all});
  box.call("export_all_projects", "{}");
  for (const auto& [name, path] : {std::pair{"one", one}, std::pair{"all", all}}) {
    const std::string bytes = slurp(path);
    // The lead byte is a set of bits: 1 overwrites the project, 2 marks the packed form and 4
    // deflates it, so 3 is packed with overwrite and 6 is packed and deflated.
    put(out, std::string(name) + "-keep", 0, bytes);
    put(out, std::string(name) + "-overwrite", 1, bytes);
    // The same entries in the packed form (name NUL content NUL ...).
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    auto archive = purlwick_lib::zip::Reader::open(span);
    if (!archive) purlwick_fuzz::die("an exported bundle does not open");
    std::string listed;
    for (std::size_t i = 0; i < archive->size(); ++i) {
      auto content = archive->read_all(i);
      if (!content) purlwick_fuzz::die("an exported entry does not read");
      // As a char, '\0' appends a real zero byte; the string literal "\0" would append nothing.
      listed += archive->entry(i).name + '\0' + *content + '\0';
    }
    put(out, std::string(name) + "-packed-keep", 2, listed);
    put(out, std::string(name) + "-packed-overwrite", 3, listed);
    put(out, std::string(name) + "-packed-deflated", 6, listed);
    stdfs::remove(path);
  }
  using namespace bundle_fixture;
  const std::string project =
      R"({"version":1,"id":"abcd1234-hat","title":"Hat","status":"active","tags":[],)"
      R"("pattern_ids":[],"created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"})";
  const std::vector<std::pair<std::string, std::vector<RawEntry>>> made = {
      {"deflated", {entry("project.json", project, 8, raw_deflate(project))}},
      {"traversal", {entry("project.json", project), entry("../outside.json", "{}"),
                     entry("notes/../../x.md", "x")}},
      {"lying-size", [&] {
         auto e = entry("project.json", project);
         // Changed after entry() has built the record, so it claims 4,294,967,280 bytes while its
         // data is still the short project text.
         e.size = 0xFFFFFFF0u;
         return std::vector<RawEntry>{e};
       }()},
      {"empty", {}},
  };
  for (const auto& [name, entries] : made) {
    const auto bytes = build_zip(entries);
    put(out, name, 0, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <out>\n");
    return 2;
  }
  const stdfs::path out = argv[1];
  Sandbox box;
  // The workspace is walked before the other two steps send more commands to the same sandbox, so
  // these seeds show it as first filled.
  records(box.workspace(), out / "record");
  dispatch(box, out / "dispatch");
  bundles(box, out / "bundle_import");
  return 0;
}
