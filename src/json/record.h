#pragma once
// Declarative JSON records. A record type lists its fields once; the readers (file text with
// positions, parsed argument value without) and the writers (pretty file form, compact reply
// form) all work from that list.
//
// A record type R declares:
//
//   struct Subcounter {
//     std::string id;
//     std::optional<std::int32_t> target;
//     double thickness = 6.0;
//     std::vector<std::string> yarn;
//
//     static constexpr std::string_view kRecordName = "Subcounter";  // "struct Subcounter"
//     template <class V> void fields(V& v) {
//       v.required("id", id);
//       v.optional("target", target);           // std::optional<T>: missing or null -> absent
//       v.defaulted("thickness", thickness, 6.0);  // missing -> default; null refused
//       v.required("yarn", yarn, json::string_or_vec);  // a custom kind (see below)
//     }
//   };
//
// Field order in fields() is the file and reply order and the array-form order. Field C++
// types map to kinds: std::string "a string"; bool "a boolean"; std::int32_t "i32";
// std::uint32_t "u32"; std::uint64_t "u64"; std::uint8_t "u8"; double "f64"; float "f32"
// (read only); std::vector<T> "a sequence"; a record "struct <kRecordName>"; an enumeration E
// with EnumWords<E> (values 0..N-1) written as its word; std::optional<T> (null or T).
// Writers call fields() on a const_cast'ed copy-free reference; fields() must not mutate.
//
// A type may instead write itself (for example a tagged union whose first key is "type"):
//
//   template <class W> void write_json(W& w) const {
//     w.begin_object();
//     w.key("type"); w.value(std::string("conflicts"));
//     w.key("conflicts"); w.value(conflicts);  // any supported value
//     w.end_object();
//   }
//
// Both write_pretty and write_compact drive it (json::Writer, json/writer.h).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.h"

namespace purlwick_lib::json {

// Specialise for every enumeration written as a word, e.g.
//   template <> struct EnumWords<ProjectStatus> {
//     static constexpr std::array<std::string_view, 3> words{"active", "hibernating", "complete"};
//   };
template <class E>
struct EnumWords;

// Custom kind tag: a text ("" -> empty list, other text -> one element) or an array of texts;
// anything else fails with expectation "string or array of strings".
struct StringOrVec {};
inline constexpr StringOrVec string_or_vec{};

// Reads one record (or any supported type) from a whole file text. The error message ends with
// " at line L column C".
template <class T>
std::expected<T, std::string> read_file(std::string_view text);

// Reads from an already parsed argument value. Messages carry no position.
template <class T>
std::expected<T, std::string> read_value(const Value& value);

// Pretty file form: two-space indent, "\n" line breaks, no trailing newline.
template <class T>
std::string write_pretty(const T& value);

// Compact reply form.
template <class T>
std::string write_compact(const T& value);

// Appends the compact reply form of `value` to `out`, using out's own room.
template <class T>
void append_compact(std::string& out, const T& value);

// A text already in the compact reply form; a command that returns one answers it as it is.
struct RawJson {
  std::string text;
};

}  // namespace purlwick_lib::json

// The templates above are implemented here.
#include "json/record_impl.h"
