/*
 * Opens a ZIP archive held in memory or in a file and streams the decoded content of single
 * entries to a sink. Both ways of opening end in open_source, where libzip checks and lists the
 * archive and a second walk over the central directory adds raw names and data offsets. Streaming
 * draws compressed bytes through Pieces, runs the decoder for the entry's method and sends its
 * output through a counting sink that checks size and CRC-32. libzip is asked only for compressed
 * bytes; decompression happens here. The Source lives in the heap-allocated Impl, so pointers to
 * it survive a move of the Reader.
 */
#include <bzlib.h>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zip/inflate64.h"
#include "zip/libzip_text.h"
#include "zip/zip.h"

namespace purlwick_lib::zip {

namespace {

// Size of the decoders' output buffers, and so the largest chunk that the decoders in this
// namespace pass to a sink.
constexpr std::size_t kChunk = 64 * 1024;
// How much of an archive file is read at a time while an entry streams.
constexpr std::size_t kPiece = 1024 * 1024;
// Caps the dictionary a hostile lzma/xz header can ask for.
constexpr std::uint64_t kLzmaMemLimit = 256ull << 20;

// Failed decoder set-up ends in this error as well as bad data, so a caller sees one Io text for
// both.
PwkError corrupt() { return PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_COMPRESSED_DATA))); }

// Built by shifts, so neither the host's byte order nor alignment matters: bytes 50 4B give
// 0x4B50. The caller must have checked that two bytes are there.
std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return le16(p) | (le16(p + 2) << 16);
}

// What the walk keeps of one directory record. The offset is already corrected for bytes in front
// of the archive, so it can be used on the Source directly.
struct RawEntry {
  std::string name;
  std::uint64_t local_header = 0;  // position of the local header in the bytes
};

// Where the archive's bytes are: in memory, or in an open file read at any offset.
struct Source {
  // Used only while fd is negative; the sign of fd is what chooses between memory and file.
  std::span<const std::uint8_t> bytes;
  int fd = -1;
  // Must be set in both modes, since the bounds checks outside this struct rest on it.
  std::uint64_t size = 0;

  // `n` bytes at `offset`: a view into memory, or read from the file into `buf`. A file that
  // ends early or cannot be read fails with Io.
  Result<std::string_view> range(std::uint64_t offset, std::size_t n, std::string& buf) const {
    // Nothing is checked against size here: callers must keep offset + n inside it. A view into
    // memory leaves buf alone, while a view of file data dies with the next use of the same buf.
    if (fd < 0) return std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, n);
    buf.resize(n);
    std::size_t got = 0;
    while (got < n) {
      // pread may return less than asked, hence the loop. It also leaves the file position alone,
      // which matters because libzip reads through a duplicate descriptor that shares that
      // position.
      const ssize_t r = ::pread(fd, buf.data() + got, n - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return fail(PwkError::io_errno(errno));
      // The file ended before the archive did: it shrank after it was opened.
      if (r == 0) return fail(PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_EOF))));
      got += static_cast<std::size_t>(r);
    }
    return std::string_view(buf);
  }
};

