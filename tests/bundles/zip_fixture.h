/*
 * Builds ZIP archives byte by byte in memory from RawEntry descriptions, writing names, methods,
 * flags, CRCs and sizes as given without checking them against the data. entry() fills a
 * consistent description whose single fields a test may then spoil, and build_zip() turns a list
 * of them into local headers with data, the central directory and the end record. raw_deflate()
 * supplies compressed bytes to store, and run_capture() lets a test compare an outside program's
 * output.
 */
#pragma once
// Hand-built archives for reader tests: entries with any name bytes, method, flags, declared
// size and CRC, which no well-behaved writer would produce.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bundle_fixture {

using Bytes = std::vector<std::uint8_t>;

struct RawEntry {
  std::string name;
  std::uint16_t method = 0;
  std::string data;  // as stored (compressed for methods other than 0)
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // declared uncompressed size
  std::uint16_t flags = 0;
};

inline std::uint32_t crc_of(std::string_view s) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A correct entry for `content` with the given stored bytes and method.
inline RawEntry entry(std::string name, std::string_view content, std::uint16_t method = 0,
                      std::string stored = {}) {
  RawEntry e;
  e.name = std::move(name);
  e.method = method;
  // For method 0 `stored` is ignored and the content itself is kept. For other methods the caller
  // must pass the compressed bytes, since leaving them out gives empty data under a CRC and size
  // that still describe the content.
  e.data = method == 0 ? std::string(content) : std::move(stored);
  e.crc = crc_of(content);
  e.size = content.size();
  return e;
}

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, each half low byte first, gives little-endian order: 0x04034b50 comes out as 50
// 4b 03 04, which is "PK\3\4".
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

inline Bytes build_zip(const std::vector<RawEntry>& entries) {
  Bytes out, cd;
  for (const RawEntry& e : entries) {
    // Taken before the local header is written, because the central directory entry must point at
    // the header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);       // time
    put16(out, 0x21);    // 1980-01-01
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, static_cast<std::uint32_t>(e.size));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    append(out, e.name);
    append(out, e.data);

    put32(cd, 0x02014b50);
    // The high byte 3 names Unix as the host, so readers take the upper half of the external
    // attributes below as a file mode.
    put16(cd, 0x0314);
    put16(cd, 20);
    put16(cd, e.flags);
    put16(cd, e.method);
    put16(cd, 0);
    put16(cd, 0x21);
    put32(cd, e.crc);
    put32(cd, static_cast<std::uint32_t>(e.data.size()));
    put32(cd, static_cast<std::uint32_t>(e.size));
    put16(cd, static_cast<std::uint32_t>(e.name.size()));
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0100644u << 16);
    put32(cd, offset);
    append(cd, e.name);
  }
  // Must be read before the directory is appended, or it would point past it.
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), cd.begin(), cd.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(cd.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Raw deflate (no zlib header), as ZIP stores it.
inline std::string raw_deflate(std::string_view in, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single Z_FINISH call below can write the
  // whole stream; total_out then trims the rest.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Runs a shell command and returns its standard output.
inline std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace bundle_fixture
