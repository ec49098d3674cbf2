/*
 * Builds a ZIP archive in memory through libzip. Content written to an entry gathers in pending_
 * until the next entry begins or the archive is finished, and is then registered with libzip.
 * libzip reads it only in zip_close, so the strings must stay in place until then. The finished
 * bytes are read back from the buffer source, on which the writer holds a reference of its own.
 */
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "zip/libzip_text.h"
#include "zip/zip.h"

namespace purlwick_lib::zip {

namespace {

std::string archive_error(zip_t* za) { return libzip_text(zip_get_error(za)); }

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// libzip writes nothing at all for an archive without entries; readers want the end record.
Bytes empty_archive() {
  Bytes out;
  // The record adds up to 22 bytes: 4 for the signature, 8 for the four short fields, 4 and 4 for
  // size and offset, 2 for the comment length.
  put32(out, 0x06054b50);
  for (int i = 0; i < 4; ++i) put16(out, 0);  // disk numbers and entry counts
  put32(out, 0);                              // central directory size
  put32(out, 0);                              // central directory offset
  put16(out, 0);                              // comment length
  return out;
}

}  // namespace

// The year takes seven bits counted from 1980, which sets the limit of 2107. 2024-05-01 10:00:00
// gives date (44 << 9) | (5 << 5) | 1 = 22689 and time 10 << 11 = 20480.
DosTime dos_time_from_utc(util::time::TimePoint t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day ymd{sys_days{day}};
  const int year = static_cast<int>(ymd.year());
  if (year < 1980 || year > 2107) return DosTime{0, (1 << 5) | 1};
  const hh_mm_ss hms{floor<seconds>(t - day)};
  DosTime d;
  d.time = static_cast<std::uint16_t>((hms.hours().count() << 11) | (hms.minutes().count() << 5) |
                                      (hms.seconds().count() / 2));
  d.date = static_cast<std::uint16_t>(((year - 1980) << 9) |
                                      (static_cast<unsigned>(ymd.month()) << 5) |
                                      static_cast<unsigned>(ymd.day()));
  return d;
}

struct Writer::Impl {
  zip_source_t* out = nullptr;  // the growable in-memory buffer the archive is written into
  zip_t* archive = nullptr;
  ~Impl() {
    // Discarding the archive drops its reference to the buffer; the writer's own reference goes
    // after it.
    if (archive) zip_discard(archive);
    if (out) zip_source_free(out);
  }
};

// A failure here is not reported at once: archive stays null, and begin_entry and finish then fail
// with ZIP_ER_ZIPCLOSED.
Writer::Writer() : impl_(std::make_unique<Impl>()) {
  zip_error_t err;
  zip_error_init(&err);
  impl_->out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (impl_->out) {
    zip_source_keep(impl_->out);  // outlives zip_close so the bytes can be read back
    impl_->archive = zip_open_from_source(impl_->out, ZIP_TRUNCATE, &err);
  }
  zip_error_fini(&err);
}

Writer::~Writer() = default;

Result<void> Writer::begin_entry(const std::string& name, Method method, DosTime time) {
  if (finished_ || !impl_->archive) return fail(PwkError::zip(libzip_text(ZIP_ER_ZIPCLOSED)));
  // Runs before the name check, so after a duplicate name no entry is open and write fails until
  // another one begins.
  if (auto r = commit_pending(); !r) return r;
  if (std::find(names_.begin(), names_.end(), name) != names_.end())
    return fail(PwkError::zip("invalid Zip archive: Duplicate filename"));
  names_.push_back(name);
  pending_ = Pending{name, method, time, {}};
  return {};
}

Result<void> Writer::write(std::string_view data) {
  if (!pending_) return fail(PwkError::zip(libzip_text(ZIP_ER_INVAL)));
  // Tested before appending, so a refused write leaves the entry's content as it was.
  if (pending_->data.size() + data.size() > entry_limit_)
    return fail(PwkError::io(error::IoError::custom("Large file option has not been set")));
  pending_->data.append(data);
  return {};
}

Result<void> Writer::commit_pending() {
  if (!pending_) return {};
  Pending p = std::move(*pending_);
  // Cleared before libzip is involved, so an entry that fails to register is not tried again.
  pending_.reset();
  zip_t* za = impl_->archive;
  // libzip keeps the pointer to these characters. A deque leaves its elements in place when it
  // grows; a vector would move short strings and their inline characters.
  const std::string& data = kept_.emplace_back(std::move(p.data));
  zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
  if (!src) return fail(PwkError::zip(archive_error(za)));
  const zip_int64_t idx = zip_file_add(za, p.name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    // zip_file_add takes over the source only when it succeeds.
    zip_source_free(src);
    return fail(PwkError::zip(archive_error(za)));
  }
  const auto i = static_cast<zip_uint64_t>(idx);
  const bool deflate = p.method == Method::Deflate;
  // Methods other than Deflate are written as stored. The Unix mode belongs in the upper 16 bits
  // of the external attributes.
  if (zip_set_file_compression(za, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflate ? 6 : 0) < 0 ||
      zip_file_set_dostime(za, i, p.time.time, p.time.date, 0) < 0 ||
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixFileMode << 16) < 0)
    return fail(PwkError::zip(archive_error(za)));
  return {};
}

Result<Bytes> Writer::finish() {
  if (finished_ || !impl_->archive) return fail(PwkError::zip(libzip_text(ZIP_ER_ZIPCLOSED)));
  if (auto r = commit_pending(); !r) return fail(r.error());
  // Set before closing, so a failed finish cannot be repeated.
  finished_ = true;
  zip_t* za = impl_->archive;
  if (names_.empty()) return empty_archive();
  if (zip_close(za) < 0) return fail(PwkError::zip(archive_error(za)));
  // A successful zip_close has freed the archive; after a failed one the pointer stays for the
  // destructor to discard.
  impl_->archive = nullptr;
  kept_.clear();

  zip_source_t* out = impl_->out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) < 0 || zip_source_open(out) < 0)
    return fail(PwkError::zip(libzip_text(zip_source_error(out))));
  Bytes bytes(static_cast<std::size_t>(st.size));
  const zip_int64_t n = zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
    return fail(PwkError::zip(libzip_text(ZIP_ER_READ)));
  return bytes;
}

}  // namespace purlwick_lib::zip
