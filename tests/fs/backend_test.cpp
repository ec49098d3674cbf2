// NativeBackend on a real temporary folder.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "fs/backend.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::PwkError;
using purlwick_lib::fs::NativeBackend;

// Runs the real backend against real files and checks its results and the exact errors it gives.
// Each test makes its own TempDir, prepares files there with plain filesystem calls, calls the one
// shared backend and then inspects the disk on its own. Most tests loop over a table of cases,
// with SCOPED_TRACE naming the case that failed. Expected failures are built by the helpers below
// and compared by value, so an error with the wrong errno fails the test.
const NativeBackend backend;

PwkError os(int code) { return PwkError::io_errno(code); }
PwkError not_utf8() {
  return PwkError::io(purlwick_lib::error::IoError::custom("stream did not contain valid UTF-8"));
}

// Uses lstat, so a link would report its own mode and not its target's. The mask 07777 drops the
// file type bits and keeps the permission, set-id and sticky bits. A failed lstat is recorded as a
// test failure and gives 0.
mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(Backend, ReadToStringChecksUtf8) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string bytes;
    bool ok;
  };
  // The accepted edge row holds U+0080, U+FFFF and U+10FFFF. The refused rows sit just past the
  // rules: C0 AF spells "/" in two bytes instead of one, ED A0 80 would be the surrogate U+D800,
  // and F4 90 80 80 would be U+110000, one above the highest code point.
  const std::vector<Case> cases = {
      {"ascii", "{\"a\":1}", true},
      {"empty", "", true},
      {"multibyte", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\xa7\xb6", true},
      {"edge code points", "\xc2\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf", true},
      {"lone ff", "ab\xff", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
      {"truncated at end", "x\xe2\x82", false},
      {"lone continuation", "\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto p = dir / "f.json";
    write_text(p, c.bytes);
    auto r = backend.read_to_string(p);
    if (c.ok) {
      // ASSERT leaves the test on failure, so the result is dereferenced below only when it holds
      // a value.
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_EQ(*r, c.bytes);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), not_utf8());
      EXPECT_EQ(r.error().display(), "IO error: stream did not contain valid UTF-8");
    }
    // Bytes come back whatever they hold.
    auto b = backend.read_bytes(p);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(std::string(purlwick_lib::fs::as_view(*b)), c.bytes);
  }
}

TEST(Backend, ReadFailuresAreOsErrors) {
  TempDir dir;
  write_text(dir / "file", "x");
  struct Case {
    stdfs::path path;
    int code;
  };
  // A folder is a case of its own because Linux lets it be opened for reading and refuses only the
  // read itself, so EISDIR has to be caught at that later step.
  const std::vector<Case> cases = {
      {dir / "missing.json", ENOENT},
      {dir.path(), EISDIR},
      {dir / "file" / "below", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto s = backend.read_to_string(c.path);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), os(c.code));
    auto b = backend.read_bytes(c.path);
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error(), os(c.code));
  }
  // The displayed text joins the system's message with the number; ENOENT is 2 on Linux.
  EXPECT_EQ(backend.read_to_string(dir / "missing").error().display(),
            "IO error: No such file or directory (os error 2)");
}

TEST(Backend, WriteBytesCreatesAndTruncates) {
  TempDir dir;
  auto p = dir / "a.bin";
  // The explicit length keeps the embedded NUL: 16 letters and spaces, the NUL and the "x" make 18
  // bytes. The 3-byte write that follows must leave none of them behind.
  ASSERT_TRUE(backend.write_bytes(p, std::string("long old content\0x", 18)).has_value());
  ASSERT_TRUE(backend.write_bytes(p, "new").has_value());
  EXPECT_EQ(read_text(p), "new");
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"a.bin"});  // no temporary
  // The parent folder is not created on the way; a missing one is an error.
  EXPECT_EQ(backend.write_bytes(dir / "no" / "a.bin", "x").error(), os(ENOENT));
}

