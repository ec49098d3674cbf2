#include "fs/listing.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace purlwick_lib::fs {

namespace {

std::mutex refusal_mutex;  // guards `refusal`
std::function<bool(std::size_t)> refusal;

bool refused_for_testing(std::size_t index) {
  std::lock_guard lock(refusal_mutex);
  return refusal && refusal(index);
}

void run_guarded(const std::function<void(std::size_t)>& job, std::size_t index) {
  // A failing reader only loses its own entry; nothing escapes the thread.
  try {
    job(index);
  } catch (...) {
  }
}

}  // namespace

RecordPathRule folders_with_file(std::string file_name) {
  return [file_name = std::move(file_name)](const FsEntry& e) -> std::optional<Path> {
    if (!e.is_dir) return std::nullopt;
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

void run_in_parallel(std::size_t n, const std::function<void(std::size_t)>& job) {
  if (n == 0) return;
  // A few workers pull entries in turn: one thread per entry spent most of a large listing
  // starting and tearing down threads.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) run_guarded(job, i);
  };
  const std::size_t hardware = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t helpers = std::min<std::size_t>(n, std::min<std::size_t>(hardware, 16)) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t w = 0; w < helpers; ++w) {
    if (refused_for_testing(w)) continue;
    try {
      threads.emplace_back(worker);
    } catch (const std::exception&) {
      // The system would not give us another thread: the calling thread takes its share.
      break;
    }
  }
  worker();
  for (auto& t : threads) t.join();
}

bool newer_key_first(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which compares as unsigned char.
  return a.compare(b) > 0;
}

SortEntry SortEntry::of(std::string_view key, std::size_t slot) {
  // Where the padded heads differ, the first difference is a real byte of the longer key
  // against either the shorter key's byte or its end, so they order as the whole keys do.
  auto word = [key](std::size_t from) {
    std::uint64_t w = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
      w = (w << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return w;
  };
  return SortEntry{word(0), word(8), key, slot};
}

namespace listing_testing {
void set_thread_refusal(std::function<bool(std::size_t)> refuse) {
  std::lock_guard lock(refusal_mutex);
  refusal = std::move(refuse);
}
}  // namespace listing_testing

}  // namespace purlwick_lib::fs
