#include <bzlib.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <cstring>

#include "zip/inflate64.h"
#include "zip/zip.h"

namespace purlwick_lib::zip {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Caps the dictionary a hostile lzma/xz header can ask for.
constexpr std::uint64_t kLzmaMemLimit = 256ull << 20;

std::string libzip_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

PwkError corrupt() { return PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_COMPRESSED_DATA))); }

std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return le16(p) | (le16(p + 2) << 16);
}

struct RawEntry {
  std::string name;
  std::uint64_t local_header = 0;  // position of the local header in the bytes
};

// libzip shows a NUL inside a name as a blank, and keeps the entries' data offsets to itself, so
// the central directory is walked here as well. Empty when it cannot be walked this simply
// (ZIP64, ...); the callers then fall back to what libzip tells.
std::vector<RawEntry> scan_central_directory(std::span<const std::uint8_t> b) {
  if (b.size() < 22) return {};
  const std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
  for (std::size_t eocd = b.size() - 22 + 1; eocd-- > lowest;) {
    const std::uint8_t* e = b.data() + eocd;
    if (le32(e) != 0x06054b50) continue;
    const std::uint32_t count = le16(e + 10);
    const std::uint32_t cd_size = le32(e + 12);
    const std::uint32_t cd_offset = le32(e + 16);
    if (count == 0xFFFF || cd_offset == 0xFFFFFFFF || cd_size > eocd) return {};
    std::size_t pos = eocd - cd_size;  // measured back from the end record: tolerates a prefix
    if (pos < cd_offset) return {};
    const std::size_t shift = pos - cd_offset;
    std::vector<RawEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (pos + 46 > eocd || le32(b.data() + pos) != 0x02014b50) return {};
      const std::uint8_t* h = b.data() + pos;
      const std::size_t name_len = le16(h + 28);
      const std::size_t rest = name_len + le16(h + 30) + le16(h + 32);
      if (pos + 46 + rest > eocd) return {};
      entries.push_back({std::string(reinterpret_cast<const char*>(h + 46), name_len),
                         std::uint64_t{le32(h + 42)} + shift});
      pos += 46 + rest;
    }
    return entries;
  }
  return {};
}

// Feeds every chunk to the sink, stops at the sink's first failure.
class Emitter {
 public:
  explicit Emitter(const Sink& sink) : sink_(sink) {}
  Result<void> emit(const std::uint8_t* p, std::size_t n) {
    if (n == 0) return {};
    return sink_(std::string_view(reinterpret_cast<const char*>(p), n));
  }

 private:
  const Sink& sink_;
};

Result<void> decode_stored(std::string_view in, const Sink& sink) {
  for (std::size_t at = 0; at < in.size(); at += kChunk)
    if (auto r = sink(in.substr(at, kChunk)); !r) return r;
  return {};
}

Result<void> decode_deflate(std::string_view in, const Sink& sink) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(corrupt());
  std::array<std::uint8_t, kChunk> out;
  Emitter em(sink);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  Result<void> result;
  while (rc != Z_STREAM_END) {
    z.next_out = out.data();
    z.avail_out = out.size();
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      result = fail(corrupt());
      break;
    }
    if (result = em.emit(out.data(), out.size() - z.avail_out); !result) break;
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {  // input ended before the stream
      result = fail(corrupt());
      break;
    }
  }
  inflateEnd(&z);
  return result;
}

Result<void> decode_bzip2(std::string_view in, const Sink& sink) {
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return fail(corrupt());
  std::array<char, kChunk> out;
  Emitter em(sink);
  s.next_in = const_cast<char*>(in.data());
  s.avail_in = static_cast<unsigned>(in.size());
  int rc = BZ_OK;
  Result<void> result;
  while (rc != BZ_STREAM_END) {
    s.next_out = out.data();
    s.avail_out = out.size();
    rc = BZ2_bzDecompress(&s);
    if (rc != BZ_OK && rc != BZ_STREAM_END) {
      result = fail(corrupt());
      break;
    }
    const std::size_t n = out.size() - s.avail_out;
    if (result = em.emit(reinterpret_cast<const std::uint8_t*>(out.data()), n); !result) break;
    if (rc == BZ_OK && s.avail_in == 0 && n == 0) {
      result = fail(corrupt());
      break;
    }
  }
  BZ2_bzDecompressEnd(&s);
  return result;
}

