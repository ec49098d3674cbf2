/*
 * Gives the fuzz targets a filled workspace that can be restored for every input, and aborts the
 * process when a command breaks a rule. The constructor fills a template folder through the real
 * commands, then reset() copies it to the working folder and points the shared state there.
 * Targets call reset() before an input, send commands through call(), which checks each reply, and
 * finish with check_contained(). The template is filled only once, so the ids read from its
 * replies stay valid for each copy.
 */
#include "support/sandbox.h"


#include <cstdio>
#include <cstdlib>

#include "json/value.h"

namespace purlwick_fuzz {

namespace json = purlwick_lib::json;

// Aborting is what makes the fuzzer record the current input as a failure. The length is passed to
// the format because a string_view need not end in a zero byte.
void die(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

namespace {

// The smallest PNG the content sniffing accepts as one: the signature and an IHDR chunk.
const std::vector<std::uint8_t> kPng = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                        0,    0,    0,    13,   'I',  'H',  'D',  'R',
                                        0,    0,    0,    1,    0,    0,    0,    1,
                                        8,    6,    0,    0,    0,    0x1F, 0x15, 0xC4,
                                        0x89};

// Used for ids that later calls depend on, so a missing or non-text field aborts at once.
std::string field(const std::string& reply_json, std::string_view key) {
  auto v = json::parse(reply_json);
  if (!v) die("reply is not JSON");
  const json::Value* f = v->find(key);
  if (f == nullptr || !f->is_string()) die("reply lacks a text field");
  return *f->as_string();
}

}  // namespace

Sandbox::Sandbox() {
  template_ = outer_ / "template";
  // The working folder is only named here; the copy in reset() creates it.
  ws_ = outer_ / "ws";
  stdfs::create_directories(template_);

  // The registry must be filled before the handler is built from it, and the handler must exist
  // before populate() sends its first command.
  registry_ = purlwick_lib::bridge::all_commands();
  handler_ = std::make_unique<purlwick_lib::bridge::CommandHandler>(registry_, state_, app_,
                                                                    runtime_);
  populate();
  reset();
}

void Sandbox::populate() {
  // The scripted dialog answers with the template folder, so the commands below write there and
  // not into the working copy.
  app_.scripted().reset({template_});
  if (!call("choose_workspace", "{}").ok) die("choose_workspace");
  auto project = call("create_project", R"({"title":"Sock one"})");
  if (!project.ok) die("create_project");
  project_id_ = field(project.json, "id");
  const std::string pid = "\"projectId\":\"" + project_id_ + "\"";

  call("add_subcounter", "{" + pid + R"(,"label":"Cable"})");
  call("increment_main", "{" + pid + R"(,"delta":3})");
  call("start_timer", "{" + pid + "}");
  call("stop_timer", "{" + pid + "}");

  auto note = call("create_note", "{" + pid + R"(,"title":"Gauge"})");
  if (!note.ok) die("create_note");
  note_id_ = field(note.json, "id");
  call("save_note", "{" + pid + R"(,"noteId":")" + note_id_ + R"(","content":"# Swatch\n22 st"})");

  auto pattern = call("import_pattern_data", R"({"title":"Chart","filename":"chart.png","data":[)" +
                                                 [] {
                                                   // Each byte is written as a decimal number, so 0x89
                                                   // and 'P' become "137,80". The comma goes in before
                                                   // every element but the first.
                                                   std::string s;
                                                   for (auto b : kPng) {
                                                     if (!s.empty()) s += ',';
                                                     s += std::to_string(b);
                                                   }
                                                   return s;
                                                 }() +
                                                 "]}");
  if (!pattern.ok) die("import_pattern_data");
  pattern_id_ = field(pattern.json, "id");
  // Comes after both the project and the pattern exist, because it names the ids of both.
  call("save_annotations",
       R"({"annotation":{"version":1,"pattern_id":")" + pattern_id_ +
           R"(","page":1,"navigation_bars":[{"id":"b1","axis":"horizontal","position":0.25,)"
           R"("color":"#ff0000","opacity":0.5,"thickness":6.0}],"markup_layer":"[]",)"
           R"("updated_at":"2024-05-01T10:00:00+00:00"},)" +
           pid + "}");
  call("save_pattern_position", "{" + pid + R"(,"patternId":")" + pattern_id_ + R"(","page":1,"zoom":1.5})");
}

void Sandbox::reset() {
  // A second try covers a copy that met what the first removal left behind; a failure after
  // that names its cause, since it says something about what the last input wrote.
  std::error_code ec;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ec.clear();
    stdfs::remove_all(ws_, ec);
    // The removal's own error is dropped: leftovers matter only if they make the copy fail, which
    // it does on an existing file because no overwrite option is given.
    ec.clear();
    stdfs::copy(template_, ws_, stdfs::copy_options::recursive, ec);
    if (!ec) break;
    std::fprintf(stderr, "sandbox: copying the template failed: %s\n", ec.message().c_str());
  }
  if (ec) die("copy template");
  // The state is shared with the command handler, so the path is changed under its mutex. From
  // here on commands work on the copy and the template keeps its contents.
  std::lock_guard lock(state_.mutex);
  state_.state.workspace = ws_;
  // Clears dialog answers still queued from populate() or the previous input.
  app_.scripted().reset();
}

// Only two names may stand directly in the outer folder, so whatever a caller puts there itself
// must be removed before this runs.
void Sandbox::check_contained() const {
  for (const auto& e : stdfs::directory_iterator(outer_.path())) {
    const auto name = e.path().filename();
    if (name != "ws" && name != "template") die("a file was written beside the workspace");
  }
}

shell::Reply Sandbox::call(std::string_view name,
                           std::variant<std::string, std::vector<std::uint8_t>> payload) {
  // The reply lands in local variables, so a command has to answer before handle() returns. One
  // that answers later leaves the count at 0 and aborts, as does one that answers twice.
  int answers = 0;
  shell::Reply reply;
  shell::CommandCall c;
  c.name = std::string(name);
  c.payload = std::move(payload);
  c.reply = [&](shell::Reply r) {
    ++answers;
    reply = std::move(r);
  };
  // A name the handler does not take becomes an ordinary failure and skips the checks below, since
  // no answer is due.
  if (!handler_->handle(c)) return shell::Reply::failure("not found");
  if (answers != 1) die("a command answered other than exactly once");
  if (reply.ok && !json::parse(reply.json)) die("a reply is not valid JSON");
  if (!reply.ok && reply.error.empty()) die("an error reply has no text");
  return reply;
}

}  // namespace purlwick_fuzz
