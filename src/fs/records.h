#pragma once
// Record files of the workspace: read and parse, write in the pretty form, and the
// read-change-stamp-write every command that edits a record goes through. The caller picks the
// lock held around it.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fs/backend.h"
#include "json/record.h"
#include "util/time.h"

namespace purlwick_lib::fs {

// Parses a whole record file's text; nothing on any failure.
template <class Record>
std::optional<Record> parse_record(std::string_view text) {
  auto r = json::read_file<Record>(text);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// The record at `path`: the backend's error unchanged, or Json when it does not parse.
template <class Record>
Result<Record> read_record(const FsBackend& backend, const Path& path) {
  auto text = backend.read_to_string(path);
  if (!text) return fail(text.error());
  auto record = json::read_file<Record>(*text);
  if (!record) return fail(PwkError::json(std::move(record.error())));
  return std::move(*record);
}

// Replaces the record at `path` with its pretty form.
template <class Record>
Result<void> write_record(const FsBackend& backend, const Path& path, const Record& record) {
  return backend.write_atomic(path, json::write_pretty(record));
}

template <class Record>
concept StampedRecord = requires(Record r) {
  { r.updated_at } -> std::convertible_to<std::string>;
};

// Stamps updated_at with the current time and writes the record.
template <StampedRecord Record>
Result<void> stamp_and_write(const FsBackend& backend, const Path& path, Record& record) {
  record.updated_at = util::time::now_rfc3339();
  return write_record(backend, path, record);
}

// Reads the record, applies `change` (Result<void>(Record&)), stamps and writes it; the record as
// written. A failing change ends it before anything is written.
template <StampedRecord Record, class Change>
Result<Record> update_record(const FsBackend& backend, const Path& path, Change&& change) {
  auto record = read_record<Record>(backend, path);
  if (!record) return record;
  if (auto ok = change(*record); !ok) return fail(ok.error());
  if (auto ok = stamp_and_write(backend, path, *record); !ok) return fail(ok.error());
  return record;
}

}  // namespace purlwick_lib::fs
