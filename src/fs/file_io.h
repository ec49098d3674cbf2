#pragma once
// Whole-file input and output on the local file system: the loops every reader and writer of
// the native side shares.

#include <string_view>

#include "fs/backend.h"

namespace purlwick_lib::fs {

// Writes every byte, carrying on after short writes and interrupted calls.
Result<void> write_all(int fd, std::string_view data);
// Reads to the end of the file.
Result<Bytes> read_all(int fd);

// The whole file at `path`.
Result<Bytes> read_file(const Path& path);
// Creates the file or truncates it, then writes every byte (no temporary, no flush).
Result<void> write_file(const Path& path, std::string_view data);

}  // namespace purlwick_lib::fs
