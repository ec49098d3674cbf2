#include "fs/backend.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/atomic_write.h"

namespace purlwick_lib::fs {

namespace {

PwkError last_os_error() { return PwkError::io_errno(errno); }

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<Bytes> read_all(int fd) {
  Bytes out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

// Length of the valid UTF-8 sequence starting at s[i], or the length of its longest valid
// prefix negated (at least -1) when the sequence is broken.
long utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return -1;
  }
  std::size_t k = 1;
  for (; k < need; ++k) {
    if (i + k >= s.size()) break;
    unsigned char x = b(i + k);
    bool ok = k == 1 ? (x >= lo && x <= hi) : (x >= 0x80 && x <= 0xBF);
    if (!ok) break;
  }
  if (k == need) return static_cast<long>(need);
  return -static_cast<long>(k);
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    long n = utf8_sequence(s, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

// Each maximal invalid subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    long n = utf8_sequence(s, i);
    if (n > 0) {
      out.append(s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

Result<void> create_dir_all_impl(const Path& path, int depth) {
  if (path.empty()) return {};
  auto is_dir = [&] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  if (errno != ENOENT) {
    if (is_dir()) return {};
    return fail(last_os_error());
  }
  Path parent = path.parent_path();
  if (parent == path || depth > 4096) return fail(PwkError::io_errno(ENOENT));
  if (auto r = create_dir_all_impl(parent, depth + 1); !r) return r;
  if (::mkdir(path.c_str(), 0777) == 0 || is_dir()) return {};
  return fail(last_os_error());
}

// Removes `name` below `parent_fd` (or the path itself at the top), never following links.
Result<void> remove_tree(int parent_fd, const char* name, bool top) {
  int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (!top && (e == ENOTDIR || e == ELOOP)) {
      if (::unlinkat(parent_fd, name, 0) != 0) return fail(last_os_error());
      return {};
    }
    return fail(PwkError::io_errno(e));
  }
  Fd owned(fd);
  DirHandle dir(::fdopendir(fd));
  if (!dir) return fail(last_os_error());
  owned.release();  // the DIR owns the descriptor now
  int dfd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(last_os_error());
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    Result<void> r;
    if (ent->d_type == DT_DIR || ent->d_type == DT_UNKNOWN) {
      r = remove_tree(dfd, ent->d_name, false);
    } else if (::unlinkat(dfd, ent->d_name, 0) != 0) {
      r = fail(last_os_error());
    }
    // Something removed meanwhile is what we wanted anyway.
    if (!r && r.error() != PwkError::io_errno(ENOENT)) return r;
  }
  dir.reset();
  if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return fail(last_os_error());
  }
  return {};
}

}  // namespace

Result<std::string> NativeBackend::read_to_string(const Path& path) const {
  auto bytes = read_bytes(path);
  if (!bytes) return fail(bytes.error());
  std::string text(as_view(*bytes));
  if (!valid_utf8(text)) {
    return fail(PwkError::io(error::IoError::custom("stream did not contain valid UTF-8")));
  }
  return text;
}

Result<Bytes> NativeBackend::read_bytes(const Path& path) const {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  Fd owned(fd);
  return read_all(fd);
}

Result<void> NativeBackend::write_bytes(const Path& path, std::string_view data) const {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(last_os_error());
  Fd owned(fd);
  if (auto r = write_all(fd, data); !r) return r;
  if (::close(owned.release()) != 0) return fail(last_os_error());
  return {};
}

Result<void> NativeBackend::write_atomic(const Path& path, std::string_view data) const {
  return fs::write_atomic(path, data);
}

bool NativeBackend::exists(const Path& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> NativeBackend::create_dir_all(const Path& path) const {
  return create_dir_all_impl(path, 0);
}

Result<std::vector<FsEntry>> NativeBackend::read_dir(const Path& path) const {
  DirHandle dir(::opendir(path.c_str()));
  if (!dir) return fail(last_os_error());
  std::vector<FsEntry> entries;
  for (;;) {
    errno = 0;
    dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(last_os_error());
      break;
    }
    std::string_view raw(ent->d_name);
    if (raw == "." || raw == "..") continue;
    bool is_dir;
    if (ent->d_type != DT_UNKNOWN) {
      is_dir = ent->d_type == DT_DIR;
    } else {
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(last_os_error());
      }
      is_dir = S_ISDIR(st.st_mode);
    }
    entries.push_back(FsEntry{path / Path(std::string(raw)), utf8_lossy(raw), is_dir});
  }
  return entries;
}

Result<void> NativeBackend::remove_file(const Path& path) const {
  if (::unlink(path.c_str()) != 0) return fail(last_os_error());
  return {};
}

Result<void> NativeBackend::remove_dir_all(const Path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(last_os_error());
  // A link given as the folder itself is removed as a link; its target is left alone.
  if (S_ISLNK(st.st_mode)) return remove_file(path);
  return remove_tree(AT_FDCWD, path.c_str(), true);
}

Result<void> NativeBackend::copy_file(const Path& from, const Path& to) const {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(last_os_error());
  Fd in_owned(in);
  struct stat st {};
  if (::fstat(in, &st) != 0) return fail(last_os_error());
  const mode_t perms = st.st_mode & 07777;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perms);
  if (out < 0) return fail(last_os_error());
  Fd out_owned(out);
  // An existing target (or the umask) must not decide the permission bits.
  if (::fchmod(out, perms) != 0) return fail(last_os_error());
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    if (auto r = write_all(out, std::string_view(buf, static_cast<std::size_t>(n))); !r) return r;
  }
  if (::close(out_owned.release()) != 0) return fail(last_os_error());
  return {};
}

}  // namespace purlwick_lib::fs