// libzip shows a NUL inside a name as a blank, and keeps the entries' data offsets to itself, so
// the central directory is walked here as well. Empty when it cannot be walked this simply
// (ZIP64, ...); the callers then fall back to what libzip tells.
std::vector<RawEntry> scan_central_directory(const Source& src) {
  // An end record without a comment takes 22 bytes, so anything shorter cannot hold one.
  if (src.size < 22) return {};
  // A comment of up to 65535 bytes may follow the end record, which limits how far back it can
  // start. For 100000 bytes the search stops at 34443.
  const std::uint64_t lowest = src.size > 22 + 65535 ? src.size - 22 - 65535 : 0;
  std::string tail_buf;
  auto tail = src.range(lowest, static_cast<std::size_t>(src.size - lowest), tail_buf);
  if (!tail) return {};
  const auto* t = reinterpret_cast<const std::uint8_t*>(tail->data());
  // Starts one past the last possible place because the condition decrements before the body runs:
  // with 22 bytes, eocd goes in as 1 and the body sees 0. Searching backwards takes the last
  // signature in the source.
  for (std::uint64_t eocd = src.size - 22 + 1; eocd-- > lowest;) {
    const std::uint8_t* e = t + (eocd - lowest);
    if (le32(e) != 0x06054b50) continue;
    const std::uint32_t count = le16(e + 10);
    const std::uint32_t cd_size = le32(e + 12);
    const std::uint32_t cd_offset = le32(e + 16);
    // Fields of all ones say that the real values are in ZIP64 records. The size test keeps the
    // subtraction below from wrapping.
    if (count == 0xFFFF || cd_offset == 0xFFFFFFFF || cd_size > eocd) return {};
    const std::uint64_t start = eocd - cd_size;  // measured back from the end record: tolerates a prefix
    // The gap between where the directory is and where the record says it is gives the length of
    // the prefix: found at 600 but recorded at 500, shift is 100. A directory found before its
    // recorded place has no such reading.
    if (start < cd_offset) return {};
    const std::uint64_t shift = start - cd_offset;
    std::string cd_buf;
    auto cd = src.range(start, cd_size, cd_buf);
    if (!cd) return {};
    const auto* c = reinterpret_cast<const std::uint8_t*>(cd->data());
    std::uint64_t pos = start;
    std::vector<RawEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
      // 46 bytes is the fixed part of a directory record; the bound is tested first so that the
      // signature read stays inside the buffer.
      if (pos + 46 > eocd || le32(c + (pos - start)) != 0x02014b50) return {};
      const std::uint8_t* h = c + (pos - start);
      const std::size_t name_len = le16(h + 28);
      // Name, extra field and comment follow the fixed part, and all three must be skipped to
      // reach the next record.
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

// An entry's compressed bytes, handed out in pieces: all at once from memory, at most kPiece
// at a time from a file or through libzip, so a large entry never sits in memory whole.
class Pieces {
 public:
  // Only points at the source, which must outlive this object.
  Pieces(const Source& src, std::uint64_t offset, std::uint64_t size)
      : src_(&src), offset_(offset), remaining_(size) {}
  // Takes over the open libzip entry and closes it in the destructor; a copy would close it twice,
  // so copying is deleted.
  Pieces(zip_file_t* file, std::uint64_t size) : file_(file), remaining_(size) {}
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces() {
    if (file_) zip_fclose(file_);
  }

  bool done() const { return remaining_ == 0; }

  // The next piece; empty once everything was handed out.
  Result<std::string_view> next() {
    // A view returned from here may point into buf_, so it holds only until the next call.
    if (remaining_ == 0) return std::string_view();
    if (file_) {
      buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kPiece)));
      const zip_int64_t n = zip_fread(file_, buf_.data(), buf_.size());
      if (n < 0) return fail(PwkError::io(error::IoError::custom(libzip_text(zip_file_get_error(file_)))));
      // libzip may give less than asked. Zero bytes means it has no more, so the rest is written
      // off to make done() true; the decoder or the size check then notices the shortage.
      remaining_ = n == 0 ? 0 : remaining_ - static_cast<std::uint64_t>(n);
      return std::string_view(buf_.data(), static_cast<std::size_t>(n));
    }
    // Memory needs no copy, so the whole remainder goes out as one view. From a file, an entry of
    // 2.5 MiB comes as pieces of 1, 1 and 0.5 MiB.
    const std::uint64_t n = src_->fd < 0 ? remaining_ : std::min<std::uint64_t>(remaining_, kPiece);
    auto piece = src_->range(offset_, static_cast<std::size_t>(n), buf_);
    if (!piece) return piece;
    offset_ += n;
    remaining_ -= n;
    return piece;
  }

  // Everything left as one view: for the methods decoded from whole input.
  Result<std::string_view> rest() {
    if (src_ && src_->fd < 0) return next();
    // next() overwrites buf_ on each call, so the pieces are gathered in a separate string. Moving
    // that into buf_ at the end keeps the returned view alive as long as this object.
    std::string all;
    while (!done()) {
      auto piece = next();
      if (!piece) return piece;
      if (piece->empty()) break;
      all.append(*piece);
    }
    buf_ = std::move(all);
    return std::string_view(buf_);
  }

 private:
  const Source* src_ = nullptr;
  zip_file_t* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::uint64_t remaining_ = 0;
  std::string buf_;
};

