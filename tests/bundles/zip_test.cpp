// The archive layer on its own: writer settings checked by an independent reader, every
// decoding method, and archives built to hurt.

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zip.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "bundles/zip_fixture.h"
#include "support/harness.h"
#include "zip/inflate64.h"
#include "zip/libzip_text.h"
#include "zip/zip.h"

namespace {

using namespace bundle_fixture;
using purlwick_lib::PwkError;
namespace pz = purlwick_lib::zip;
namespace ut = purlwick_lib::util::time;

// The text must be a valid RFC 3339 time, because the parse result is dereferenced without a
// check.
ut::TimePoint at(std::string_view rfc3339) { return *ut::parse_rfc3339(rfc3339); }

// Repeatable filler: the same size and seed give the same text, because the generator relies only
// on unsigned wrap-around. The rows vary enough that compressed forms stay sizeable, and the final
// resize cuts the last row so that the length is exactly n.
std::string text_of(std::size_t n, unsigned seed) {
  std::string s;
  unsigned x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "row " + std::to_string((x >> 8) % 1000) + " k" + std::to_string((x >> 4) % 7) + ", ";
  }
  s.resize(n);
  return s;
}

// Binary mode writes the bytes unchanged. The stream is a temporary that closes at the end of the
// statement, so the file is complete before a command is started on it.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

void save(const std::filesystem::path& p, const pz::Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                           static_cast<std::streamsize>(b.size()));
}

