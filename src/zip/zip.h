#pragma once
// The archive layer: an in-memory ZIP writer with per-entry method, time and attributes, and a
// reader over bytes in memory or over a file that streams each entry's content in chunks.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "util/time.h"

struct zip_source;
struct zip_error;

namespace purlwick_lib::zip {

using Bytes = std::vector<std::uint8_t>;

// Compression methods by their number in the ZIP format.
enum class Method : std::uint16_t {
  Stored = 0,
  Deflate = 8,
  Deflate64 = 9,
  Bzip2 = 12,
  Lzma = 14,
  Zstd = 93,
  Xz = 95,
};

// MS-DOS time and date fields (two-second resolution).
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  bool operator==(const DosTime&) const = default;
};

// From UTC (not local time); 1980-01-01 00:00:00 when the instant lies outside 1980..2107.
DosTime dos_time_from_utc(util::time::TimePoint t);

// Unix regular file, rw-r--r--.
inline constexpr std::uint32_t kUnixFileMode = 0100644;

class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Begins a new entry (the previous one is closed). A name already in the archive fails with
  // Zip "invalid Zip archive: Duplicate filename". Deflate uses level 6.
  Result<void> begin_entry(const std::string& name, Method method, DosTime time);
  // Appends to the current entry. Past 4 GiB - 1 bytes it fails with
  // Io "Large file option has not been set" (no ZIP64).
  Result<void> write(std::string_view data);
  // Finishes the archive and hands over its bytes; the writer is spent afterwards.
  Result<Bytes> finish();

  // Tests lower the per-entry limit to reach the large-file failure without 4 GiB of data.
  void set_entry_limit_for_testing(std::uint64_t limit) { entry_limit_ = limit; }

 private:
  struct Pending {
    std::string name;
    Method method;
    DosTime time;
    std::string data;
  };
  Result<void> commit_pending();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::optional<Pending> pending_;
  std::deque<std::string> kept_;  // entry contents stay alive until the archive is written
  std::vector<std::string> names_;
  std::uint64_t entry_limit_ = 0xFFFFFFFFull;
  bool finished_ = false;
};

struct EntryInfo {
  std::string name;  // the name's raw bytes (a NUL inside is kept, so callers can refuse it)
  std::uint16_t method = 0;
  std::uint64_t size = 0;             // declared uncompressed size
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  bool encrypted = false;
};

// Receives an entry's content chunk by chunk.
using Sink = std::function<Result<void>(std::string_view chunk)>;

class Reader {
 public:
  // Opens the bytes (which must outlive the reader) as an archive; Zip with the reader's text.
  static Result<Reader> open(std::span<const std::uint8_t> bytes);
  // Opens the archive in the file at `path`, which stays open while the reader lives and is read
  // a piece at a time as entries stream, so memory does not grow with the archive. The file's
  // own failures are Io, as reading it whole would give.
  static Result<Reader> open_file(const std::filesystem::path& path);

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  std::size_t size() const { return entries_.size(); }
  const EntryInfo& entry(std::size_t index) const { return entries_.at(index); }
  std::optional<std::size_t> find(std::string_view name) const;

  // Checks that the entry can be read at all (not encrypted, known method, raw data present);
  // Zip otherwise.
  Result<void> open_entry(std::size_t index) const;

  // Streams the entry's content to `sink`. Content that is corrupt (bad compressed data, wrong
  // CRC-32, shorter than declared) fails with Io; content that grows past its declared size
  // fails with Zip as soon as it does; the sink's own failures come back unchanged.
  Result<void> stream(std::size_t index, const Sink& sink) const;

  // The whole content (bounded by the declared size).
  Result<std::string> read_all(std::size_t index) const;

 private:
  struct Impl;
  explicit Reader(std::unique_ptr<Impl> impl, std::vector<EntryInfo> entries);
  static Result<Reader> open_source(std::unique_ptr<Impl> impl, zip_source* src, zip_error& err);

  std::unique_ptr<Impl> impl_;
  std::vector<EntryInfo> entries_;
};

}  // namespace purlwick_lib::zip
