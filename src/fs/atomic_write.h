#pragma once
// Replacing a file in one step: the content goes to a temporary beside the target, which a
// rename then puts in its place, so a reader sees the old file or the whole new one.

#include <functional>
#include <string_view>

#include "fs/backend.h"

namespace purlwick_lib::fs {

// The temporary beside `target`: extension of the last component replaced by "tmp"
// (project.json -> project.tmp, notes -> notes.tmp, .hidden -> .hidden.tmp).
Path temp_path_for(const Path& target);

// Writes the content into the open temporary.
using FillFile = std::function<Result<void>(int fd)>;

enum class TempFile {
  // temp_path_for(target), created or truncated, flushed to disk before the rename; on failure
  // it stays where it is and the next write to the same target reuses it.
  Named,
  // A fresh hidden name beside the target that no other writer shares, removed on failure;
  // not flushed (files that can be made again from their source).
  Fresh,
};

// The one write-to-temporary-then-rename. On failure `target` is untouched.
Result<void> write_then_rename(const Path& target, TempFile temp, const FillFile& fill);

// write_then_rename with TempFile::Named and `data` as the content.
Result<void> write_atomic(const Path& target, std::string_view data);

}  // namespace purlwick_lib::fs