// DOS times count seconds in steps of two, so 10:20:31 packs as 15 and would read back as
// 10:20:30. The year has 7 bits counted from 1980, which makes 2107 (127) the last one that fits.
// Times outside 1980 to 2107 become midnight on 1980-01-01, whose date is (0 << 9) | (1 << 5) | 1
// = 0x21.
TEST(DosTime, FromUtcAndOutOfRange) {
  struct Case {
    const char* when;
    std::uint16_t time, date;
  } cases[] = {
      {"1980-01-01T00:00:00+00:00", 0, 0x21},
      {"2024-05-01T10:20:31+00:00", (10 << 11) | (20 << 5) | 15, ((2024 - 1980) << 9) | (5 << 5) | 1},
      // the zone offset is undone first: this is 23:59:58 UTC on the 31st
      {"2025-01-01T01:59:58+02:00", (23 << 11) | (59 << 5) | 29, ((2024 - 1980) << 9) | (12 << 5) | 31},
      {"2107-12-31T23:59:59+00:00", (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
      {"1979-12-31T23:59:59+00:00", 0, 0x21},
      {"2108-01-01T00:00:00+00:00", 0, 0x21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(pz::dos_time_from_utc(at(c.when)), (pz::DosTime{c.time, c.date}));
  }
}

// Python's zipfile describes each entry: name, method, time, mode, host, ZIP64 extra, content ok.
constexpr const char* kDescribe = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
for i in z.infolist():
    zip64 = any(i.extra[k:k+2] == b'\x01\x00' for k in range(0, len(i.extra), 2))
    print(i.filename, i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time,
          oct(i.external_attr >> 16), i.create_system, zip64, len(z.read(i)), sep='|')
print('bad', bad)
)PY";

TEST(ZipWriter, EntriesCarryMethodTimeModeAndHost) {
  purlwick_test::TempDir dir;
  const std::string big = text_of(200000, 7);
  pz::Writer w;
  const auto t1 = pz::dos_time_from_utc(at("2024-05-01T10:20:31+00:00"));
  const auto t2 = pz::dos_time_from_utc(at("2031-11-30T23:00:02+00:00"));
  ASSERT_TRUE(w.begin_entry("project.json", pz::Method::Deflate, t1));
  // Writing the content in two pieces shows that write() adds to the entry begun last instead of
  // starting over; the outside reader below must see 200000 bytes.
  ASSERT_TRUE(w.write(big.substr(0, 1000)));
  ASSERT_TRUE(w.write(big.substr(1000)));
  // Nothing is written to this entry, so beginning the next one has to close it as a valid Deflate
  // entry of length 0.
  ASSERT_TRUE(w.begin_entry("notes/é ü.md", pz::Method::Deflate, t2));
  ASSERT_TRUE(w.begin_entry("patterns/p1/chart.pdf", pz::Method::Stored, t1));
  ASSERT_TRUE(w.write("%PDF-1.4 bytes"));
  auto bytes = w.finish();
  ASSERT_TRUE(bytes) << bytes.error().display();
  save(dir / "a.zip", *bytes);

  write_file(dir / "describe.py", kDescribe);
  // Standard error is joined to the output, so a Python traceback appears in the failure message
  // instead of an unexplained empty string.
  const std::string out = run_capture("python3 " + (dir / "describe.py").string() + " " +
                                      (dir / "a.zip").string() + " 2>&1");
  // The 31 seconds given for t1 read back as 30 because of the two-second steps, while the even 02
  // of t2 survives. Host 3 is Unix, without which the mode column would carry no meaning.
  EXPECT_EQ(out,
            "project.json|8|2024-05-01 10:20:30|0o100644|3|False|200000\n"
            "notes/é ü.md|8|2031-11-30 23:00:02|0o100644|3|False|0\n"
            "patterns/p1/chart.pdf|0|2024-05-01 10:20:30|0o100644|3|False|14\n"
            "bad None\n");
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the phrase.
  EXPECT_EQ(run_capture("unzip -tq " + (dir / "a.zip").string()).rfind("No errors detected", 0), 0u);
  // no ZIP64 end records anywhere
  const std::string raw(bytes->begin(), bytes->end());
  EXPECT_EQ(raw.find("PK\x06\x06"), std::string::npos);
  EXPECT_EQ(raw.find("PK\x06\x07"), std::string::npos);
  // our reader agrees on names and content
  auto r = pz::Reader::open(*bytes);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(r->entry(1).name, "notes/é ü.md");
  EXPECT_EQ(*r->read_all(0), big);
  EXPECT_EQ(*r->read_all(1), "");
  EXPECT_EQ(*r->read_all(2), "%PDF-1.4 bytes");
}

TEST(ZipWriter, Failures) {
  const pz::DosTime t{};
  {
    pz::Writer w;
    ASSERT_TRUE(w.begin_entry("a/b.json", pz::Method::Deflate, t));
    // The entry in between shows that a repeated name is found among all names so far, not just
    // compared with the previous one. The repeat also uses another method, so the name alone
    // decides.
    ASSERT_TRUE(w.begin_entry("a/c.json", pz::Method::Deflate, t));
    auto dup = w.begin_entry("a/b.json", pz::Method::Stored, t);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().display(), "ZIP error: invalid Zip archive: Duplicate filename");
  }
  {
    pz::Writer w;
    // Lowers the size limit so that the refusal can be reached with a few bytes. Ten bytes fill
    // the entry exactly and are accepted; the eleventh fails.
    w.set_entry_limit_for_testing(10);
    ASSERT_TRUE(w.begin_entry("big", pz::Method::Stored, t));
    ASSERT_TRUE(w.write("0123456789"));
    auto over = w.write("x");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "IO error: Large file option has not been set");
  }
}

TEST(ZipWriter, ArchiveWithoutEntriesIsAValidEmptyZip) {
  purlwick_test::TempDir dir;
  pz::Writer w;
  auto bytes = w.finish();
  ASSERT_TRUE(bytes);
  // Only the end of central directory record: its signature, then zeros for the disk numbers,
  // entry counts, directory size, directory offset and comment length.
  const pz::Bytes expected{'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(*bytes, expected);
  save(dir / "e.zip", *bytes);
  EXPECT_EQ(run_capture("python3 -c 'import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))' " +
                        (dir / "e.zip").string()),
            "0\n");
  auto r = pz::Reader::open(*bytes);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->size(), 0u);
}