Result<void> run_lzma(lzma_stream& s, std::string_view in, const Sink& sink) {
  std::array<std::uint8_t, kChunk> out;
  Emitter em(sink);
  s.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
  s.avail_in = in.size();
  lzma_ret rc = LZMA_OK;
  Result<void> result;
  while (rc != LZMA_STREAM_END) {
    s.next_out = out.data();
    s.avail_out = out.size();
    rc = lzma_code(&s, LZMA_FINISH);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END) {
      result = fail(corrupt());
      break;
    }
    if (result = em.emit(out.data(), out.size() - s.avail_out); !result) break;
  }
  lzma_end(&s);
  return result;
}

// ZIP's LZMA entries: a 4-byte header (version, properties size), the 5 properties bytes, then
// the raw stream; read as an .lzma stream of the declared size.
Result<void> decode_lzma(std::string_view in, std::uint64_t size, const Sink& sink) {
  if (in.size() < 9) return fail(corrupt());
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  if (le16(p + 2) != 5) return fail(corrupt());
  std::string alone(reinterpret_cast<const char*>(p + 4), 5);
  for (int i = 0; i < 8; ++i) alone.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  alone.append(in.substr(9));
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, kLzmaMemLimit) != LZMA_OK) return fail(corrupt());
  return run_lzma(s, alone, sink);
}

Result<void> decode_xz(std::string_view in, const Sink& sink) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, kLzmaMemLimit, 0) != LZMA_OK) return fail(corrupt());
  return run_lzma(s, in, sink);
}

Result<void> decode_zstd(std::string_view in, const Sink& sink) {
  ZSTD_DStream* d = ZSTD_createDStream();
  if (!d) return fail(corrupt());
  std::array<std::uint8_t, kChunk> out;
  Emitter em(sink);
  ZSTD_inBuffer ib{in.data(), in.size(), 0};
  Result<void> result;
  std::size_t rc = 1;
  while (true) {
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    rc = ZSTD_decompressStream(d, &ob, &ib);
    if (ZSTD_isError(rc)) {
      result = fail(corrupt());
      break;
    }
    if (result = em.emit(out.data(), ob.pos); !result) break;
    if (rc == 0 && ib.pos == ib.size) break;  // frame complete, input used up
    if (ib.pos == ib.size && ob.pos < ob.size) {  // input ended inside a frame
      result = fail(corrupt());
      break;
    }
  }
  ZSTD_freeDStream(d);
  return result;
}

bool supported(std::uint16_t method) {
  switch (static_cast<Method>(method)) {
    case Method::Stored:
    case Method::Deflate:
    case Method::Deflate64:
    case Method::Bzip2:
    case Method::Lzma:
    case Method::Zstd:
    case Method::Xz:
      return true;
  }
  return false;
}

}  // namespace

struct Reader::Impl {
  zip_t* archive = nullptr;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint64_t> data_offsets;  // per entry; empty when unknown
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

Reader::Reader(std::unique_ptr<Impl> impl, std::vector<EntryInfo> entries)
    : impl_(std::move(impl)), entries_(std::move(entries)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::open(std::span<const std::uint8_t> bytes) {
  // libzip takes zero bytes for an empty archive; an archive has at least its end record.
  if (bytes.size() < 22) return fail(PwkError::zip(libzip_text(ZIP_ER_NOZIP)));
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  if (!za) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    if (src) zip_source_free(src);
    return fail(PwkError::zip(text));
  }
  zip_error_fini(&err);
  auto impl = std::make_unique<Impl>();
  impl->archive = za;
  impl->bytes = bytes;

  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<RawEntry> raw = scan_central_directory(bytes);
  if (raw.size() != static_cast<std::size_t>(n)) raw.clear();
  std::vector<EntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) < 0)
      return fail(PwkError::zip(zip_error_strerror(zip_get_error(za))));
    EntryInfo e;
    e.name = raw.empty() ? std::string(st.name ? st.name : "") : raw[static_cast<std::size_t>(i)].name;
    e.method = static_cast<std::uint16_t>(st.comp_method);
    e.size = st.size;
    e.compressed_size = st.comp_size;
    e.crc = st.crc;
    e.encrypted = st.encryption_method != ZIP_EM_NONE;
    if (!raw.empty()) {
      // The data follows the local header, its name and its extra field.
      const std::uint64_t lh = raw[static_cast<std::size_t>(i)].local_header;
      if (lh + 30 <= bytes.size() && le32(bytes.data() + lh) == 0x04034b50) {
        const std::uint8_t* h = bytes.data() + lh;
        const std::uint64_t data = lh + 30 + le16(h + 26) + le16(h + 28);
        if (data <= bytes.size() && e.compressed_size <= bytes.size() - data)
          impl->data_offsets.push_back(data);
      }
    }
    entries.push_back(std::move(e));
  }
  if (impl->data_offsets.size() != entries.size()) impl->data_offsets.clear();
  return Reader(std::move(impl), std::move(entries));
}

