/*
 * Implements the storage interface with direct POSIX calls, turning each failed call's errno into
 * an Io error. Whole-file reads and writes go to the shared loops and to the atomic writer, while
 * folder creation, tree removal, listing and copying are done here. Descriptors and directory
 * streams sit in small owners, so early returns close them. Folder trees are removed relative to
 * open descriptors, not by rebuilt paths, and links inside them are unlinked, not entered.
 */
#include "fs/backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/atomic_write.h"
#include "fs/file_io.h"
#include "util/utf8.h"

namespace purlwick_lib::fs {

namespace {

// Call it straight after the failing call: any later system call may overwrite errno.
PwkError last_os_error() { return PwkError::io_errno(errno); }

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // Two owners of one descriptor would close it twice, and the second close could hit a number
  // already reused.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership: with fd at -1 the destructor does nothing, and the caller must close the
  // result.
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

// stat follows links, so a link to a folder counts as a folder.
bool is_dir(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir, where a folder already there counts as made. The failure's own errno is taken before
// the folder is looked at, since that look sets errno again.
int make_dir(const Path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int e = errno;
  // ENOENT means a missing parent, which create_dir_all_impl handles. Other errors, such as
  // EEXIST, are forgiven when the folder is there.
  if (e != ENOENT && is_dir(path)) return 0;
  return e;
}

// Tries the deepest folder first and climbs only on ENOENT. With just /a present, /a/b/c fails,
// the recursion makes /a/b, and the second attempt makes /a/b/c.
Result<void> create_dir_all_impl(const Path& path, int depth) {
  // The parent of a relative one-part path is empty; that stands for the current folder and ends
  // the climb.
  if (path.empty()) return {};
  const int e = make_dir(path);
  if (e == 0) return {};
  if (e != ENOENT) return fail(PwkError::io_errno(e));
  Path parent = path.parent_path();
  // The root is its own parent, so without this test the recursion would not end there.
  if (parent == path || depth > 4096) return fail(PwkError::io_errno(ENOENT));
  if (auto r = create_dir_all_impl(parent, depth + 1); !r) return r;
  if (const int again = make_dir(path); again != 0) return fail(PwkError::io_errno(again));
  return {};
}

// Removes `name` below `parent_fd` (or the path itself at the top), never following links.
Result<void> remove_tree(int parent_fd, const char* name, bool top) {
  int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    // The entry is a file or a link, not a folder, so it is unlinked. At the top the same result
    // is an error.
    if (!top && (e == ENOTDIR || e == ELOOP)) {
      if (::unlinkat(parent_fd, name, 0) != 0) return fail(last_os_error());
      return {};
    }
    return fail(PwkError::io_errno(e));
  }
  // Covers a failing fdopendir, which leaves the descriptor with the caller.
  Fd owned(fd);
  DirHandle dir(::fdopendir(fd));
  if (!dir) return fail(last_os_error());
  owned.release();  // the DIR owns the descriptor now
  int dfd = ::dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(last_os_error());
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    Result<void> r;
    // Some file systems report no type. remove_tree then finds out by opening the entry, and
    // unlinks it if it is not a folder.
    if (ent->d_type == DT_DIR || ent->d_type == DT_UNKNOWN) {
      r = remove_tree(dfd, ent->d_name, false);
    } else if (::unlinkat(dfd, ent->d_name, 0) != 0) {
      r = fail(last_os_error());
    }
    // Something removed meanwhile is what we wanted anyway.
    if (!r && r.error() != PwkError::io_errno(ENOENT)) return r;
  }
  // Closes the stream, and dfd with it, before the emptied folder is removed.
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
  // Invalid text is refused rather than repaired, so a caller never gets altered content.
  if (!util::utf8::valid(text)) {
    return fail(PwkError::io(error::IoError::custom("stream did not contain valid UTF-8")));
  }
  return text;
}

Result<Bytes> NativeBackend::read_bytes(const Path& path) const { return read_file(path); }

Result<void> NativeBackend::write_bytes(const Path& path, std::string_view data) const {
  return write_file(path, data);
}

Result<void> NativeBackend::write_atomic(const Path& path, std::string_view data) const {
  // The fs:: is needed: the bare name would find this method and recurse.
  return fs::write_atomic(path, data);
}

bool NativeBackend::exists(const Path& path) const {
  struct stat st {};
  // Follows links, and any failure of stat reads as false, including a link whose target is
  // missing.
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> NativeBackend::create_dir_all(const Path& path) const {
  return create_dir_all_impl(path, 0);
}

// Entries come in the order the system gives them, unsorted. One entry whose type cannot be found
// fails the whole listing.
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
      // Does not follow links, so the fallback agrees with d_type, where a link is not a folder
      // either.
      if (::fstatat(::dirfd(dir.get()), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(last_os_error());
      }
      is_dir = S_ISDIR(st.st_mode);
    }
    // Open the entry through path, which keeps the raw bytes; name may hold replacement characters
    // and then no longer match the disk.
    entries.push_back(FsEntry{path / Path(std::string(raw)), util::utf8::lossy(raw), is_dir});
  }
  return entries;
}

Result<void> NativeBackend::remove_file(const Path& path) const {
  if (::unlink(path.c_str()) != 0) return fail(last_os_error());
  return {};
}

Result<void> NativeBackend::remove_dir_all(const Path& path) const {
  struct stat st {};
  // lstat looks at the link itself, where stat would report its target. A missing path is an error
  // here.
  if (::lstat(path.c_str(), &st) != 0) return fail(last_os_error());
  // A link given as the folder itself is removed as a link; its target is left alone.
  if (S_ISLNK(st.st_mode)) return remove_file(path);
  return remove_tree(AT_FDCWD, path.c_str(), true);
}

Result<void> NativeBackend::rename(const Path& from, const Path& to) const {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error());
  return {};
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
  // A close can report a late write error, so it is checked. Releasing first keeps the destructor
  // from closing the descriptor again.
  if (::close(out_owned.release()) != 0) return fail(last_os_error());
  return {};
}

}  // namespace purlwick_lib::fs