// Takes a copy because the bzip2 call wants a non-const source pointer. The buffer follows the
// library's rule of input size plus 1% plus 600 bytes; `len` goes in as the capacity and comes
// back as the number of bytes written.
std::string bzip2_of(std::string in) {
  std::string out(in.size() + in.size() / 100 + 600, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &len, in.data(), static_cast<unsigned>(in.size()), 9, 0, 0);
  out.resize(len);
  return out;
}

// The bound covers incompressible input, so one call is enough. `pos` must start at 0, since the
// encoder writes from there and moves it to the end of its output.
std::string xz_of(std::string_view in) {
  std::string out(lzma_stream_buffer_bound(in.size()), '\0');
  std::size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()),
                          in.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

std::string zstd_of(std::string_view in) {
  std::string out(ZSTD_compressBound(in.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
  return out;
}

// ZIP's LZMA layout: version 2 bytes, properties length 2 bytes, properties, raw LZMA1 data.
std::string zip_lzma_of(std::string_view in) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  // The filter list has no length, so the LZMA_VLI_UNKNOWN entry must stay last to mark its end.
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint32_t props_size = 0;
  lzma_properties_size(&props_size, &filters[0]);
  std::string props(props_size, '\0');
  lzma_properties_encode(&filters[0], reinterpret_cast<std::uint8_t*>(props.data()));
  std::string out(in.size() + in.size() / 2 + 1024, '\0');
  std::size_t pos = 0;
  // The raw encoder writes no header of its own, so a decoder can learn the dictionary size and
  // the other settings only from the properties placed in front of the data.
  lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                         reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  // The length 4 is given because the literal ends in a NUL that would otherwise be lost. The last
  // two of these bytes are the little-endian properties size, 5, which must match what the encoder
  // put into `props`.
  return std::string("\x10\x02\x05\x00", 4) + props + out;
}

// A fixed-Huffman block that only Deflate64 can hold: a match 40000 bytes back (distance code
// 30) with a length of 1000 (length code 285 with 16 extra bits).
struct BitWriter {
  std::string out;
  // Bits waiting for a full byte, filled from the least significant end; `n` says how many there
  // are and stays between 0 and 7 from one call to the next.
  std::uint32_t acc = 0;
  int n = 0;
  // Appends the low `count` bits of v, least significant first, which is how Deflate stores plain
  // numbers such as block headers and extra bits. Huffman codes go through code() instead.
  void bits(std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        out.push_back(static_cast<char>(acc));
        acc = 0;
        n = 0;
      }
    }
  }
  void code(std::uint32_t c, int len) {  // Huffman codes go most significant bit first
    for (int i = len - 1; i >= 0; --i) bits((c >> i) & 1u, 1);
  }
  // The fixed Huffman table of Deflate for literals and lengths. Symbol 256 becomes seven zero
  // bits, and 285 becomes 0xC0 + 5 = 0xC5 in eight bits.
  void literal(unsigned v) {
    if (v < 144) code(0x30 + v, 8);
    else if (v < 256) code(0x190 + (v - 144), 9);
    else if (v < 280) code(v - 256, 7);
    else code(0xC0 + (v - 280), 8);
  }
  // A partly filled last byte is sent with its upper bits zero. `acc` is not cleared, so this is
  // to be called once, at the very end.
  std::string finish() {
    if (n) out.push_back(static_cast<char>(acc));
    return out;
  }
};