std::optional<std::size_t> Reader::find(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return i;
  return std::nullopt;
}

Result<void> Reader::open_entry(std::size_t index) const {
  if (index >= entries_.size()) return fail(PwkError::zip(libzip_text(ZIP_ER_INVAL)));
  const EntryInfo& e = entries_[index];
  if (e.encrypted) return fail(PwkError::zip(libzip_text(ZIP_ER_ENCRNOTSUPP)));
  if (!supported(e.method)) return fail(PwkError::zip(libzip_text(ZIP_ER_COMPNOTSUPP)));
  zip_file_t* f = zip_fopen_index(impl_->archive, index, ZIP_FL_COMPRESSED);
  if (!f) return fail(PwkError::zip(zip_error_strerror(zip_get_error(impl_->archive))));
  zip_fclose(f);
  return {};
}

// The entry's compressed bytes as stored: a view into the archive when the data's place is
// known, else a copy read through libzip.
Result<std::string_view> Reader::raw_data(std::size_t index, std::string& copy) const {
  if (!impl_->data_offsets.empty())
    return std::string_view(reinterpret_cast<const char*>(impl_->bytes.data()) + impl_->data_offsets[index],
                            static_cast<std::size_t>(entries_[index].compressed_size));
  zip_file_t* f = zip_fopen_index(impl_->archive, index, ZIP_FL_COMPRESSED);
  if (!f) return fail(PwkError::zip(zip_error_strerror(zip_get_error(impl_->archive))));
  std::string& data = copy;
  std::array<char, kChunk> buf;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      std::string text = zip_error_strerror(zip_file_get_error(f));
      zip_fclose(f);
      return fail(PwkError::io(error::IoError::custom(text)));
    }
    if (n == 0) break;
    data.append(buf.data(), static_cast<std::size_t>(n));
  }
  zip_fclose(f);
  return std::string_view(data);
}

Result<void> Reader::stream(std::size_t index, const Sink& sink) const {
  if (auto r = open_entry(index); !r) return r;
  const EntryInfo& e = entries_[index];
  std::string copy;
  auto raw = raw_data(index, copy);
  if (!raw) return fail(raw.error());

  std::uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  const Sink counted = [&](std::string_view chunk) -> Result<void> {
    total += chunk.size();
    if (total > e.size) return fail(PwkError::zip("entry is larger than its declared size"));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    return sink(chunk);
  };

  Result<void> r;
  switch (static_cast<Method>(e.method)) {
    case Method::Stored: r = decode_stored(*raw, counted); break;
    case Method::Deflate: r = decode_deflate(*raw, counted); break;
    case Method::Deflate64: r = inflate64(*raw, counted); break;
    case Method::Bzip2: r = decode_bzip2(*raw, counted); break;
    case Method::Lzma: r = decode_lzma(*raw, e.size, counted); break;
    case Method::Zstd: r = decode_zstd(*raw, counted); break;
    case Method::Xz: r = decode_xz(*raw, counted); break;
  }
  if (!r) return r;
  if (total != e.size) return fail(PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_INCONS))));
  if (static_cast<std::uint32_t>(crc) != e.crc)
    return fail(PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_CRC))));
  return {};
}

Result<std::string> Reader::read_all(std::size_t index) const {
  std::string out;
  auto r = stream(index, [&](std::string_view chunk) -> Result<void> {
    out.append(chunk);
    return {};
  });
  if (!r) return fail(r.error());
  return out;
}

}  // namespace purlwick_lib::zip
