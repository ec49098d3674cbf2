// The record reader on file text. The first byte picks the record kind, the rest is the file.
// Whatever the reader accepts must survive a write and a second read unchanged: the pretty text
// written from the second read equals the one written from the first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/annotations.h"
#include "commands/counters.h"
#include "commands/notes.h"
#include "commands/patterns.h"
#include "commands/projects.h"
#include "commands/timer.h"
#include "commands/workspace.h"
#include "json/record.h"
#include "json/value.h"
#include "support/sandbox.h"

namespace {

namespace json = purlwick_lib::json;
namespace cmd = purlwick_lib::commands;

template <class T>
void round_trip(std::string_view text) {
  auto first = json::read_file<T>(text);
  if (!first) {
    if (first.error().find(" at line ") == std::string::npos) {
      purlwick_fuzz::die("a file error without its position");
    }
    return;
  }
  const std::string written = json::write_pretty(*first);
  auto second = json::read_file<T>(written);
  if (!second) purlwick_fuzz::die("a written record does not read back: " + second.error());
  if (json::write_pretty(*second) != written) purlwick_fuzz::die("a record changed on re-read");
  if (!json::parse(json::write_compact(*first))) purlwick_fuzz::die("compact form is not JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: round_trip<cmd::workspace::WorkspaceFile>(text); break;
    case 1: round_trip<cmd::projects::Project>(text); break;
    case 2: round_trip<cmd::counters::CounterFile>(text); break;
    case 3: round_trip<cmd::timer::TimerFile>(text); break;
    case 4: round_trip<cmd::notes::NoteMeta>(text); break;
    case 5: round_trip<cmd::annotations::AnnotationPage>(text); break;
    case 6: round_trip<cmd::patterns::PatternMeta>(text); break;
    case 7: {
      // The plain value parser that decodes command arguments.
      auto v = json::parse(text);
      if (v && json::parse(json::to_compact(*v)) != v) purlwick_fuzz::die("value changed on re-parse");
      break;
    }
  }
  return 0;
}