// Returns the compressed stream first and the text it must decode to second.
std::pair<std::string, std::string> deflate64_window_case() {
  std::string plain;
  BitWriter w;
  w.bits(1, 1);  // last block
  w.bits(1, 2);  // fixed codes
  for (unsigned i = 0; i < 40000; ++i) {
    // The i / 251 term shifts the pattern as it goes on, so that a copy from a wrong distance
    // would give different bytes.
    const auto c = static_cast<unsigned char>((i * 7 + i / 251) % 256);
    plain.push_back(static_cast<char>(c));
    w.literal(c);
  }
  // In Deflate64, length code 285 has base 3 and 16 extra bits, so 997 stands for a length of
  // 1000. In plain Deflate the same code means 258 with no extra bits.
  w.literal(285);
  w.bits(1000 - 3, 16);
  w.code(30, 5);
  // Distance code 30 has base 32769 and 14 extra bits, so 7231 stands for 40000. Plain Deflate
  // cannot reach further back than 32768.
  w.bits(40000 - 32769, 14);
  // Exactly 40000 bytes have been produced by now, so a match 40000 back starts at the first byte
  // and repeats the first 1000.
  plain += plain.substr(0, 1000);
  w.literal(256);
  return {w.finish(), plain};
}

// The same archive opened over its bytes and over a file holding them: the reader must answer
// alike either way, and a file is read in pieces, so entries past one piece cross piece ends.
struct Opened {
  const char* how;
  purlwick_lib::Result<pz::Reader> reader;
};

// The reader made from bytes works on `zip` in place, so the caller must keep that vector alive
// and unchanged while using the result. The static counter gives each call its own file name, so a
// later call in the same folder does not overwrite a file that an earlier reader still has open.
std::vector<Opened> open_both(const Bytes& zip, const purlwick_test::TempDir& dir) {
  static int n = 0;
  const auto file = dir / ("archive-" + std::to_string(n++) + ".zip");
  save(file, zip);
  std::vector<Opened> out;
  out.push_back({"bytes", pz::Reader::open(zip)});
  out.push_back({"file", pz::Reader::open_file(file)});
  return out;
}

TEST(ZipReader, DecodesEveryAcceptedMethod) {
  purlwick_test::TempDir dir;
  const std::string text = text_of(300000, 3);
  const std::string large = text_of(5u << 20, 5);
  const auto [d64_stream, d64_plain] = deflate64_window_case();
  std::vector<RawEntry> entries{
      entry("stored.txt", text, 0),
      entry("deflate.txt", text, 8, raw_deflate(text)),
      entry("empty-deflate.txt", "", 8, raw_deflate("")),
      // plain Deflate without length-258 matches is valid Deflate64
      entry("deflate64-plain.txt", text, 9, raw_deflate(text)),
      entry("deflate64-window.bin", d64_plain, 9, d64_stream),
      entry("bzip2.txt", text, 12, bzip2_of(text)),
      entry("lzma.txt", text, 14, zip_lzma_of(text)),
      entry("zstd.txt", text, 93, zstd_of(text)),
      entry("xz.txt", text, 95, xz_of(text)),
      entry("stored-large.txt", large, 0),
      entry("deflate-large.txt", large, 8, raw_deflate(large)),
  };
  const Bytes zip = build_zip(entries);
  for (auto& [how, r] : open_both(zip, dir)) {
  SCOPED_TRACE(how);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(r->find(entries[i].name), i);
    std::size_t chunks = 0, largest = 0;
    std::string got;
    auto s = r->stream(i, [&](std::string_view c) -> purlwick_lib::Result<void> {
      ++chunks;
      largest = std::max(largest, c.size());
      got.append(c);
      return {};
    });
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(got.size(), entries[i].size);
    // These indexes follow the order of `entries`, so adding or moving an entry means changing
    // them too: 4 is the window case, 2 the empty one, and 9 and up use the large text. Comparing
    // inside EXPECT_TRUE keeps megabytes of text out of a failure message.
    EXPECT_TRUE(got == (i == 4 ? d64_plain : i == 2 ? std::string() : i >= 9 ? large : text));
    // The limit is 2 MiB and the large text is 5 MiB, so handing over a large entry in one piece
    // would fail here.
    EXPECT_LE(largest, 1u << 21);  // streamed, never handed over whole
  }
  }
}