TEST(Backend, ExistsFollowsLinksAndNeverFails) {
  TempDir dir;
  write_text(dir / "file", "x");
  stdfs::create_directory(dir / "folder");
  stdfs::create_symlink(dir / "file", dir / "to-file");
  stdfs::create_directory_symlink(dir / "folder", dir / "to-folder");
  // Nothing is ever created at "gone", so this link has no target and counts as not existing.
  stdfs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    stdfs::path path;
    bool exists;
  };
  // Paths that cannot be looked up at all, such as one below a regular file or the empty path,
  // give plain false because exists has no way to report an error.
  const std::vector<Case> cases = {
      {dir / "file", true},          {dir / "folder", true},     {dir / "to-file", true},
      {dir / "to-folder", true},     {dir / "dangling", false},  {dir / "missing", false},
      {dir / "file" / "x", false},   {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(backend.exists(c.path), c.exists);
  }
}

// Mode bits do not bind root, which the tests run as in CI; there the probe runs in a child
// process as `nobody`. The probe's answer.
bool as_unprivileged(const std::function<bool()>& probe) {
  // Without root the mode bits already apply, so the probe can run in this process.
  if (::geteuid() != 0) return probe();
  const passwd* nobody = ::getpwnam("nobody");
  EXPECT_NE(nobody, nullptr);
  if (nobody == nullptr) return false;
  // The ids are copied out because getpwnam returns storage that a later lookup may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // The child works on a copy of this process's memory, so nothing the probe changes there comes
  // back. Its answer travels only through the exit status: 1 for true, 0 for false, 2 when the
  // user could not be switched.
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: groups and gid go first, because after setuid the process no longer has
    // the right to change them. _exit skips exit handlers and the flushing of stdio buffers
    // inherited from the test process, which would otherwise run twice.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(probe() ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "the probe could not run as nobody";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(Backend, ExistsIsFalseBehindAFolderWeMayNotEnter) {
  using stdfs::perms;
  // Together these bits are 0755: others may list and enter the folder but not write to it.
  const perms open_dir = perms::owner_all | perms::group_read | perms::group_exec |
                         perms::others_read | perms::others_exec;
  TempDir dir;
  write_text(dir / "open" / "inside", "x");
  write_text(dir / "locked" / "inside", "x");
  // Looking up a path needs search permission on each folder along it, so the temporary folder has
  // to be open to other users too. Otherwise the cases expected to be true would fail for the
  // wrong reason.
  stdfs::permissions(dir.path(), open_dir);
  stdfs::permissions(dir / "open", open_dir);
  stdfs::permissions(dir / "locked", perms::none);
  // The locked folder itself is still seen, since finding it needs search permission only on its
  // parent. Finding "inside" needs that permission on the locked folder, which has none.
  struct Case {
    stdfs::path path;
    bool exists;
  } cases[] = {
      {dir / "open" / "inside", true},  // the same user sees into a folder it may enter
      {dir / "locked", true},
      {dir / "locked" / "inside", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(as_unprivileged([&] { return backend.exists(c.path); }), c.exists);
  }
  // Gives the owner access again so that the folder's content can be deleted afterwards without
  // root. The loop uses only EXPECT, so a failed case does not skip this line.
  stdfs::permissions(dir / "locked", perms::owner_all);
}

TEST(Backend, CreateDirAll) {
  TempDir dir;
  write_text(dir / "file", "x");
  // umask can be read only by setting it, so the old value is put back straight away.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct Case {
    stdfs::path path;
    int code;  // 0: success
  };
  // The rows depend on their order: "a/b" exists already only because the row before it made
  // "a/b/c".
  const std::vector<Case> cases = {
      {dir / "a" / "b" / "c", 0},
      {dir / "a" / "b", 0},          // exists already
      {dir / "t" / "s" / "", 0},     // trailing separator
      {dir / "file", EEXIST},        // a file in the way
      {dir / "file" / "sub", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = backend.create_dir_all(c.path);
    if (c.code == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().display();
      EXPECT_TRUE(stdfs::is_directory(c.path));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), os(c.code));
    }
  }
  // "b" was made only as a parent of "c", so this checks that folders on the way get the ordinary
  // mode as well. With a umask of 022 the result is 0755.
  EXPECT_EQ(mode_of(dir / "a" / "b"), 0777 & ~mask);
}

