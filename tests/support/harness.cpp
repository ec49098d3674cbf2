/*
 * Runs application commands inside the test process and hands their replies back synchronously,
 * next to small helpers for files and time. A payload becomes a CommandCall, dispatch passes it to
 * the handler and blocks on a future until the reply callback fires, and ok and err unwrap that
 * reply. An unexpected outcome is reported through ADD_FAILURE and answered with an empty value,
 * so the test carries on after it. The harness must outlive its pool's tasks, and ScopedClock
 * swaps a clock shared by the whole process.
 */
#include "support/harness.h"


#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <system_error>

#include "commands/projects.h"
#include "json/record.h"

namespace purlwick_test {

namespace ptime = purlwick_lib::util::time;

void write_text(const stdfs::path& path, std::string_view text) {
  std::error_code ec;
  // The error code is dropped on purpose: without its parent folder the file can't be opened, and
  // the stream check at the end reports that.
  if (path.has_parent_path()) stdfs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_text(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_project_record(const stdfs::path& root, std::string_view id) {
  purlwick_lib::commands::projects::Project p;
  p.id = std::string(id);
  p.title = "T";
  p.created_at = "2024-01-01T00:00:00+00:00";
  p.updated_at = p.created_at;
  write_text(root / "projects" / p.id / "project.json", purlwick_lib::json::write_pretty(p));
}

std::vector<std::string> list_names(const stdfs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep a missing folder from throwing; ec is then set before the first
  // test of the condition, and the result stays empty.
  for (auto it = stdfs::directory_iterator(dir, ec); !ec && it != stdfs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no defined order, so sorting is what lets tests compare the list
  // directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> contents_below(const stdfs::path& dir) {
  std::map<std::string, std::string> out;
  // Unlike list_names, this form throws when `dir` is missing.
  for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
    // Lexically, so that a link keeps its own name instead of its target's.
    const std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      out[rel] = read_text(e.path());
    }
  }
  return out;
}

// --- ScopedClock

struct ScopedClock::Shared {
  std::mutex mutex;  // guards now
  ptime::TimePoint now;
};

static ptime::TimePoint parse_or_fail(std::string_view text) {
  auto t = ptime::parse_rfc3339(text);
  if (!t) {
    ADD_FAILURE() << "bad time stamp in test: " << text;
    return {};
  }
  return *t;
}

ScopedClock::ScopedClock(std::string_view rfc3339) : shared_(std::make_shared<Shared>()) {
  shared_->now = parse_or_fail(rfc3339);
  // The installed function owns a share of the state, so the mutex and the time live as long as it
  // does. The lock is needed because pool threads may read the clock while the test moves it.
  ptime::set_clock_for_testing([s = shared_] {
    std::lock_guard lock(s->mutex);
    return s->now;
  });
}

// No earlier clock is remembered, so a nested ScopedClock would not hand back to the outer one.
ScopedClock::~ScopedClock() { ptime::set_clock_for_testing({}); }

void ScopedClock::set(std::string_view rfc3339) { set(parse_or_fail(rfc3339)); }

void ScopedClock::set(ptime::TimePoint t) {
  std::lock_guard lock(shared_->mutex);
  shared_->now = t;
}

void ScopedClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(shared_->mutex);
  shared_->now += d;
}

ptime::TimePoint ScopedClock::now() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->now;
}

// --- replies

std::string error_text(const shell::Reply& reply) {
  if (reply.ok) {
    ADD_FAILURE() << "expected an error, got ok " << reply.json;
    return {};
  }
  return reply.error;
}

// --- Harness

Harness::Harness() : Harness(purlwick_lib::bridge::all_commands()) {}

Harness::Harness(purlwick_lib::bridge::Registry registry) {
  // Copied before the registry is moved into the handler; has_command answers from this copy.
  for (const auto& e : registry.entries()) names_.push_back(e.name);
  handler_ = std::make_unique<purlwick_lib::bridge::CommandHandler>(std::move(registry), state_,
                                                                     app_, pool_);
}

// Members go in reverse order, handler_ before pool_, so running tasks must finish while the
// handler, app and state still exist.
Harness::~Harness() { pool_.wait_idle(); }

bool Harness::has_command(std::string_view cmd) const {
  return std::find(names_.begin(), names_.end(), cmd) != names_.end();
}

shell::Reply Harness::dispatch(shell::CommandCall call) {
  // Shared because a promise can't be copied. A command has to reply exactly once: a second reply
  // makes set_value throw, and with none the wait below never ends, since `answer` keeps the
  // promise alive.
  auto answer = std::make_shared<std::promise<shell::Reply>>();
  auto future = answer->get_future();
  call.reply = [answer](shell::Reply r) { answer->set_value(std::move(r)); };
  // An unknown name gets no reply callback, so waiting on the future here would hang.
  if (!handler_->handle(call)) {
    return shell::Reply::failure(purlwick_lib::bridge::not_found_text(call.name));
  }
  return future.get();
}

shell::Reply Harness::call(std::string_view cmd, std::string_view args_json) {
  shell::CommandCall c;
  c.name = std::string(cmd);
  c.payload = std::string(args_json);
  return dispatch(std::move(c));
}

shell::Reply Harness::call_bytes(std::string_view cmd, std::vector<std::uint8_t> bytes) {
  shell::CommandCall c;
  c.name = std::string(cmd);
  c.payload = std::move(bytes);
  return dispatch(std::move(c));
}

json::Value Harness::ok(std::string_view cmd, std::string_view args_json) {
  auto r = call(cmd, args_json);
  if (!r.ok) {
    ADD_FAILURE() << cmd << " " << args_json << " failed: " << r.error;
    return {};
  }
  auto v = json::parse(r.json);
  if (!v) {
    ADD_FAILURE() << cmd << " answered invalid JSON: " << r.json << " (" << v.error() << ")";
    return {};
  }
  return *v;
}

std::string Harness::err(std::string_view cmd, std::string_view args_json) {
  auto r = call(cmd, args_json);
  if (r.ok) {
    ADD_FAILURE() << cmd << " " << args_json << " succeeded unexpectedly: " << r.json;
    return {};
  }
  return error_text(r);
}

void Harness::choose_workspace(const stdfs::path& root) {
  if (!has_command("choose_workspace")) {
    // This path sets the folder alone: it creates nothing on disk and leaves the backend as it
    // was.
    std::lock_guard lock(state_.mutex);
    state_.state.workspace = root;
    return;
  }
  // Queued before the call, which blocks until the command has finished with the dialog.
  dialogs().answer(root);
  auto r = call("choose_workspace");
  if (!r.ok) ADD_FAILURE() << "choose_workspace " << root << " failed: " << r.json;
}

std::optional<stdfs::path> Harness::root() {
  std::lock_guard lock(state_.mutex);
  return state_.state.workspace;
}

}  // namespace purlwick_test