TEST(ZipReader, ArchivesFromPythonZipfile) {
  purlwick_test::TempDir dir;
  write_file(dir / "mk.py", R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, m in [('s', zipfile.ZIP_STORED), ('d', zipfile.ZIP_DEFLATED),
                    ('b', zipfile.ZIP_BZIP2), ('l', zipfile.ZIP_LZMA)]:
        z.writestr(name, ('knit %s purl ' % name) * 5000, compress_type=m)
)PY");
  // The script's output is dropped; if it fails, the archive is missing or incomplete and opening
  // it below reports that.
  run_capture("python3 " + (dir / "mk.py").string() + " " + (dir / "p.zip").string());
  std::ifstream f(dir / "p.zip", std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const Bytes zip((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto r = pz::Reader::open(zip);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    std::string expected;
    for (int k = 0; k < 5000; ++k) expected += "knit " + r->entry(i).name + " purl ";
    auto got = r->read_all(i);
    ASSERT_TRUE(got) << r->entry(i).name << ": " << got.error().display();
    EXPECT_TRUE(*got == expected) << r->entry(i).name;
  }
}

TEST(ZipReader, HostileEntries) {
  const std::string text = text_of(5000, 11);
  const std::string bomb(4u << 20, 'a');  // 4 MiB of 'a' declared as 100 bytes
  RawEntry bomb_entry = entry("bomb", bomb, 8, raw_deflate(bomb, 9));
  // The CRC still belongs to the full 4 MiB, but the size check has to act first: no more than 100
  // bytes may reach the sink.
  bomb_entry.size = 100;
  RawEntry bad_crc = entry("crc", text);
  bad_crc.crc ^= 1;
  RawEntry short_one = entry("short", text, 8, raw_deflate(text));
  short_one.size = text.size() + 10;
  RawEntry encrypted = entry("enc", text);
  // Bit 0 of the flags marks an entry as encrypted; the data itself stays plain.
  encrypted.flags = 1;
  // The first three bits of 0xff announce a last block of the reserved type 3, which no Deflate
  // decoder accepts.
  RawEntry garbage = entry("garbage", text, 8, "\xff\xff\xff\xff not deflate");
  RawEntry ppmd = entry("ppmd", text, 98, "xx");

  struct Case {
    RawEntry e;
    bool opens;
    std::string error;
    // The most bytes the sink may have received by the time the error comes. Faults such as a
    // wrong CRC show only at the end, so there the whole text may already have been delivered.
    std::size_t max_delivered;
  } cases[] = {
      {bomb_entry, true, "ZIP error: entry is larger than its declared size", 100},
      {bad_crc, true, "IO error: CRC error", text.size()},
      {short_one, true, "IO error: Zip archive inconsistent", text.size()},
      {encrypted, false, "ZIP error: Encryption method not supported", 0},
      {garbage, true, "IO error: Compressed data invalid", text.size()},
      {ppmd, false, "ZIP error: Compression method not supported", 0},
  };
  purlwick_test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.name);
    const Bytes zip = build_zip({c.e});  // the bytes reader reads it in place
    for (auto& [how, r] : open_both(zip, dir)) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(r) << r.error().display();
    auto o = r->open_entry(0);
    // An unsupported method or encryption is refused when the entry is opened, while faults in the
    // data appear only on reading. stream() below has to report the error in both situations.
    EXPECT_EQ(o.has_value(), c.opens);
    std::size_t delivered = 0;
    auto s = r->stream(0, [&](std::string_view chunk) -> purlwick_lib::Result<void> {
      delivered += chunk.size();
      return {};
    });
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), c.error);
    EXPECT_LE(delivered, c.max_delivered);
    }
  }
}

