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
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// A list element's place in the newest-first sort: its key, whose first 16 bytes (zero-padded)
// are also held as two big-endian numbers, so that most comparisons touch no key text.
struct SortEntry {
  std::uint64_t head = 0;
  std::uint64_t next = 0;
  std::string_view key;
  std::size_t slot = kNone;  // the element's slot; kNone: no element

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static SortEntry of(std::string_view key, std::size_t slot);
  // newer_key_first on the keys.
  static bool newer_first(const SortEntry& a, const SortEntry& b) {
    if (a.head != b.head) return a.head > b.head;
    if (a.next != b.next) return a.next > b.next;
    return newer_key_first(a.key, b.key);
  }
};

// Parse: std::optional<Element>(std::string_view text). Key: std::string_view(const Element&),
// a view into the element itself.
template <class Element, class Parse, class Key>
std::vector<Element> parallel_list(const FsBackend& backend, const Path& folder,
                                   const RecordPathRule& keep, Parse parse, Key key) {
  static_assert(std::is_same_v<std::invoke_result_t<Key&, const Element&>, std::string_view>,
                "the sort keeps the key views while it runs");
  auto entries = backend.read_dir(folder);
  if (!entries) return {};

  // The record paths and the sort entries are made on the workers too: joining paths costs
  // about as much as reading a small file, and the calling thread would otherwise fetch every
  // key from another core's cache.
  std::vector<std::optional<Element>> slots(entries->size());
  std::vector<SortEntry> order(entries->size());
  run_in_parallel(entries->size(), [&](std::size_t i) {
    const auto path = keep((*entries)[i]);
    if (!path) return;
    auto text = backend.read_to_string(*path);
    if (!text) return;
    slots[i] = parse(std::string_view(*text));
    if (slots[i]) order[i] = SortEntry::of(std::string_view(key(*slots[i])), i);
  });

  // Sorted as small entries, so the elements themselves are moved once, into place.
  std::erase_if(order, [](const SortEntry& e) { return e.slot == SortEntry::kNone; });
  std::stable_sort(order.begin(), order.end(), SortEntry::newer_first);
  std::vector<Element> out;
  out.reserve(order.size());
  for (const SortEntry& e : order) out.push_back(std::move(*slots[e.slot]));
  return out;
}

namespace listing_testing {
// Makes the system's refusal to start a thread observable in tests: while set, the starter asks
// `refuse(worker index)` before each worker thread and treats true as a refusal. Empty: normal.
void set_thread_refusal(std::function<bool(std::size_t index)> refuse);
}  // namespace listing_testing

}  // namespace purlwick_lib::fs
