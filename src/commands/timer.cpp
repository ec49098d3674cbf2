/*
 * Measures time spent on a project by storing when a session started and working out its length
 * when it ends, so nothing runs in between. Each command opens the project, works on its timer
 * file and returns the total with the start of any running session. Starting sets that start time;
 * stopping or reading the timer turns it into a finished session through close_active_session. All
 * state is in the file, so a session left running survives a restart.
 */
#include "commands/timer.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "commands/register.h"
#include "fs/records.h"
#include "fs/workspace.h"
#include "util/ids.h"
#include "util/time.h"

namespace purlwick_lib::commands::timer {

namespace ws = fs::workspace;
namespace t = util::time;

namespace {

// Compares against the room left above a, as a + b would already have wrapped. With a five below
// the maximum and b = 10, 10 > 5 gives the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

TimerStatus status_of(const TimerFile& f) { return {f.total_seconds, f.active_session_started_at}; }

// The project's files, then the timer file's path.
struct Opened {
  ws::WsFs fs;
  fs::Path path;
};

Result<Opened> open(SharedState& state, const std::string& project_id) {
  auto h = ws::open_project(state, {project_id});
  if (!h) return fail(h.error());
  // The path must be built before h is moved from on the next line, since it needs h->root.
  fs::Path path = ws::timer_json(h->root, project_id);
  return Opened{std::move(*h), std::move(path)};
}

}  // namespace

Result<TimerFile> load_or_default(const fs::FsBackend& backend, const fs::Path& path) {
  auto file = fs::read_record<TimerFile>(backend, path);
  // No file yet: the timer has not run. One that is there but unreadable holds hours we must
  // not write over.
  if (!file && file.error() == PwkError::io_errno(ENOENT)) return TimerFile{};
  return file;
}

// Does nothing when no session is running. Otherwise a start at 10:00:00 closed at 10:01:30 adds a
// 90-second session and takes a total of 3600 to 3690. It changes only the record in memory; the
// caller has to write it.
void close_active_session(TimerFile& file) {
  if (!file.active_session_started_at) return;
  std::string started = std::move(*file.active_session_started_at);
  // Moving the string out leaves the optional engaged, so without the reset the session would
  // still count as running.
  file.active_session_started_at.reset();

  const t::TimePoint now = t::now();
  // Any 4-digit year parses, so a start centuries away still measures instead of reading as 0.
  std::uint64_t duration = 0;
  if (auto start = t::parse_rfc3339_instant(started)) {
    const std::int64_t secs = t::whole_seconds_between(*start, now);
    // A start later than now, as after the clock was set back, gives a negative difference that
    // would turn into a huge unsigned number. It counts as 0, as does a start that does not parse,
    // and the session is still recorded.
    if (secs > 0) duration = static_cast<std::uint64_t>(secs);
  }

  file.sessions.push_back(
      TimerSession{util::new_uuid_v4(), std::move(started), t::format_rfc3339(now), duration});
  file.total_seconds = saturating_add(file.total_seconds, duration);
}

// Reading ends a running session, so the status returned never has an active start. The file is
// written only in that case.
Result<TimerStatus> get_timer(std::string project_id, SharedState& state) {
  auto o = open(state, project_id);
  if (!o) return fail(o.error());
  auto file = load_or_default(*o->fs.backend, o->path);
  if (!file) return fail(file.error());
  if (file->active_session_started_at) {
    close_active_session(*file);
    if (auto ok = fs::write_record(*o->fs.backend, o->path, *file); !ok) return fail(ok.error());
  }
  return status_of(*file);
}

Result<TimerStatus> start_timer(std::string project_id, SharedState& state) {
  auto o = open(state, project_id);
  if (!o) return fail(o.error());
  auto file = load_or_default(*o->fs.backend, o->path);
  if (!file) return fail(file.error());
  // A second start keeps the first start time and writes nothing, so time already running is not
  // lost.
  if (!file->active_session_started_at) {
    file->active_session_started_at = t::now_rfc3339();
    if (auto ok = fs::write_record(*o->fs.backend, o->path, *file); !ok) return fail(ok.error());
  }
  return status_of(*file);
}

// Writes even when nothing was running, so stopping a timer that was never started creates its
// file with a zero total.
Result<TimerStatus> stop_timer(std::string project_id, SharedState& state) {
  auto o = open(state, project_id);
  if (!o) return fail(o.error());
  auto file = load_or_default(*o->fs.backend, o->path);
  if (!file) return fail(file.error());
  close_active_session(*file);
  if (auto ok = fs::write_record(*o->fs.backend, o->path, *file); !ok) return fail(ok.error());
  return status_of(*file);
}

// Does not load the old file, so it also works when that file cannot be read. The total, the
// finished sessions and any running one are all discarded.
Result<TimerStatus> reset_timer(std::string project_id, SharedState& state) {
  auto o = open(state, project_id);
  if (!o) return fail(o.error());
  const TimerFile fresh;
  if (auto ok = fs::write_record(*o->fs.backend, o->path, fresh); !ok) return fail(ok.error());
  return status_of(fresh);
}

}  // namespace purlwick_lib::commands::timer

namespace purlwick_lib::commands {

// The one name in each row is matched to project_id, the only argument the page supplies.
void register_timer(bridge::Registry& r) {
  using bridge::Mode;
  namespace tm = timer;
  r.add<&tm::get_timer>("get_timer", Mode::Sync, {"projectId"});
  r.add<&tm::start_timer>("start_timer", Mode::Sync, {"projectId"});
  r.add<&tm::stop_timer>("stop_timer", Mode::Sync, {"projectId"});
  r.add<&tm::reset_timer>("reset_timer", Mode::Sync, {"projectId"});
}

}  // namespace purlwick_lib::commands
