#pragma once
// A parsed JSON value, as the bridge holds a command's arguments. Object keys are kept sorted by
// their bytes and a repeated key keeps its last value.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace purlwick_lib::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

struct Null {
  bool operator==(const Null&) const = default;
};
// Numbers keep how they were written: an integer (no fraction, no exponent, within 64 bits)
// is PosInt or NegInt; everything else, "-0" included, is a double.
struct PosInt {
  std::uint64_t value;
  bool operator==(const PosInt&) const = default;
};
struct NegInt {
  std::int64_t value;  // always < 0
  bool operator==(const NegInt&) const = default;
};

class Value {
 public:
  using Storage = std::variant<Null, bool, PosInt, NegInt, double, std::string, Array, Object>;

  Value() : v_(Null{}) {}
  Value(Null) : v_(Null{}) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  Value(PosInt i) : v_(i) {}
  Value(NegInt i) : v_(i) {}
  static Value integer(std::int64_t i);  // PosInt for i >= 0, NegInt otherwise

  bool is_null() const { return std::holds_alternative<Null>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  const Object* as_object() const { return std::get_if<Object>(&v_); }
  // Member lookup; nullptr when this is not an object or has no such key.
  const Value* find(std::string_view key) const;

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }
  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

// Parses one whole JSON text (RFC 8259, strict). The error is the reader's message with
// " at line L column C".
std::expected<Value, std::string> parse(std::string_view text);

// Compact text of a value (objects in key order).
std::string to_compact(const Value& value);

// Writes `s` as a JSON string literal (quotes included) with the record escaping rules.
void append_quoted(std::string& out, std::string_view s);
// The shortest round-trip float form used in records and messages (0.0, 1e+16, 2.5e-7, null).
std::string format_f64(double d);

}  // namespace purlwick_lib::json
