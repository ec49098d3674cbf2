#include "fs/listing.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "fs/workspace.h"

namespace purlwick_lib::fs {

namespace {

std::mutex refusal_mutex;  // guards `refusal`
std::function<bool(std::size_t)> refusal;

bool refused_for_testing(std::size_t index) {
  std::lock_guard lock(refusal_mutex);
  return refusal && refusal(index);
}

void run_guarded(const std::function<void(std::size_t, std::size_t)>& job, std::size_t index,
                 std::size_t worker) {
  // A failing reader only loses its own entry; nothing escapes the thread.
  try {
    job(index, worker);
  } catch (...) {
  }
}

}  // namespace

RecordPathRule folders_with_file(std::string file_name) {
  return [file_name = std::move(file_name)](const FsEntry& e) -> std::optional<Path> {
    if (!workspace::may_hold_record(e)) return std::nullopt;
    return e.path / file_name;
  };
}

RecordPathRule entries_with_extension(std::string extension) {
  return [extension = std::move(extension)](const FsEntry& e) -> std::optional<Path> {
    const std::string& name = e.name;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    if (std::string_view(name).substr(dot + 1) != extension) return std::nullopt;
    return e.path;
  };
}

std::size_t worker_count(std::size_t n) {
  const std::size_t hardware = std::max(2u, std::thread::hardware_concurrency());
  return std::min<std::size_t>(n, std::min<std::size_t>(hardware, 16));
}

void run_in_parallel(std::size_t n,
                     const std::function<void(std::size_t entry, std::size_t worker)>& job) {
  if (n == 0) return;
  // A few workers pull entries in turn: one thread per entry spent most of a large listing
  // starting and tearing down threads.
  std::atomic<std::size_t> next{0};
  auto worker = [&](std::size_t w) {
    for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) run_guarded(job, i, w);
  };
  const std::size_t helpers = worker_count(n) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t w = 0; w < helpers; ++w) {
    if (refused_for_testing(w)) continue;
    try {
      threads.emplace_back(worker, w);
    } catch (const std::exception&) {
      // The system would not give us another thread: the calling thread takes its share.
      break;
    }
  }
  worker(helpers);
  for (auto& t : threads) t.join();
}

bool newer_key_first(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which compares as unsigned char.
  return a.compare(b) > 0;
}

SortEntry SortEntry::of(std::string_view key, std::size_t slot) {
  // Where the padded words differ, the first difference is a real byte of the longer key
  // against either the shorter key's byte or its end, so they order as the whole keys do.
  SortEntry e;
  for (std::size_t w = 0; w < kWords; ++w) {
    std::uint64_t word = 0;
    for (std::size_t i = w * 8; i < w * 8 + 8; ++i) {
      word = (word << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    e.words[w] = word;
  }
  e.key = key;
  e.slot = slot;
  return e;
}

json::RawJson join_newest_first(std::vector<SortEntry> order, const std::vector<MadeElement>& made,
                                const std::vector<WorkerText>& texts) {
  std::erase_if(order, [](const SortEntry& e) { return e.slot == SortEntry::kNone; });
  std::size_t size = 2 + order.size();
  for (SortEntry& e : order) {
    const MadeElement& m = made[e.slot];
    e.key = std::string_view(texts[m.worker].text).substr(m.at, m.key_size);
    size += m.json_size;
  }
  std::stable_sort(order.begin(), order.end(), SortEntry::newer_first);

  json::RawJson out;
  out.text.reserve(size);
  out.text.push_back('[');
  auto json_of = [&](const SortEntry& e) {
    const MadeElement& m = made[e.slot];
    return std::string_view(texts[m.worker].text).substr(m.at + m.key_size, m.json_size);
  };
  // The texts lie in other cores' caches in no useful order: asking for a few elements ahead
  // keeps several fetches in flight instead of waiting for each.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) {
      const std::string_view ahead = json_of(order[k + kAhead]);
      for (std::size_t at = 0; at < ahead.size(); at += 64) __builtin_prefetch(ahead.data() + at);
    }
    if (k > 0) out.text.push_back(',');
    out.text.append(json_of(order[k]));
  }
  out.text.push_back(']');
  return out;
}

namespace listing_testing {
void set_thread_refusal(std::function<bool(std::size_t)> refuse) {
  std::lock_guard lock(refusal_mutex);
  refusal = std::move(refuse);
}
}  // namespace listing_testing

}  // namespace purlwick_lib::fs