// Feeds every chunk to the sink, stops at the sink's first failure.
class Emitter {
 public:
  explicit Emitter(const Sink& sink) : sink_(sink) {}
  Result<void> emit(const std::uint8_t* p, std::size_t n) {
    // A decoding round can use up input without producing output; such rounds do not reach the
    // sink.
    if (n == 0) return {};
    return sink_(std::string_view(reinterpret_cast<const char*>(p), n));
  }

 private:
  // Held by reference, so the sink must outlive the emitter.
  const Sink& sink_;
};

// Cuts each piece to the chunk size: 150000 bytes go out as 65536, 65536 and 18928.
Result<void> decode_stored(Pieces& in, const Sink& sink) {
  while (!in.done()) {
    auto piece = in.next();
    if (!piece) return fail(piece.error());
    if (piece->empty()) break;
    for (std::size_t at = 0; at < piece->size(); at += kChunk)
      if (auto r = sink(piece->substr(at, kChunk)); !r) return r;
  }
  return {};
}

// Decodes piece by piece, so neither the compressed nor the decoded entry has to fit in memory
// when it comes from a file.
Result<void> decode_deflate(Pieces& in, const Sink& sink) {
  z_stream z{};
  // Negative window bits select raw deflate, as ZIP stores it, without zlib's header and checksum.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(corrupt());
  std::array<std::uint8_t, kChunk> out;
  Emitter em(sink);
  int rc = Z_OK;
  Result<void> result;
  while (rc != Z_STREAM_END) {
    // The next piece is fetched only when inflate has used up the last one, because next_in may
    // point into the buffer that next() overwrites.
    if (z.avail_in == 0 && !in.done()) {
      auto piece = in.next();
      if (!piece) {
        result = fail(piece.error());
        break;
      }
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece->data()));
      z.avail_in = static_cast<uInt>(piece->size());
    }
    z.next_out = out.data();
    z.avail_out = out.size();
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR also lands here: inflate could not go on, as when the input ran out just as the
    // output buffer filled up.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      result = fail(corrupt());
      break;
    }
    if (result = em.emit(out.data(), out.size() - z.avail_out); !result) break;
    // The input ended before the stream did.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0 && in.done()) {
      // Room left in the output shows that inflate was not held up by a full buffer, so it is
      // waiting for input that will not come.
      result = fail(corrupt());
      break;
    }
  }
  // Failures inside the loop break instead of returning, so that inflate's state is released on
  // every path.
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
    // No input left and nothing produced would repeat forever. While output still comes, another
    // round may be needed to drain what the decoder holds.
    if (rc == BZ_OK && s.avail_in == 0 && n == 0) {
      result = fail(corrupt());
      break;
    }
  }
  BZ2_bzDecompressEnd(&s);
  return result;
}

// Takes an initialised decoder, shared by the .lzma and .xz paths, and frees it whether decoding
// succeeds or not.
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
    // The whole input is present from the start, so LZMA_FINISH is right on the first call. A
    // truncated stream then ends in LZMA_BUF_ERROR instead of a loop without progress.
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
  // Four header bytes plus five properties bytes; the reads below rely on it.
  if (in.size() < 9) return fail(corrupt());
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  if (le16(p + 2) != 5) return fail(corrupt());
  std::string alone(reinterpret_cast<const char*>(p + 4), 5);
  // An .lzma header carries the uncompressed size as eight little-endian bytes after the
  // properties: 300 becomes 2C 01 and six zeros.
  for (int i = 0; i < 8; ++i) alone.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  alone.append(in.substr(9));
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&s, kLzmaMemLimit) != LZMA_OK) return fail(corrupt());
  return run_lzma(s, alone, sink);
}

