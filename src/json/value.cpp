/*
 * Turns JSON text into a Value and supplies the string and number spellings used for JSON output.
 * parse() drives a TextReader over the whole text and turns a ReadError into an error string with
 * its position. append_quoted and format_f64 hold the escaping and float rules that the Writer
 * calls on for its tokens.
 */
#include "json/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "json/record.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace purlwick_lib::json {

Value Value::integer(std::int64_t i) {
  // Zero goes to PosInt, which keeps NegInt strictly negative; PosInt 0 and NegInt 0 would compare
  // unequal.
  if (i >= 0) return Value(PosInt{static_cast<std::uint64_t>(i)});
  return Value(NegInt{i});
}

const Value* Value::find(std::string_view key) const {
  const Object* o = as_object();
  if (!o) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

std::expected<Value, std::string> parse(std::string_view text) {
  detail::TextReader r(text);
  try {
    Value v = r.parse_value();
    r.end();
    return v;
  } catch (detail::ReadError& e) {
    // The offset must be settled first, because with_position computes line and column from it.
    r.fix(e);
    return std::unexpected(detail::with_position(text, e));
  }
}

std::string to_compact(const Value& value) { return write_compact(value); }

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    // Most text needs no escape: copy each plain run in one go.
    std::size_t j = i;
    while (j < s.size()) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    // The text ended inside a plain run, so nothing is left to escape and s[j] would be past the
    // end.
    if (j == s.size()) break;
    const auto c = static_cast<unsigned char>(s[j]);
    i = j + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:  // the other control characters
        // Byte 0x1F splits into nibbles 1 and 15 and ends as 1f after the two zeros.
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.push_back('"');
}

std::string format_f64(double d) {
  if (!std::isfinite(d)) return "null";
  if (d == 0.0) return std::signbit(d) ? "-0.0" : "0.0";

  // Shortest round-trip digits: "d[.ddd]e[+-]x".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t pos = 0;
  std::string out;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e_pos; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  // atoi takes the sign and the leading zero that to_chars writes, so "-07" becomes -7.
  const int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  // 1500 arrives as 1.5e+03: digits "15" and int_len 4, so two zeros and ".0" give 1500.0. 0.00025
  // has exponent -4 and gets three zeros after the point.
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else {
      const auto int_len = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out.push_back('.');
        out.append(digits, int_len);
      }
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  out += std::to_string(exp < 0 ? -exp : exp);
  return out;
}

}  // namespace purlwick_lib::json