TEST(Backend, ReadDirListsEntriesWithLossyNames) {
  TempDir dir;
  auto d = dir / "list";
  struct Case {
    std::string raw;   // bytes of the name on disk
    std::string name;  // expected UTF-8 name
    bool is_dir;
  };
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xef\xbf\xbd";
  // The name "a\xff" "b" is split into two literals because "\xffb" would be read as one hex
  // escape. F0 9F 98 is the start of a four-byte character, so its three bytes become a single
  // replacement, whereas neither byte of C0 AF can begin or continue a valid sequence.
  const std::vector<Case> cases = {
      {"plain.json", "plain.json", false},
      {".hidden", ".hidden", false},
      {"Strick\xc3\xa9", "Strick\xc3\xa9", false},
      {"a\xff" "b", "a" + fffd + "b", false},
      {"\xe2\x82x", fffd + "x", false},       // truncated sequence: one replacement
      {"\xc0\xaf", fffd + fffd, false},        // two bad bytes: two replacements
      {"\xf0\x9f\x98", fffd, false},           // truncated at the end
      {"sub", "sub", true},
  };
  stdfs::create_directories(d);
  for (const auto& c : cases) {
    if (c.is_dir) {
      stdfs::create_directory(d / c.raw);
    } else {
      write_text(d / c.raw, "x");
    }
  }
  stdfs::create_directory_symlink(d / "sub", d / "link-to-sub");

  auto r = backend.read_dir(d);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // The extra entry is the link made above. An exact count also rules out "." and ".." as well as
  // entries dropped for their odd names.
  ASSERT_EQ(r->size(), cases.size() + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries are found by their raw bytes, since a folder is listed in no fixed order and a lossy
    // name cannot be turned back into the one on disk.
    auto it = std::find_if(r->begin(), r->end(),
                           [&](const auto& e) { return e.path.filename().string() == c.raw; });
    ASSERT_NE(it, r->end());
    EXPECT_EQ(it->path, d / c.raw);  // the bytes are kept in the path
    EXPECT_EQ(it->name, c.name);
    EXPECT_EQ(it->is_dir, c.is_dir);
    EXPECT_TRUE(backend.exists(it->path));
  }
  auto link = std::find_if(r->begin(), r->end(), [](const auto& e) { return e.name == "link-to-sub"; });
  ASSERT_NE(link, r->end());
  // A link to a folder is not reported as a folder, although exists follows it. Code that walks
  // down by is_dir therefore does not pass through links.
  EXPECT_FALSE(link->is_dir);
  EXPECT_TRUE(backend.exists(link->path));

  EXPECT_EQ(backend.read_dir(dir / "missing").error(), os(ENOENT));
  EXPECT_EQ(backend.read_dir(d / "plain.json").error(), os(ENOTDIR));
  auto empty = backend.read_dir(d / "sub");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(Backend, RemoveFile) {
  TempDir dir;
  write_text(dir / "target", "keep");
  write_text(dir / "file", "x");
  stdfs::create_symlink(dir / "target", dir / "link");
  stdfs::create_directory(dir / "folder");
  EXPECT_TRUE(backend.remove_file(dir / "file").has_value());
  EXPECT_TRUE(backend.remove_file(dir / "link").has_value());
  EXPECT_EQ(backend.remove_file(dir / "file").error(), os(ENOENT));
  // Only the refusal is checked, not its code, because systems differ in the errno that unlink
  // gives for a folder.
  EXPECT_FALSE(backend.remove_file(dir / "folder").has_value());
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"folder", "target"}));
  EXPECT_EQ(read_text(dir / "target"), "keep");
}

