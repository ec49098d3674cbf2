/*
 * Makes a uniquely named folder and deletes its whole tree on destruction, ignoring errors there
 * because a destructor must not throw.
 */
#include "testing/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace purlwick_lib::testing {

namespace stdfs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X in place, so it needs this writable copy.
  std::string templ = (stdfs::temp_directory_path() / "purlwick-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + templ);
  path_ = templ;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Tests leave folders without permissions behind; give them back so that all can go.
  for (auto it = stdfs::recursive_directory_iterator(
           path_, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links; the second test keeps permissions outside the folder unchanged.
    // The increment enters the directory only afterwards.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    }
  }
  ec.clear();
  stdfs::permissions(path_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
  stdfs::remove_all(path_, ec);
}

}  // namespace purlwick_lib::testing