// With flags of 0 decoding ends after the first .xz stream.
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
    // A return of 0 means the frame is finished and flushed. With input left over, the loop goes
    // on to decode the next frame.
    if (rc == 0 && ib.pos == ib.size) break;  // frame complete, input used up
    // The line above took the finished case, so the frame is still open here. A full output buffer
    // is let through, as the decoder may hold more to flush.
    if (ib.pos == ib.size && ob.pos < ob.size) {  // input ended inside a frame
      result = fail(corrupt());
      break;
    }
  }
  ZSTD_freeDStream(d);
  return result;
}

// Must list the same methods as the switch in stream. One accepted here but not handled there
// would produce no output and show up as a size mismatch.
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
  Source src;
  // Either one offset for each entry or none, since stream indexes it after testing only for
  // emptiness.
  std::vector<std::uint64_t> data_offsets;  // per entry; empty when unknown
  // zip_discard also releases the source that libzip reads from. The file descriptor belongs to
  // this struct alone and is closed here on early failures of open_file too.
  ~Impl() {
    if (archive) zip_discard(archive);
    if (src.fd >= 0) ::close(src.fd);
  }
};

Reader::Reader(std::unique_ptr<Impl> impl, std::vector<EntryInfo> entries)
    : impl_(std::move(impl)), entries_(std::move(entries)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::open(std::span<const std::uint8_t> bytes) {
  // libzip takes zero bytes for an empty archive; an archive has at least its end record.
  if (bytes.size() < 22) return fail(PwkError::zip(libzip_text(ZIP_ER_NOZIP)));
  auto impl = std::make_unique<Impl>();
  impl->src.bytes = bytes;
  impl->src.size = bytes.size();
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the bytes, which stay the caller's.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  return open_source(std::move(impl), src, err);
}

Result<Reader> Reader::open_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(PwkError::io_errno(errno));
  auto impl = std::make_unique<Impl>();
  // Stored at once, so each failure return below closes the file through Impl.
  impl->src.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(PwkError::io_errno(errno));
  // Reading a folder fails as reading it whole did.
  if (S_ISDIR(st.st_mode)) return fail(PwkError::io_errno(EISDIR));
  impl->src.size = static_cast<std::uint64_t>(st.st_size);
  if (impl->src.size < 22) return fail(PwkError::zip(libzip_text(ZIP_ER_NOZIP)));
  zip_error_t err;
  zip_error_init(&err);
  // libzip's stdio stream closes its descriptor when it is done, so it gets a duplicate and impl
  // keeps its own for range().
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return fail(PwkError::io_errno(errno));
  std::FILE* file = ::fdopen(own, "rb");
  if (!file) {
    // Saved first because close may overwrite errno.
    const int e = errno;
    ::close(own);
    return fail(PwkError::io_errno(e));
  }
  // Start 0 and length -1 cover the whole file. On success the source owns the stream and closes
  // it; on failure it is closed here, and open_source turns the null source into the error held in
  // err.
  zip_source_t* src = zip_source_filep_create(file, 0, -1, &err);
  if (!src) std::fclose(file);
  return open_source(std::move(impl), src, err);
}

Result<Reader> Reader::open_source(std::unique_ptr<Impl> impl, zip_source_t* src, zip_error_t& err) {
  // ZIP_CHECKCONS makes libzip compare the archive's headers and refuse it when they disagree.
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  if (!za) {
    // The text must be taken before zip_error_fini releases the error. libzip takes over the
    // source only when opening succeeds, so a failed one is freed here.
    std::string text = libzip_text(&err);
    zip_error_fini(&err);
    if (src) zip_source_free(src);
    return fail(PwkError::zip(text));
  }
  zip_error_fini(&err);
  impl->archive = za;
  const Source& source = impl->src;

  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<RawEntry> raw = scan_central_directory(source);
  // Records are paired with libzip's entries by index, which makes no sense when the counts
  // differ, so the walk's result is then dropped whole.
  if (raw.size() != static_cast<std::size_t>(n)) raw.clear();
  std::vector<EntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(n));
  std::string header_buf;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_RAW returns the name's bytes without converting them to UTF-8.
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) < 0)
      return fail(PwkError::zip(libzip_text(zip_get_error(za))));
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
      auto header = lh + 30 <= source.size ? source.range(lh, 30, header_buf) : Result<std::string_view>();
      const auto* h = header ? reinterpret_cast<const std::uint8_t*>(header->data()) : nullptr;
      if (h && header->size() == 30 && le32(h) == 0x04034b50) {
        // Both lengths come from the local header, whose extra field may differ in length from the
        // directory's. A header at 100 with an 8-byte name and a 28-byte extra field puts the data
        // at 166.
        const std::uint64_t data = lh + 30 + le16(h + 26) + le16(h + 28);
        // Compared by subtraction because adding a huge declared size to data could wrap around.
        if (data <= source.size && e.compressed_size <= source.size - data)
          impl->data_offsets.push_back(data);
      }
    }
    entries.push_back(std::move(e));
  }
  // An entry whose local header failed the checks added no offset, which shifts the later ones, so
  // a single miss sends all entries through libzip.
  if (impl->data_offsets.size() != entries.size()) impl->data_offsets.clear();
  return Reader(std::move(impl), std::move(entries));
}