TEST(Backend, RemoveDirAllNeverFollowsLinks) {
  TempDir dir;
  // Something outside the tree that links inside it point to.
  write_text(dir / "outside" / "precious", "keep");
  auto tree = dir / "tree";
  write_text(tree / "a.json", "x");
  write_text(tree / "deep" / "er" / "b.json", "x");
  write_text(tree / ".hidden" / "c", "x");
  // The link sits two levels down, so the rule is tested inside the recursion and not just at the
  // top.
  stdfs::create_directory_symlink(dir / "outside", tree / "deep" / "link-to-outside");
  stdfs::create_symlink(dir / "outside" / "precious", tree / "file-link");
  stdfs::create_symlink(dir / "nowhere", tree / "dangling");

  ASSERT_TRUE(backend.remove_dir_all(tree).has_value());
  // symlink_status does not follow links, so even a leftover link without a target would be
  // noticed.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tree)));
  EXPECT_EQ(read_text(dir / "outside" / "precious"), "keep");

  // A link given as the folder itself is removed as a link; its target stays whole.
  stdfs::create_directory_symlink(dir / "outside", dir / "folder-link");
  ASSERT_TRUE(backend.remove_dir_all(dir / "folder-link").has_value());
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "folder-link")));
  EXPECT_EQ(read_text(dir / "outside" / "precious"), "keep");

  EXPECT_EQ(backend.remove_dir_all(dir / "missing").error(), os(ENOENT));
  // A plain file is refused with ENOTDIR instead of being deleted.
  EXPECT_EQ(backend.remove_dir_all(dir / "outside" / "precious").error(), os(ENOTDIR));
  EXPECT_EQ(read_text(dir / "outside" / "precious"), "keep");
}

TEST(Backend, CopyFileKeepsBytesAndPermissions) {
  TempDir dir;
  struct Case {
    std::string content;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"", 0644},
      {std::string("%PDF-1.7\0\xff binary", 18), 0600},
      {std::string(200000, 'k'), 0755},  // several read chunks
  };
  for (const auto& c : cases) {
    // The trace prints the mode in decimal, so 0644 shows as 420.
    SCOPED_TRACE(c.mode);
    auto from = dir / "from.pdf";
    auto to = dir / "to.pdf";
    write_text(from, c.content);
    ::chmod(from.c_str(), c.mode);
    // The target starts out longer than the two small contents and with a mode that no case uses.
    // Leftover bytes or a kept old mode would therefore show up.
    write_text(to, "an older, longer file that must be replaced entirely");
    ::chmod(to.c_str(), 0660);
    ASSERT_TRUE(backend.copy_file(from, to).has_value());
    EXPECT_EQ(read_text(to), c.content);
    EXPECT_EQ(mode_of(to), c.mode);
  }
  EXPECT_EQ(backend.copy_file(dir / "missing", dir / "x").error(), os(ENOENT));
  // A missing source must be noticed before the target is created, or an empty file would stay
  // behind.
  EXPECT_FALSE(stdfs::exists(dir / "x"));
  EXPECT_EQ(backend.copy_file(dir / "from.pdf", dir / "no" / "x").error(), os(ENOENT));
}

TEST(Backend, WriteAtomicThroughTheBackend) {
  TempDir dir;
  auto p = dir / "workspace.json";
  ASSERT_TRUE(backend.write_atomic(p, "{}").has_value());
  // The second write goes over an existing file, and the listing below shows that no temporary
  // file remains beside it.
  ASSERT_TRUE(backend.write_atomic(p, "{\"v\":2}").has_value());
  EXPECT_EQ(read_text(p), "{\"v\":2}");
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"workspace.json"});
}

}  // namespace
