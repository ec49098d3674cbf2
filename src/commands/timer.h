#pragma once
// A project's work timer (timer.json): the total of closed sessions, the open session's start
// and the history of closed sessions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/backend.h"
#include "lib/bridge.h"
#include "state/state.h"

namespace purlwick_lib::commands::timer {

struct TimerSession {
  std::string id;
  std::string started_at;
  std::string ended_at;
  std::uint64_t duration_s = 0;

  static constexpr std::string_view kRecordName = "TimerSession";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("started_at", started_at);
    v.required("ended_at", ended_at);
    v.required("duration_s", duration_s);
  }
};

struct TimerFile {
  std::uint32_t version = 1;
  std::uint64_t total_seconds = 0;
  std::optional<std::string> active_session_started_at;
  std::vector<TimerSession> sessions;

  static constexpr std::string_view kRecordName = "TimerFile";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("total_seconds", total_seconds);
    v.optional("active_session_started_at", active_session_started_at);
    v.required("sessions", sessions);
  }
};

// Reply only; never stored.
struct TimerStatus {
  std::uint64_t total_seconds = 0;
  std::optional<std::string> active_session_started_at;

  static constexpr std::string_view kRecordName = "TimerStatus";
  template <class V>
  void fields(V& v) {
    v.required("total_seconds", total_seconds);
    v.optional("active_session_started_at", active_session_started_at);
  }
};

// The stored record; the default record when the file cannot be read; Json when it does not parse.
Result<TimerFile> load_or_default(const fs::FsBackend& backend, const fs::Path& path);

// Closes the open session (if any) at the current time and records it.
void close_active_session(TimerFile& file);

Result<TimerStatus> get_timer(std::string project_id, SharedState& state);
Result<TimerStatus> start_timer(std::string project_id, SharedState& state);
Result<TimerStatus> stop_timer(std::string project_id, SharedState& state);
Result<TimerStatus> reset_timer(std::string project_id, SharedState& state);

}  // namespace purlwick_lib::commands::timer
