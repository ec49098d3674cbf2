#pragma once
// The parallel folder listing behind the project, note and pattern lists: list a folder once,
// keep the entries that stand for records, read, parse and encode the record files on a few
// worker threads, drop what could not be read, sort newest first by a key text, and answer the
// list as one compact JSON array.
//
// Usage (list_notes):
//
//   return fs::parallel_list<NoteMeta>(
//       *backend, notes_dir, fs::entries_with_extension("json"),
//       [](std::string_view text) { return fs::parse_record<NoteMeta>(text); },
//       [](const NoteMeta& n) -> std::string_view { return n.updated_at; });
//
// The parse callable turns a record file's text into the list element (or nothing); for
// list_projects it parses a Project and maps it to a ProjectSummary. The answer is the text
// json::write_compact gives for the sorted list of elements. The listing never fails: a missing
// or unreadable folder gives an empty list.

#include <algorithm>
#include <array>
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
#include "json/record.h"

namespace purlwick_lib::fs {

// Which folder entries stand for records, and the record file to read for each (nullopt: drop).
using RecordPathRule = std::function<std::optional<Path>(const FsEntry&)>;

// Entries that are folders by their own kind (a link to a folder is not kept) and not set aside
// for removal; the record file is `file_name` inside each.
RecordPathRule folders_with_file(std::string file_name);

// Entries whose extension (the text after the last dot; a name whose only dot is its first
// character has none) is exactly `extension`, whatever their kind; the entry itself is read.
RecordPathRule entries_with_extension(std::string extension);

// How many threads, the calling one included, run_in_parallel uses at most for n jobs.
std::size_t worker_count(std::size_t n);

// Runs job(0, w) .. job(n-1, w) on the calling thread and a bounded set of worker threads that
// take entries in turn; w (below worker_count(n)) names the thread running the job, and no two
// threads share one. All have ended on return. When the system refuses a worker thread, the
// threads already running (at least the calling one) take its share. An exception escaping a
// job is swallowed (that slot just stays empty for the caller).
void run_in_parallel(std::size_t n,
                     const std::function<void(std::size_t entry, std::size_t worker)>& job);

// Byte-wise "a sorts before b" for newest-first lists: true when a is greater than b comparing
// bytes as unsigned values (a prefix is the smaller text).
bool newer_key_first(std::string_view a, std::string_view b);

// A list element's place in the newest-first sort: its key, whose first 32 bytes (zero-padded)
// are also held as four big-endian numbers, so that most comparisons touch no key text.
struct SortEntry {
  static constexpr std::size_t kWords = 4;
  static constexpr std::size_t kHeldBytes = kWords * 8;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::array<std::uint64_t, kWords> words{};
  std::string_view key;
  std::size_t slot = kNone;  // the element's slot; kNone: no element

  static SortEntry of(std::string_view key, std::size_t slot);
  // newer_key_first on the keys.
  static bool newer_first(const SortEntry& a, const SortEntry& b) {
    for (std::size_t i = 0; i < kWords; ++i) {
      if (a.words[i] != b.words[i]) return a.words[i] > b.words[i];
    }
    // Equal padded words: keys that both fit differ only by trailing zero bytes, and a prefix
    // is the smaller text.
    if (a.key.size() <= kHeldBytes && b.key.size() <= kHeldBytes) {
      return a.key.size() > b.key.size();
    }
    return newer_key_first(a.key, b.key);
  }
};

// One worker's output: the elements it made, each as its key followed by its compact JSON. On a
// cache line of its own, as each worker changes its own at every element.
struct alignas(64) WorkerText {
  std::string text;
};

// Where a made element lies: in which worker's text, and the sizes of its key and its JSON.
struct MadeElement {
  std::size_t worker = 0;
  std::size_t at = 0;
  std::size_t key_size = 0;
  std::size_t json_size = 0;
};

// The answer from what the workers made: `order` has an entry per slot (kNone where nothing was
// made) whose key view is not yet set; sorted newest first, the elements' JSON texts are joined
// into one array.
json::RawJson join_newest_first(std::vector<SortEntry> order, const std::vector<MadeElement>& made,
                                const std::vector<WorkerText>& texts);

// Parse: std::optional<Element>(std::string_view text). Key: std::string_view(const Element&),
// a view into the element itself.
template <class Element, class Parse, class Key>
json::RawJson parallel_list(const FsBackend& backend, const Path& folder,
                            const RecordPathRule& keep, Parse parse, Key key) {
  static_assert(std::is_same_v<std::invoke_result_t<Key&, const Element&>, std::string_view>,
                "the key is copied from a view into the element");
  auto entries = backend.read_dir(folder);
  if (!entries) return json::RawJson{"[]"};

  // Each element is parsed, encoded and freed on the worker that read it: the calling thread
  // only sorts small entries and copies finished texts, and frees a few large blocks instead of
  // every element's own.
  const std::size_t n = entries->size();
  std::vector<WorkerText> texts(worker_count(n));
  std::vector<MadeElement> made(n);
  std::vector<SortEntry> order(n);
  run_in_parallel(n, [&](std::size_t i, std::size_t worker) {
    const auto path = keep((*entries)[i]);
    if (!path) return;
    auto text = backend.read_to_string(*path);
    if (!text) return;
    const std::optional<Element> element = parse(std::string_view(*text));
    if (!element) return;
    const std::string_view k = key(*element);
    std::string& out = texts[worker].text;
    const std::size_t at = out.size();
    out.append(k);
    json::append_compact(out, *element);
    made[i] = MadeElement{worker, at, k.size(), out.size() - at - k.size()};
    // The element goes with this call; the view is set again once the texts stop growing.
    order[i] = SortEntry::of(k, i);
    order[i].key = {};
  });
  return join_newest_first(std::move(order), made, texts);
}

namespace listing_testing {
// Makes the system's refusal to start a thread observable in tests: while set, the starter asks
// `refuse(worker index)` before each worker thread and treats true as a refusal. Empty: normal.
void set_thread_refusal(std::function<bool(std::size_t index)> refuse);
}  // namespace listing_testing

}  // namespace purlwick_lib::fs
