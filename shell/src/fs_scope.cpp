/*
 * Keeps the picked paths in resolved form and checks requested ones in that same form.
 */
#include "fs_scope.h"

#include <system_error>

namespace shell {

namespace {
std::filesystem::path resolved(const std::filesystem::path& p) {
  std::error_code ec;
  // Works for a save target that does not exist yet: the existing part is resolved, the rest
  // normalized.
  auto r = std::filesystem::weakly_canonical(p, ec);
  if (ec) return p.lexically_normal();
  return r;
}
}  // namespace

void FsScope::allow_file(const std::filesystem::path& p) {
  auto r = resolved(p);
  std::lock_guard lock(mutex_);
  files_.insert(std::move(r));
}

void FsScope::allow_folder(const std::filesystem::path& p) {
  auto r = resolved(p);
  std::lock_guard lock(mutex_);
  folders_.insert(std::move(r));
}

bool FsScope::allows(const std::filesystem::path& p) const {
  if (!p.is_absolute()) return false;
  auto r = resolved(p);
  std::lock_guard lock(mutex_);
  if (files_.contains(r) || folders_.contains(r)) return true;
  // With only /a picked, /a/b passes but /a/b/c does not, as its parent is /a/b.
  return folders_.contains(r.parent_path());
}

}  // namespace shell
