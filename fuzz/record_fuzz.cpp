// The record reader on file text. The first byte picks the record kind, the rest is the file.
// Whatever the reader accepts must survive a write and a second read unchanged: the pretty text
// written from the second read equals the one written from the first. An accepted text is then
// stored as that record in a workspace and the commands that read it run over it: they must
// answer, and write nothing outside the workspace.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "commands/annotations.h"
#include "commands/counters.h"
#include "commands/notes.h"
#include "commands/patterns.h"
#include "commands/projects.h"
#include "commands/timer.h"
#include "commands/workspace.h"
#include "fs/workspace.h"
#include "json/record.h"
#include "json/value.h"
#include "support/sandbox.h"

namespace {

namespace json = purlwick_lib::json;
namespace cmd = purlwick_lib::commands;

namespace ws = purlwick_lib::fs::workspace;
using purlwick_fuzz::Sandbox;

// Built on first use and shared by later inputs, since filling a workspace through commands is
// costly to repeat. Texts the reader rejects, and kind 7, never get as far as needing it.
Sandbox& box() {
  static auto* b = new Sandbox();
  return *b;
}

// Creates the parent folder if it is missing and replaces the record the sandbox already holds, so
// the commands meet the fuzzed text in its place.
void store(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Stores the text as record `kind` of the sandbox and runs the commands that read it.
void run_commands(int kind, std::string_view text) {
  // The reset has to come before store(), because it replaces the whole workspace with a fresh
  // copy and would wipe the fuzzed record. Most replies below are ignored: an error is an
  // acceptable answer, and call() itself aborts on a malformed one.
  Sandbox& b = box();
  b.reset();
  const auto& root = b.workspace();
  const std::string p = "\"projectId\":\"" + b.project_id() + "\"";
  const std::string pat = "\"patternId\":\"" + b.pattern_id() + "\"";
  const std::string note = "\"noteId\":\"" + b.note_id() + "\"";
  switch (kind) {
    case 0:
      store(ws::workspace_json(root), text);
      // A successful reply is sent straight back as the argument of the update, so what was read
      // from the fuzzed file also passes through argument decoding and the writing side.
      if (auto r = b.call("get_workspace_settings", "{}"); r.ok) {
        b.call("update_workspace_settings", "{\"settings\":" + r.json + "}");
      }
      b.call("save_custom_themes", R"({"customThemes":[]})");
      break;
    case 1:
      store(ws::project_json(root, b.project_id()), text);
      b.call("list_projects", "{}");
      b.call("list_all_tags", "{}");
      if (auto r = b.call("get_project", "{" + p + "}"); r.ok) {
        b.call("update_project", "{\"project\":" + r.json + "}");
      }
      b.call("save_pattern_position", "{" + p + "," + pat + R"(,"page":2,"zoom":1.5})");
      b.call("touch_project", "{" + p + "}");
      // The scripted dialog answers with a path inside the workspace, because a file beside it
      // would make check_contained() abort. The import then reads that same archive and names the
      // existing project for overwriting.
      b.app().scripted().reset({root / "out.zip"});
      if (b.call("export_project", "{" + p + "}").ok) {
        b.call("import_project", R"({"filePath":")" + (root / "out.zip").string() +
                                     R"(","fileBytes":null,"overwriteIds":[")" + b.project_id() + "\"]}");
      }
      b.app().scripted().reset({root / "all.zip"});
      b.call("export_all_projects", "{}");
      // Deletion comes last, as the commands before it need the project.
      b.call("delete_project", "{" + p + "}");
      break;
    case 2:
      store(ws::counters_json(root, b.project_id()), text);
      b.call("increment_main", "{" + p + R"(,"delta":1})");
      // This delta and the row value below are the two ends of the signed 32-bit range, so the
      // counter arithmetic is tried at its limits on whatever count the file held.
      b.call("increment_main", "{" + p + R"(,"delta":-2147483648})");
      b.call("set_counter_row", "{" + p + R"(,"counterId":"ctr-main","value":2147483647})");
      if (auto r = b.call("get_counters", "{" + p + "}"); r.ok) {
        auto v = json::parse(r.json);
        const json::Value* subs = v ? v->find("subcounters") : nullptr;
        // The subcounter commands need an id from the file itself, so they are skipped when the
        // list is missing or empty.
        if (subs && subs->as_array() && !subs->as_array()->empty()) {
          const json::Value& sub = subs->as_array()->front();
          // The id stays in JSON form, quotes included, and is therefore spliced into the
          // arguments below without adding any. Its deletion is the last step, after the commands
          // that still use it.
          const std::string id = json::to_compact(*sub.find("id"));
          b.call("increment_subcounter", "{" + p + R"(,"subcounterId":)" + id + R"(,"delta":7})");
          b.call("update_subcounter", "{" + p + R"(,"subcounter":)" + json::to_compact(sub) + "}");
          b.call("reset_counter", "{" + p + R"(,"counterId":)" + id + "}");
          b.call("delete_subcounter", "{" + p + R"(,"subcounterId":)" + id + "}");
        }
      }
      b.call("add_subcounter", "{" + p + R"(,"label":"x"})");
      break;
    case 3:
      store(ws::timer_json(root, b.project_id()), text);
      b.call("get_timer", "{" + p + "}");
      b.call("start_timer", "{" + p + "}");
      b.call("stop_timer", "{" + p + "}");
      break;
    case 4:
      store(ws::notes_dir(root, b.project_id()) / (b.note_id() + ".meta.json"), text);
      b.call("list_notes", "{" + p + "}");
      b.call("rename_note", "{" + p + "," + note + R"(,"title":"t"})");
      b.call("save_note", "{" + p + "," + note + R"(,"content":"c"})");
      break;
    case 5:
      // The page number here and in the call below must agree, or the command would look for a
      // different page than the one stored.
      store(ws::annotation_json(root, b.project_id(), b.pattern_id(), 1), text);
      b.call("get_annotations", "{" + p + "," + pat + R"(,"page":1})");
      break;
    case 6:
      store(ws::pattern_meta_json(root, b.pattern_id()), text);
      b.call("list_patterns", "{}");
      b.call("get_pattern_asset_uri", "{" + pat + "}");
      b.call("render_pdf_page", "{" + pat + R"(,"page":0,"scale":1.0})");
      b.call("delete_pattern", "{" + pat + "}");
      break;
  }
  // Runs after every kind, once all its commands have had their chance to write.
  b.check_contained();
}

template <class T>
void round_trip(int kind, std::string_view text) {
  // T must be the record type that belongs to kind, since kind alone decides later where the text
  // is stored. A rejected text ends here, but its error must still say where in the file it arose.
  auto first = json::read_file<T>(text);
  if (!first) {
    if (first.error().find(" at line ") == std::string::npos) {
      purlwick_fuzz::die("a file error without its position");
    }
    return;
  }
  // The comparison starts from this written form, not from the input, whose spacing may differ
  // without any fault. The input text itself is what run_commands() stores.
  const std::string written = json::write_pretty(*first);
  auto second = json::read_file<T>(written);
  if (!second) purlwick_fuzz::die("a written record does not read back: " + second.error());
  if (json::write_pretty(*second) != written) purlwick_fuzz::die("a record changed on re-read");
  if (!json::parse(json::write_compact(*first))) purlwick_fuzz::die("compact form is not JSON");
  run_commands(kind, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The modulo gives every byte a case: 9 selects kind 1, just as 1 does. A one-byte input is
  // valid too and tests the empty text.
  switch (data[0] % 8) {
    case 0: round_trip<cmd::workspace::WorkspaceFile>(0, text); break;
    case 1: round_trip<cmd::projects::Project>(1, text); break;
    case 2: round_trip<cmd::counters::CounterFile>(2, text); break;
    case 3: round_trip<cmd::timer::TimerFile>(3, text); break;
    case 4: round_trip<cmd::notes::NoteMeta>(4, text); break;
    case 5: round_trip<cmd::annotations::AnnotationPage>(5, text); break;
    case 6: round_trip<cmd::patterns::PatternMeta>(6, text); break;
    case 7: {
      // The plain value parser that decodes command arguments.
      auto v = json::parse(text);
      // A second parse that fails also compares unequal to v, so this one test covers both a lost
      // value and a changed one.
      if (v && json::parse(json::to_compact(*v)) != v) purlwick_fuzz::die("value changed on re-parse");
      break;
    }
  }
  return 0;
}
