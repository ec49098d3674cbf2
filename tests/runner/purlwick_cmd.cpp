// Headless command runner: feeds command calls read from standard input, one JSON object a line
// ({"id": any, "cmd": name, "args": {...}}), to the same command handler the window uses, and
// writes one answer a line ({"id": ..., "ok": result} or {"id": ..., "err": "text"}).
//
//   purlwick-cmd [--concurrent] [--dialogs FILE]
//
// By default each call is answered before the next line is read. --concurrent dispatches every
// line as it arrives (synchronous commands in order on this thread, asynchronous ones on the
// pool) and answers in completion order. --dialogs FILE holds a JSON array of dialog answers,
// each a path or null (dismissed), used in order; with none left a dialog counts as dismissed.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.h"
#include "lib/bridge.h"
#include "shell/services.h"
#include "shell/task_pool.h"
#include "state/state.h"
#include "testing/scripted_app.h"

namespace {

namespace json = purlwick_lib::json;
namespace stdfs = std::filesystem;

// Answers written so far and still outstanding; every line goes out whole.
class Output {
 public:
  void begin() {
    std::lock_guard lock(mutex_);
    ++open_;
  }

  void answer(const std::string& id_json, bool ok, const std::string& value_json) {
    std::string line = "{\"id\":" + id_json + (ok ? ",\"ok\":" : ",\"err\":") + value_json + "}\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    --open_;
    if (open_ == 0) settled_.notify_all();
  }

  void wait_all() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return open_ == 0; });
  }

 private:
  std::mutex mutex_;  // guards stdout and open_
  std::condition_variable settled_;
  std::size_t open_ = 0;
};

std::string json_string(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

std::optional<std::vector<std::optional<stdfs::path>>> load_dialogs(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "purlwick-cmd: cannot read %s\n", file.c_str());
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  auto v = json::parse(ss.str());
  if (!v || !v->is_array()) {
    std::fprintf(stderr, "purlwick-cmd: %s must hold a JSON array of paths or nulls\n", file.c_str());
    return std::nullopt;
  }
  std::vector<std::optional<stdfs::path>> answers;
  for (const auto& a : *v->as_array()) {
    if (a.is_null()) {
      answers.emplace_back(std::nullopt);
    } else if (a.is_string()) {
      answers.emplace_back(stdfs::path(*a.as_string()));
    } else {
      std::fprintf(stderr, "purlwick-cmd: dialog answers must be paths or null\n");
      return std::nullopt;
    }
  }
  return answers;
}

// Folder of this executable: resources (libpdfium.so) are looked for there, as beside the app.
std::optional<stdfs::path> executable_dir() {
  std::error_code ec;
  auto exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

int usage() {
  std::fprintf(stderr, "usage: purlwick-cmd [--concurrent] [--dialogs FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool concurrent = false;
  std::vector<std::optional<stdfs::path>> answers;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--concurrent") {
      concurrent = true;
    } else if (a == "--dialogs" && i + 1 < argc) {
      auto loaded = load_dialogs(argv[++i]);
      if (!loaded) return 2;
      answers = std::move(*loaded);
    } else {
      return usage();
    }
  }

  purlwick_lib::SharedState state;
  purlwick_lib::testing::ScriptedApp app(std::move(answers), executable_dir());
  shell::TaskPool pool;
  Output out;
  purlwick_lib::bridge::CommandHandler handler(purlwick_lib::bridge::all_commands(), state, app,
                                               pool);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    out.begin();
    auto request = json::parse(line);
    const json::Value* id = request ? request->find("id") : nullptr;
    std::string id_json = id ? json::to_compact(*id) : "null";
    if (!request) {
      out.answer(id_json, false, json_string("invalid request line: " + request.error()));
      continue;
    }
    const json::Value* cmd = request->find("cmd");
    if (cmd == nullptr || !cmd->is_string()) {
      out.answer(id_json, false, json_string("invalid request line: \"cmd\" must be a string"));
      continue;
    }
    const json::Value* args = request->find("args");

    shell::CommandCall call;
    call.name = *cmd->as_string();
    call.payload = args ? json::to_compact(*args) : std::string("{}");
    call.reply = [&out, id_json](shell::Reply r) { out.answer(id_json, r.ok, r.json); };
    if (!handler.handle(call)) {
      out.answer(id_json, false, json_string(purlwick_lib::bridge::not_found_text(call.name)));
    }
    if (!concurrent) out.wait_all();
  }
  out.wait_all();
  return 0;
}
