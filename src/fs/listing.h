#pragma once
// The parallel folder listing behind the project, note and pattern lists: list a folder once,
// keep the entries that stand for records, read and parse the record files on a few worker
// threads, collect in listing order, drop what could not be read, sort newest first by a key text.
//
// Usage (list_notes):
//
//   auto notes = fs::parallel_list<NoteMeta>(
//       *backend, notes_dir, fs::entries_with_extension("json"),
//       [](std::string_view text) { return fs::parse_record<NoteMeta>(text); },
//       [](const NoteMeta& n) -> std::string_view { return n.updated_at; });
//
// The parse callable turns a record file's text into the list element (or nothing); for
// list_projects it parses a Project and maps it to a ProjectSummary. The listing never fails:
// a missing or unreadable folder gives an empty list.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/backend.h"
#include "fs/records.h"

namespace purlwick_lib::fs {

// Which folder entries stand for records, and the record file to read for each (nullopt: drop).
using RecordPathRule = std::function<std::optional<Path>(const FsEntry&)>;

// Entries that are folders by their own kind (a link to a folder is not kept); the record file
// is `file_name` inside each.
RecordPathRule folders_with_file(std::string file_name);

// Entries whose extension (the text after the last dot; a name whose only dot is its first
// character has none) is exactly `extension`, whatever their kind; the entry itself is read.
RecordPathRule entries_with_extension(std::string extension);

// Runs job(0) .. job(n-1) on the calling thread and a bounded set of worker threads that take
// entries in turn; all have ended on return. When the system refuses a worker thread, the
// threads already running (at least the calling one) take its share. An exception escaping a
// job is swallowed (that slot just stays empty for the caller).
void run_in_parallel(std::size_t n, const std::function<void(std::size_t)>& job);

// Byte-wise "a sorts before b" for newest-first lists: true when a is greater than b comparing
// bytes as unsigned values (a prefix is the smaller text).
bool newer_key_first(std::string_view a, std::string_view b);

// Parse: std::optional<Element>(std::string_view text). Key: std::string_view(const Element&).
template <class Element, class Parse, class Key>
std::vector<Element> parallel_list(const FsBackend& backend, const Path& folder,
                                   const RecordPathRule& keep, Parse parse, Key key) {
  auto entries = backend.read_dir(folder);
  if (!entries) return {};

  std::vector<Path> paths;
  for (const auto& entry : *entries) {
    if (auto p = keep(entry)) paths.push_back(std::move(*p));
  }

  std::vector<std::optional<Element>> slots(paths.size());
  run_in_parallel(paths.size(), [&](std::size_t i) {
    auto text = backend.read_to_string(paths[i]);
    if (!text) return;
    slots[i] = parse(std::string_view(*text));
  });

  std::vector<Element> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  std::stable_sort(out.begin(), out.end(), [&](const Element& a, const Element& b) {
    return newer_key_first(std::string_view(key(a)), std::string_view(key(b)));
  });
  return out;
}

namespace listing_testing {
// Makes the system's refusal to start a thread observable in tests: while set, the starter asks
// `refuse(worker index)` before each worker thread and treats true as a refusal. Empty: normal.
void set_thread_refusal(std::function<bool(std::size_t index)> refuse);
}  // namespace listing_testing

}  // namespace purlwick_lib::fs
