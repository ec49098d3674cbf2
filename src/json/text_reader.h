#pragma once
// The low-level pieces of the two record readers: a pull reader over a file's text (with the
// exact syntax messages and positions) and the value-side helpers that name what was found.
// Record code does not use this directly; record_impl.h builds on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace purlwick_lib::json::detail {

// Raised inside the readers and turned into the error text at the read_file/read_value edge.
// An error made by a value check ("invalid type", "missing field") has no position yet; the
// text reader gives it the position it has reached when the error passes through.
struct ReadError {
  std::string message;
  bool positioned = false;
  std::size_t offset = 0;  // byte offset the position is computed from
};

[[noreturn]] void throw_custom(std::string message);

// A number as read: an integer kept whole, or a double for everything else.
struct Number {
  enum class Kind { PosInt, NegInt, Float } kind = Kind::PosInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// "integer `5`", "floating point `1.0`", ...
std::string describe(const Number& n);
// What a value is, for "invalid type"/"invalid value" messages.
std::string describe(const Value& v);
Number as_number(const Value& v, bool& is_number);
// `"text"` with quotation marks, backslashes and control characters escaped.
std::string describe_string(std::string_view s);

[[noreturn]] void throw_invalid_type(std::string_view found, std::string_view expected);
[[noreturn]] void throw_invalid_value(std::string_view found, std::string_view expected);
[[noreturn]] void throw_invalid_length(std::size_t n, std::string_view expected);
[[noreturn]] void throw_missing_field(std::string_view key);
[[noreturn]] void throw_duplicate_field(std::string_view key);
[[noreturn]] void throw_unknown_variant(std::string_view word, const std::string_view* words,
                                        std::size_t count);

// Integer checks shared by both readers; the expectation texts are the kind names.
std::int64_t check_signed(const Number& n, std::int64_t min, std::int64_t max,
                          std::string_view expected);
std::uint64_t check_unsigned(const Number& n, std::uint64_t max, std::string_view expected);
double check_f64(const Number& n, std::string_view expected);

class TextReader {
 public:
  static constexpr int kEnd = -1;

  explicit TextReader(std::string_view text) : s_(text) {}

  // Skips white space and returns the next byte (0..255) or kEnd.
  int peek_ws();
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : kEnd; }
  void eat() { ++i_; }
  std::size_t offset() const { return i_; }

  // A syntax error just past the byte looked at (or at the end).
  [[noreturn]] void fail_peek(std::string_view message) const;
  // A syntax error at the current position (just past the last byte consumed).
  [[noreturn]] void fail_here(std::string_view message) const;
  // Gives an unpositioned error the current position.
  void fix(ReadError& e) const;

  // Expects the rest of a literal (after its first byte was eaten).
  void parse_ident(std::string_view rest);
  // At '-' or a digit, not yet eaten.
  Number parse_number();
  // After the opening quote was eaten.
  std::string parse_string();
  // Skips any well-formed value; not counted against the nesting limit.
  void ignore_value();
  // The value ahead is of the wrong kind: consume a scalar whole and raise the invalid-type
  // error (positioned), or raise a syntax error.
  [[noreturn]] void fail_invalid_type(std::string_view expected);

  // Nesting limit over the arrays and objects the record reader enters.
  void enter();
  void leave() { ++remaining_depth_; }

  // Sequence and map walking, as a pull reader of records needs them.
  bool seq_has_next(bool& first);
  void end_seq();
  // Returns false at '}' (not consumed); otherwise reads the key.
  bool map_next_key(bool& first, std::string& key);
  void map_colon();
  void end_map();
  // After an error inside an object: the closing brace is still consumed when it is next.
  void end_map_after_error();
  void end_seq_after_error();
  // Only white space may follow the value.
  void end();

  // A whole value into a Value (for json::parse).
  Value parse_value();

 private:
  void parse_escape(std::string& out, bool validate);
  std::uint16_t decode_hex_escape();
  void ignore_number();
  void ignore_string();
  void scan_string(std::string* out);

  std::string_view s_;
  std::size_t i_ = 0;
  int remaining_depth_ = 128;
};

// Formats "<message> at line L column C" for the byte offset in text.
std::string with_position(std::string_view text, const ReadError& e);

}  // namespace purlwick_lib::json::detail