TEST(ZipReader, RawNamesAndBrokenArchives) {
  // The length is passed because a string built from the bare literal would stop at the NUL and
  // keep only "evil".
  const std::string nul_name("evil\0/../x", 10);
  const Bytes zip = build_zip({entry(nul_name, "1"), entry("a\\b", "2"), entry("ok", "3")});
  purlwick_test::TempDir dir;
  for (auto& [how, r] : open_both(zip, dir)) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->entry(0).name, nul_name);  // the NUL survives for the caller to refuse
    EXPECT_EQ(r->entry(1).name, "a\\b");
    EXPECT_EQ(r->find("ok"), 2u);
    // A lookup that compared C strings would cut the stored name at its NUL and wrongly match
    // here.
    EXPECT_EQ(r->find("evil"), std::nullopt);
  }

  // The truncated case drops 30 bytes: the 22-byte end record and the last 8 bytes of the
  // directory before it.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated", Bytes(zip.begin(), zip.begin() + static_cast<long>(zip.size() - 30))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& [how, bad] : open_both(c.bytes, dir)) {
      SCOPED_TRACE(how);
      ASSERT_FALSE(bad);
      EXPECT_EQ(bad.error().kind(), PwkError::Kind::Zip);
      EXPECT_EQ(bad.error().display().rfind("ZIP error: ", 0), 0u);
    }
  }
  // A file that is not there, or is a folder, fails as reading it would.
  EXPECT_EQ(pz::Reader::open_file(dir / "missing.zip").error().display(),
            "IO error: No such file or directory (os error 2)");
  EXPECT_EQ(pz::Reader::open_file(dir.path()).error().display(), "IO error: Is a directory (os error 21)");
}

// The file shrinks after it was opened: the entry's data is no longer all there. The answer
// says so, and never carries the errno that some earlier call (here: making a folder that is
// already there, as the import does before each entry) left behind.
TEST(ZipReader, FileThatShrinksWhileReadSaysItEndedEarly) {
  purlwick_test::TempDir dir;
  const std::string large = text_of(3u << 20, 9);
  struct Case {
    const char* what;
    RawEntry e;
    std::uintmax_t keep;  // bytes of the file left after it was opened
  } cases[] = {
      {"stored, cut inside the data", entry("big", large, 0), 1u << 20},
      {"deflate, cut inside the data", entry("big", large, 8, raw_deflate(large)), 4096},
      {"emptied", entry("big", large, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    save(dir / "a.zip", build_zip({c.e}));
    auto r = pz::Reader::open_file(dir / "a.zip");
    ASSERT_TRUE(r) << r.error().display();
    // The cut also removes the directory at the end of the file. The reader was opened on the
    // whole file, so what must fail now is reading the entry's data.
    std::filesystem::resize_file(dir / "a.zip", c.keep);
    // Plants a stale value: if the message were built from errno, it would speak of an existing
    // file instead of an early end.
    errno = EEXIST;
    auto s = r->read_all(0);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "IO error: Premature end of file");
  }
}

TEST(LibzipText, NeverCarriesALeftoverErrno) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {ZIP_ER_READ, "Read error"},  // a system-type code with no system call behind it
      {ZIP_ER_EOF, "Premature end of file"},
      {ZIP_ER_CRC, "CRC error"},
  };
  for (const auto& c : cases) {
    errno = EEXIST;
    EXPECT_EQ(pz::libzip_text(c.code), c.text);
  }
}

TEST(Inflate64, SinkFailureStopsDecoding) {
  const auto [stream, plain] = deflate64_window_case();
  int calls = 0;
  auto r = pz::inflate64(stream, [&](std::string_view) -> purlwick_lib::Result<void> {
    ++calls;
    // 28 is "no space left on device" on Linux. The sink's own error must come back to the caller,
    // and the single call counted below shows that no further chunk is delivered after it.
    return purlwick_lib::fail(PwkError::io_errno(28));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), PwkError::Kind::Io);
  EXPECT_EQ(calls, 1);
  // Half the stream never reaches the end-of-block symbol, so decoding must fail even though this
  // sink accepts everything.
  EXPECT_FALSE(pz::inflate64(stream.substr(0, stream.size() / 2),
                             [](std::string_view) -> purlwick_lib::Result<void> { return {}; }));
}

}  // namespace