// Linear search; of several entries with the same name the first is found.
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
  // Opened and closed at once, only to learn whether libzip can reach the raw data.
  zip_file_t* f = zip_fopen_index(impl_->archive, index, ZIP_FL_COMPRESSED);
  if (!f) return fail(PwkError::zip(libzip_text(zip_get_error(impl_->archive))));
  zip_fclose(f);
  return {};
}

Result<void> Reader::stream(std::size_t index, const Sink& sink) const {
  // Also vouches for the index and the method, on which the indexing and the switch below depend.
  if (auto r = open_entry(index); !r) return r;
  const EntryInfo& e = entries_[index];
  // The entry's compressed bytes as stored: where the data's place is known, straight from the
  // archive's bytes or file, else through libzip.
  std::optional<Pieces> in;
  if (!impl_->data_offsets.empty()) {
    in.emplace(impl_->src, impl_->data_offsets[index], e.compressed_size);
  } else {
    zip_file_t* f = zip_fopen_index(impl_->archive, index, ZIP_FL_COMPRESSED);
    if (!f) return fail(PwkError::zip(libzip_text(zip_get_error(impl_->archive))));
    in.emplace(f, e.compressed_size);
  }

  std::uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  const Sink counted = [&](std::string_view chunk) -> Result<void> {
    total += chunk.size();
    // Checked before the chunk is passed on, so the sink gets no byte past the declared size. With
    // 100000 declared, a second chunk of 65536 brings the total to 131072 and is refused.
    if (total > e.size) return fail(PwkError::zip("entry is larger than its declared size"));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    return sink(chunk);
  };

  Result<void> r;
  // For decoders that want all input at once. The view points into the archive's bytes or the
  // buffer of `in`, both of which outlast the call.
  const auto whole = [&](auto decode) -> Result<void> {
    auto all = in->rest();
    if (!all) return fail(all.error());
    return decode(*all);
  };
  switch (static_cast<Method>(e.method)) {
    case Method::Stored: r = decode_stored(*in, counted); break;
    case Method::Deflate: r = decode_deflate(*in, counted); break;
    case Method::Deflate64: r = whole([&](std::string_view all) { return inflate64(all, counted); }); break;
    case Method::Bzip2: r = whole([&](std::string_view all) { return decode_bzip2(all, counted); }); break;
    case Method::Lzma: r = whole([&](std::string_view all) { return decode_lzma(all, e.size, counted); }); break;
    case Method::Zstd: r = whole([&](std::string_view all) { return decode_zstd(all, counted); }); break;
    case Method::Xz: r = whole([&](std::string_view all) { return decode_xz(all, counted); }); break;
  }
  // A decoder's or sink's failure goes first, as size and checksum mean something only after a
  // complete run.
  if (!r) return r;
  // Too much was refused in the counting sink, so a difference here means too little.
  if (total != e.size) return fail(PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_INCONS))));
  if (static_cast<std::uint32_t>(crc) != e.crc)
    return fail(PwkError::io(error::IoError::custom(libzip_text(ZIP_ER_CRC))));
  return {};
}

// The string grows with what arrives and is not reserved from the declared size. After a failure
// the partial content is dropped.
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
