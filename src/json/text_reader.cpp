/*
 * Turns JSON text into typed values or a Value tree, and builds the error messages for input that
 * doesn't fit. The reader keeps one cursor, i_, over the text: callers peek past whitespace,
 * choose by the byte found, eat it, then call the routine for the rest of that token. Containers
 * are read by entering, asking repeatedly for the next element or key, leaving, and then ending,
 * which eats the closing bracket. Failures travel as ReadError; those raised without a position
 * get the cursor's offset later, and with_position turns the offset into a line and column. The
 * same messages and range checks serve values already held in a Value.
 */
#include "json/text_reader.h"

#include <locale.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "json/record.h"
#include "util/arith.h"
#include "util/utf8.h"

namespace purlwick_lib::json::detail {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Multiplying kOnes by a byte copies it into all eight lanes, so kOnes * '"' is
// 0x2222222222222222; kHighBits picks the top bit of each lane.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of each byte of w that is below n (n <= 0x80), and perhaps of bytes above such a
// byte: a borrow only starts at a byte below n, so the lowest bit set is always a true one.
constexpr std::uint64_t bytes_below(std::uint64_t w, unsigned n) {
  // With n = 0x20, a byte 0x1F becomes 0xFF after the subtraction and is marked, while 0x41
  // becomes 0x21 and is not. The & ~w drops bytes that had their high bit set from the start: 0xC3
  // - 0x20 = 0xA3 would otherwise look like a hit.
  return (w - kOnes * n) & ~w & kHighBits;
}

// The bytes of eight (read in memory order) that end a plain run in a string: quotation marks,
// backslashes, control characters. Zero when none does; else the lowest bit set is the first.
constexpr std::uint64_t run_ends(std::uint64_t w) {
  // The XOR turns a matching byte into zero, the one value below 1. Marks above the first may be
  // false, but the lowest mark of each term is true, so the lowest of the three combined is too.
  return bytes_below(w ^ (kOnes * '"'), 1) | bytes_below(w ^ (kOnes * '\\'), 1) |
         bytes_below(w, 0x20);
}

// Must accept exactly the bytes run_ends looks for, since scan_string uses this test for the tail
// of the text and the word test elsewhere.
bool ends_run(unsigned char d) { return d == '"' || d == '\\' || d < 0x20; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes without checking: surrogates and values above 0x10FFFF must be kept out by the caller,
// as parse_escape does. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Numbers are read in the "C" locale whatever the process locale is (GTK sets it from the
// environment, which may use a decimal comma).
double strtod_c(const std::string& text) {
  // Created on the first call and kept for the life of the process, so later numbers don't pay for
  // a new locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

// Leaves the error without a position, because the code that raises it may have no text at hand;
// TextReader::fix can add one afterwards.
void throw_custom(std::string message) { throw ReadError{std::move(message), false, 0}; }

// ---- what was found ----

std::string describe_string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out += "}";
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
          // C1 control characters, escaped like the C0 ones.
          const auto c1 = static_cast<unsigned char>(s[i + 1]);
          out += "\\u{";
          out.push_back(kHex[c1 >> 4]);
          out.push_back(kHex[c1 & 0xF]);
          out += "}";
          ++i;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::PosInt:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::NegInt:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Float:
      break;
  }
  return "floating point `" + format_f64(n.f) + "`";
}

// When v holds no number, the result is a default Number that means nothing, so is_number has to
// be tested before the result is used.
Number as_number(const Value& v, bool& is_number) {
  Number n;
  is_number = true;
  if (const auto* p = std::get_if<PosInt>(&v.storage())) {
    n.kind = Number::Kind::PosInt;
    n.u = p->value;
  } else if (const auto* m = std::get_if<NegInt>(&v.storage())) {
    n.kind = Number::Kind::NegInt;
    n.i = m->value;
  } else if (const auto* d = std::get_if<double>(&v.storage())) {
    n.kind = Number::Kind::Float;
    n.f = *d;
  } else {
    is_number = false;
  }
  return n;
}

std::string describe(const Value& v) {
  const auto& st = v.storage();
  if (std::holds_alternative<Null>(st)) return "null";
  if (const bool* b = std::get_if<bool>(&st)) return *b ? "boolean `true`" : "boolean `false`";
  if (const auto* s = std::get_if<std::string>(&st)) return "string " + describe_string(*s);
  if (std::holds_alternative<Array>(st)) return "sequence";
  if (std::holds_alternative<Object>(st)) return "map";
  bool is_number = false;
  // Every alternative that isn't a number has returned by now, so the flag needs no test.
  return describe(as_number(v, is_number));
}

void throw_invalid_type(std::string_view found, std::string_view expected) {
  throw_custom("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

void throw_invalid_value(std::string_view found, std::string_view expected) {
  throw_custom("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

void throw_invalid_length(std::size_t n, std::string_view expected) {
  throw_custom("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

void throw_missing_field(std::string_view key) {
  throw_custom("missing field `" + std::string(key) + "`");
}

void throw_duplicate_field(std::string_view key) {
  throw_custom("duplicate field `" + std::string(key) + "`");
}

void throw_unknown_variant(std::string_view word, const std::string_view* words,
                           std::size_t count) {
  // The wording depends on the count: two words read "`a` or `b`", three read "one of `a`, `b`,
  // `c`".
  std::string list;
  if (count == 1) {
    list = "`" + std::string(words[0]) + "`";
  } else if (count == 2) {
    list = "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  } else {
    list = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i) list += ", ";
      list += "`" + std::string(words[i]) + "`";
    }
  }
  throw_custom("unknown variant `" + std::string(word) + "`, expected " + list);
}

// Works on the kind the number was read as, so a float is a wrong type even when it is whole, such
// as 1.0. max must not be negative, because it is cast to unsigned for the comparison. With the
// range -128 to 127, 200 and -129 are both invalid values. The throwing helpers don't return, so
// no case runs into the next.
std::int64_t check_signed(const Number& n, std::int64_t min, std::int64_t max,
                          std::string_view expected) {
  switch (n.kind) {
    case Number::Kind::PosInt:
      if (n.u <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(n.u);
      throw_invalid_value(describe(n), expected);
    case Number::Kind::NegInt:
      if (n.i >= min) return n.i;
      throw_invalid_value(describe(n), expected);
    case Number::Kind::Float:
      break;
  }
  throw_invalid_type(describe(n), expected);
}

// A negative integer is reported as a bad value, not a bad type. The text -0 is different:
// parse_number makes it a float, so it ends in the type error.
std::uint64_t check_unsigned(const Number& n, std::uint64_t max, std::string_view expected) {
  switch (n.kind) {
    case Number::Kind::PosInt:
      if (n.u <= max) return n.u;
      throw_invalid_value(describe(n), expected);
    case Number::Kind::NegInt:
      throw_invalid_value(describe(n), expected);
    case Number::Kind::Float:
      break;
  }
  throw_invalid_type(describe(n), expected);
}

// Accepts every kind of number. Integers beyond 2^53 may be rounded to the nearest double.
double check_f64(const Number& n, std::string_view) {
  switch (n.kind) {
    case Number::Kind::PosInt:
      return static_cast<double>(n.u);
    case Number::Kind::NegInt:
      return static_cast<double>(n.i);
    case Number::Kind::Float:
      break;
  }
  return n.f;
}

float to_f32(double d) { return util::f64_to_f32(d); }

// ---- the text reader ----

int TextReader::peek_ws() {
  // Stops on the byte it returns without eating it, so calling it again is harmless. The cast
  // keeps bytes from 0x80 up from turning negative where char is signed.
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
    ++i_;
  }
  return kEnd;
}

// For an offending byte that was only peeked at: the offset counts it in, and the clamp keeps it
// within the text at the end of input. In "[x" with i_ at 1 the offset is 2, which becomes column
// 2.
void TextReader::fail_peek(std::string_view message) const {
  throw ReadError{std::string(message), true, std::min(s_.size(), i_ + 1)};
}

// For an offending byte that has already been eaten, so i_ counts it and nothing is added.
// Choosing the wrong one of the two fail functions shifts the reported column by one.
void TextReader::fail_here(std::string_view message) const {
  throw ReadError{std::string(message), true, i_};
}

// An error that already has a position keeps it, so outer levels can call this freely without
// hiding the inner place.
void TextReader::fix(ReadError& e) const {
  if (!e.positioned) {
    e.positioned = true;
    e.offset = i_;
  }
}

// The caller has eaten the first letter and passes the rest. The end of the text is tested before
// each byte, so "nul" reports an early end and "nux" a wrong identifier.
void TextReader::parse_ident(std::string_view rest) {
  for (const char want : rest) {
    if (i_ >= s_.size()) fail_here("EOF while parsing a value");
    if (s_[i_++] != want) fail_here("expected ident");
  }
}

Number TextReader::parse_number() {
  // Remembered because a float is converted from its original text, sign included, not from the
  // digits gathered below.
  const std::size_t start = i_;
  bool negative = false;
  if (peek() == '-') {
    eat();
    negative = true;
  }
  if (i_ >= s_.size()) fail_here("EOF while parsing a value");
  const char first = s_[i_++];
  std::uint64_t significand = 0;
  bool long_integer = false;
  bool nonzero = false;
  if (first == '0') {
    // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
    if (is_digit(peek())) fail_peek("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    nonzero = true;
    while (is_digit(peek())) {
      const auto d = static_cast<std::uint64_t>(peek() - '0');
      // Tests for overflow before it can happen. With 1844674407370955161 gathered, a next digit
      // of 5 just fits and gives UINT64_MAX, while 6 sets the flag. From then on digits are eaten
      // but not added, and the number is read as a float.
      if (!long_integer && significand > (UINT64_MAX - d) / 10) long_integer = true;
      if (!long_integer) significand = significand * 10 + d;
      eat();
    }
  } else {
    fail_here("invalid number");
  }

  bool is_float = long_integer;
  if (peek() == '.') {
    eat();
    bool digit = false;
    while (is_digit(peek())) {
      // Tells a true zero from a value with a nonzero digit in its fraction; the test for huge
      // exponents below depends on it.
      if (peek() != '0') nonzero = true;
      eat();
      digit = true;
    }
    if (!digit) fail_peek(peek() == kEnd ? "EOF while parsing a value" : "invalid number");
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    is_float = true;
    bool positive_exp = true;
    if (peek() == '+' || peek() == '-') {
      positive_exp = peek() == '+';
      eat();
    }
    if (i_ >= s_.size()) fail_here("EOF while parsing a value");
    if (!is_digit(static_cast<unsigned char>(s_[i_++]))) fail_here("invalid number");
    std::int64_t exp = s_[i_ - 1] - '0';
    while (is_digit(peek())) {
      exp = exp * 10 + (peek() - '0');
      // An exponent beyond 32 bits: refused if it would make the value infinite.
      if (exp > INT32_MAX) {
        if (nonzero && positive_exp) fail_here("number out of range");
        while (is_digit(peek())) eat();
        Number n;
        n.kind = Number::Kind::Float;
        n.f = negative ? -0.0 : 0.0;
        return n;
      }
      eat();
    }
  }

  Number n;
  if (!is_float) {
    if (!negative) {
      n.kind = Number::Kind::PosInt;
      n.u = significand;
    } else if (significand == 0) {
      // An integer can't hold the sign of -0, so it becomes a float.
      n.kind = Number::Kind::Float;
      n.f = -0.0;
    } else if (significand <= (std::uint64_t{1} << 63)) {
      // The negation is done in unsigned arithmetic so that the lowest value works: for
      // 9223372036854775808 the result is the bit pattern of INT64_MIN, where negating a signed
      // value would overflow.
      n.kind = Number::Kind::NegInt;
      n.i = static_cast<std::int64_t>(0 - significand);
    } else {
      // Fits in 64 unsigned bits but lies below INT64_MIN, for example -9223372036854775809, so
      // it's kept as a double with some loss of precision.
      n.kind = Number::Kind::Float;
      n.f = -static_cast<double>(significand);
    }
    return n;
  }
  n.kind = Number::Kind::Float;
  // The copy gives strtod the terminating null that a view into the text doesn't have.
  n.f = strtod_c(std::string(s_.substr(start, i_ - start)));
  // A value too large for a double, such as 1e400, is refused; one too small for it is accepted as
  // whatever strtod returns.
  if (std::isinf(n.f)) fail_here("number out of range");
  return n;
}

std::uint16_t TextReader::decode_hex_escape() {
  // i_ never passes the end, so the subtraction can't wrap. Moving i_ to the end places the error
  // there.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    fail_here("EOF while parsing a string");
  }
  int v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    // All four digits are taken before a bad one is reported, so the error lies after the whole
    // group. A bad digit gives -1, which the mask turns into 0xF; that does no harm because v is
    // then not returned.
    const int h = hex_value(static_cast<unsigned char>(s_[i_ + k]));
    if (h < 0) ok = false;
    v = (v << 4) | (h & 0xF);
  }
  i_ += 4;
  if (!ok) fail_here("invalid escape");
  return static_cast<std::uint16_t>(v);
}

// Called with the backslash already eaten; appends the decoded character to out.
void TextReader::parse_escape(std::string& out, bool validate) {
  if (i_ >= s_.size()) fail_here("EOF while parsing a string");
  const char c = s_[i_++];
  switch (c) {
    case '"':
      out.push_back('"');
      return;
    case '\\':
      out.push_back('\\');
      return;
    case '/':
      out.push_back('/');
      return;
    case 'b':
      out.push_back('\b');
      return;
    case 'f':
      out.push_back('\f');
      return;
    case 'n':
      out.push_back('\n');
      return;
    case 'r':
      out.push_back('\r');
      return;
    case 't':
      out.push_back('\t');
      return;
    case 'u':
      break;
    default:
      fail_here("invalid escape");
  }
  const std::uint16_t n1 = decode_hex_escape();
  if (!validate) return;  // a skipped value only has to be well-formed
  // A character above 0xFFFF is written as two escapes, the first from D800 to DBFF and the second
  // from DC00 to DFFF. A second half that comes first is refused here.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) fail_here("lone leading surrogate in hex escape");
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return;
  }
  for (const char want : {'\\', 'u'}) {
    if (i_ >= s_.size()) fail_here("EOF while parsing a string");
    if (s_[i_++] != want) fail_here("unexpected end of hex escape");
  }
  const std::uint16_t n2 = decode_hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) fail_here("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)));
}

// Starts after the opening quotation mark and eats the closing one. A null out means the string is
// skipped: it must still be well-formed, but nothing is kept and neither UTF-8 nor surrogate pairs
// are checked. A given out should be empty, since text is appended and the whole of it is
// validated.
void TextReader::scan_string(std::string* out) {
  std::string scratch;
  std::string& dst = out ? *out : scratch;
  const bool validate = out != nullptr;
  // Plain ASCII text is valid UTF-8; only a string with other bytes or escapes is checked.
  bool ascii = true;
  for (;;) {
    if (i_ >= s_.size()) fail_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      ++i_;
      break;
    }
    if (c == '\\') {
      ++i_;
      ascii = false;
      parse_escape(dst, validate);
      // Escapes still write to the scratch string when skipping; clearing it keeps it from growing
      // with the input.
      if (!validate) dst.clear();
      continue;
    }
    if (c < 0x20) {
      ++i_;
      fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // Copy the run of plain bytes in one go, finding its end eight bytes at a time.
    std::size_t j = i_ + 1;
    // Gathers the OR of all bytes in the run, in whatever lane they fall, so one test at the end
    // shows whether any had its high bit set. It starts with c, which is already known to be
    // plain.
    std::uint64_t high = c;
    for (;;) {
      // The word test needs eight readable bytes, and needs the first byte in memory to be the
      // lowest in the word. Otherwise the run is finished byte by byte.
      if (std::endian::native != std::endian::little || j + 8 > s_.size()) {
        for (; j < s_.size() && !ends_run(static_cast<unsigned char>(s_[j])); ++j) {
          high |= static_cast<unsigned char>(s_[j]);
        }
        break;
      }
      std::uint64_t w;
      // memcpy allows a load from an address that isn't aligned.
      std::memcpy(&w, s_.data() + j, 8);
      const std::uint64_t ends = run_ends(w);
      if (ends == 0) {
        high |= w;
        j += 8;
        continue;
      }
      // The mark is the top bit of its byte, so dividing its position by 8 gives the number of
      // plain bytes before it. For abc"defg it is bit 31, so plain is 3.
      const unsigned plain = static_cast<unsigned>(std::countr_zero(ends)) / 8;
      // Only the bytes before the end of the run count, because those after it may lie outside the
      // string. plain is at most 7 here, so the shift stays below 64.
      if (plain > 0) high |= w & ((std::uint64_t{1} << (8 * plain)) - 1);
      j += plain;
      break;
    }
    if ((high & kHighBits) != 0) ascii = false;
    if (validate) dst.append(s_.data() + i_, j - i_);
    // The byte that ended the run, or the end of the text, is dealt with at the top of the loop.
    i_ = j;
  }
  if (validate && !ascii && !util::utf8::valid(dst)) fail_here("invalid unicode code point");
}

std::string TextReader::parse_string() {
  std::string out;
  scan_string(&out);
  return out;
}

void TextReader::ignore_string() { scan_string(nullptr); }

// Follows the same grammar as parse_number but computes nothing, so a skipped 1e400 passes where
// reading it would fail.
void TextReader::ignore_number() {
  // Called at the first digit (a leading minus sign already eaten).
  const int c = i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : 0;
  if (c == '0') {
    if (is_digit(peek())) fail_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    fail_here("invalid number");
  }
  if (peek() == '.') {
    eat();
    bool digit = false;
    while (is_digit(peek())) {
      eat();
      digit = true;
    }
    if (!digit) fail_peek("invalid number");
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    const int d = i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : 0;
    if (!is_digit(d)) fail_here("invalid number");
    while (is_digit(peek())) eat();
  }
}

void TextReader::ignore_value() {
  // Iterative, so a skipped value may be nested to any depth.
  std::string frames;  // enclosing '[' and '{' below the current one
  // The innermost open bracket, or 0 when there is none to return to. Together with frames it
  // takes the place of a call stack.
  int enclosing = 0;
  for (;;) {
    int c = peek_ws();
    if (c == kEnd) fail_peek("EOF while parsing a value");
    int frame = 0;
    switch (c) {
      case 'n':
        eat();
        parse_ident("ull");
        break;
      case 't':
        eat();
        parse_ident("rue");
        break;
      case 'f':
        eat();
        parse_ident("alse");
        break;
      case '-':
        eat();
        ignore_number();
        break;
      case '"':
        eat();
        ignore_string();
        break;
      case '[':
      case '{':
        // The container around this one is saved before the new bracket becomes the current frame.
        if (enclosing) frames.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        eat();
        frame = c;
        break;
      default:
        if (!is_digit(c)) fail_peek("expected value");
        ignore_number();
    }

    bool accept_comma;
    if (frame) {
      // Straight after an opening bracket a closing one is fine but a comma is not; after a
      // complete value both are allowed.
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!frames.empty()) {
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    } else {
      return;
    }

    // Closes as many containers as end here, then stops before the next element. In [[1],2] the
    // value 1 is followed by ], which closes the inner array and takes the outer one from frames;
    // the comma then ends the loop, and 2 is read with the outer array as enclosing.
    for (;;) {
      c = peek_ws();
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
      if (!closes) {
        if (c == kEnd) {
          fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        }
        if (accept_comma) fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        // Reached only for the first element of a container that has just been opened.
        break;
      }
      eat();
      // The outermost container has closed, so the skipped value is complete.
      if (frames.empty()) return;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }

    // An object needs a key and a colon before its next value. A closing brace after a comma is
    // refused here, since it isn't a quotation mark.
    if (frame == '{') {
      c = peek_ws();
      if (c == kEnd) fail_peek("EOF while parsing an object");
      if (c != '"') fail_peek("key must be a string");
      eat();
      ignore_string();
      c = peek_ws();
      if (c == kEnd) fail_peek("EOF while parsing an object");
      if (c != ':') fail_peek("expected `:`");
      eat();
    }
    enclosing = frame;
  }
}

// Expects the cursor on the first byte of the value. A scalar is read in full so that the message
// can show it and the position falls after it; arrays and objects are only named and stay unread.
// If the scalar is itself malformed, its own syntax error is thrown instead.
void TextReader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      eat();
      parse_ident("ull");
      found = "null";
      break;
    case 't':
      eat();
      parse_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      parse_ident("alse");
      found = "boolean `false`";
      break;
    case '"':
      eat();
      found = "string " + describe_string(parse_string());
      break;
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (peek() != '-' && !is_digit(peek())) fail_peek("expected value");
      found = describe(parse_number());
  }
  ReadError e{"invalid type: " + found + ", expected " + std::string(expected), false, 0};
  fix(e);
  throw e;
}

void TextReader::enter() {
  // The level that brings the counter to zero is refused, so a counter of 3 admits two nested
  // containers. Callers enter before eating the bracket, which makes the error point at it.
  if (--remaining_depth_ == 0) fail_peek("recursion limit exceeded");
}

// Answers whether an element follows and leaves the cursor on it. The closing bracket is seen but
// not eaten; that is left to end_seq. The comma is required from the second element on, which is
// what first keeps track of.
bool TextReader::seq_has_next(bool& first) {
  int c = peek_ws();
  if (c == kEnd) fail_peek("EOF while parsing a list");
  if (c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (c != ',') fail_peek("expected `,` or `]`");
  eat();
  c = peek_ws();
  if (c == ']') fail_peek("trailing comma");
  if (c == kEnd) fail_peek("EOF while parsing a value");
  return true;
}

void TextReader::end_seq() {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return;
  }
  if (c == kEnd) fail_peek("EOF while parsing a list");
  if (c == ',') {
    eat();
    // Separates a comma with nothing after it from a list that holds more elements than the caller
    // wanted.
    if (peek_ws() == ']') fail_peek("trailing comma");
  }
  fail_peek("trailing characters");
}

// Never throws, so the error being handled isn't replaced. It only moves the cursor past the end
// of the list or the next comma, which affects the position only of an error that has none yet.
void TextReader::end_seq_after_error() {
  int c = peek_ws();
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    peek_ws();
  }
}

// The counterpart of seq_has_next for objects: it eats the comma and the key, leaves the colon to
// map_colon, and leaves the closing brace to end_map. A comma before the first key falls through
// to the last error, as it is no quotation mark.
bool TextReader::map_next_key(bool& first, std::string& key) {
  int c = peek_ws();
  if (c == '}') return false;
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c == kEnd) {
    fail_peek("EOF while parsing an object");
  } else if (first) {
    first = false;
  } else {
    fail_peek("expected `,` or `}`");
  }
  if (c == '"') {
    eat();
    key.clear();  // keeps its room for the next key
    scan_string(&key);
    return true;
  }
  if (c == '}') fail_peek("trailing comma");
  if (c == kEnd) fail_peek("EOF while parsing a value");
  fail_peek("key must be a string");
}

void TextReader::map_colon() {
  const int c = peek_ws();
  if (c == ':') {
    eat();
    return;
  }
  fail_peek(c == kEnd ? "EOF while parsing an object" : "expected `:`");
}

void TextReader::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    eat();
    return;
  }
  if (c == ',') fail_peek("trailing comma");
  fail_peek(c == kEnd ? "EOF while parsing an object" : "trailing characters");
}

void TextReader::end_map_after_error() {
  if (peek_ws() == '}') eat();
}

// parse_value stops after one value, so a caller that expects nothing else in the text has to call
// this afterwards.
void TextReader::end() {
  if (peek_ws() != kEnd) fail_peek("trailing characters");
}

// Recurses for nested containers, with enter limiting the depth, unlike ignore_value, which needs
// no limit.
Value TextReader::parse_value() {
  const int c = peek_ws();
  switch (c) {
    case kEnd:
      fail_peek("EOF while parsing a value");
    case 'n':
      eat();
      parse_ident("ull");
      return Value();
    case 't':
      eat();
      parse_ident("rue");
      return Value(true);
    case 'f':
      eat();
      parse_ident("alse");
      return Value(false);
    case '"':
      eat();
      return Value(parse_string());
    case '[': {
      enter();
      eat();
      Array a;
      bool first = true;
      while (seq_has_next(first)) a.push_back(parse_value());
      leave();
      end_seq();
      return Value(std::move(a));
    }
    case '{': {
      enter();
      eat();
      Object o;
      bool first = true;
      std::string key;
      while (map_next_key(first, key)) {
        map_colon();
        o.insert_or_assign(std::move(key), parse_value());  // last duplicate wins
        // A moved-from string has unspecified contents, so it's emptied before being used again.
        key.clear();
      }
      leave();
      end_map();
      return Value(std::move(o));
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) fail_peek("expected value");
  const Number n = parse_number();
  switch (n.kind) {
    case Number::Kind::PosInt:
      return Value(PosInt{n.u});
    case Number::Kind::NegInt:
      return Value(NegInt{n.i});
    case Number::Kind::Float:
      break;
  }
  return Value(n.f);
}

std::string with_position(std::string_view text, const ReadError& e) {
  const std::size_t offset = std::min(e.offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t nl = before.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return e.message + " at line " + std::to_string(line) + " column " +
         std::to_string(offset - line_start);
}

// ---- scalar kinds ----

std::string text_string(TextReader& r) {
  const int c = r.peek_ws();
  if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
  // The whitespace has been skipped by now, as fail_invalid_type requires.
  if (c != '"') r.fail_invalid_type("a string");
  r.eat();
  return r.parse_string();
}

bool text_bool(TextReader& r) {
  const int c = r.peek_ws();
  if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
  if (c == 't') {
    r.eat();
    r.parse_ident("rue");
    return true;
  }
  if (c == 'f') {
    r.eat();
    r.parse_ident("alse");
    return false;
  }
  r.fail_invalid_type("a boolean");
}

// Checks only that a number is there. Whether it fits the wanted type is for check_signed,
// check_unsigned or check_f64 to decide.
Number text_number(TextReader& r, std::string_view expected) {
  const int c = r.peek_ws();
  if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
  if (c != '-' && !is_digit(c)) r.fail_invalid_type(expected);
  return r.parse_number();
}

Value text_any(TextReader& r) { return r.parse_value(); }

// This and the two functions below take values that are already parsed, so their errors carry no
// position.
std::string value_string(const Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  throw_invalid_type(describe(v), "a string");
}

bool value_bool(const Value& v) {
  if (const bool* b = std::get_if<bool>(&v.storage())) return *b;
  throw_invalid_type(describe(v), "a boolean");
}

Number value_number(const Value& v, std::string_view expected) {
  bool is_number = false;
  Number n = as_number(v, is_number);
  if (!is_number) throw_invalid_type(describe(v), expected);
  return n;
}

// Recurses once per nesting level, with no depth limit of its own. Members are written in the
// order in which Object iterates, each key directly before its value.
void Codec<Value>::write(Writer& w, const Value& v) {
  const auto& st = v.storage();
  if (std::holds_alternative<Null>(st)) {
    w.null();
  } else if (const bool* b = std::get_if<bool>(&st)) {
    w.boolean(*b);
  } else if (const auto* p = std::get_if<PosInt>(&st)) {
    w.unsigned_integer(p->value);
  } else if (const auto* m = std::get_if<NegInt>(&st)) {
    w.integer(m->value);
  } else if (const auto* d = std::get_if<double>(&st)) {
    w.f64(*d);
  } else if (const auto* s = std::get_if<std::string>(&st)) {
    w.string(*s);
  } else if (const auto* a = std::get_if<Array>(&st)) {
    w.begin_array();
    for (const Value& e : *a) write(w, e);
    w.end_array();
  } else if (const auto* o = std::get_if<Object>(&st)) {
    w.begin_object();
    for (const auto& [k, e] : *o) {
      w.key(k);
      write(w, e);
    }
    w.end_object();
  }
}

// ---- string_or_vec ----

void KindCodec<StringOrVec, std::vector<std::string>>::text(TextReader& r,
                                                            std::vector<std::string>& out) {
  // Cleared first, so nothing from an earlier read remains; after an error out may hold the
  // elements read before it.
  out.clear();
  const int c = r.peek_ws();
  std::string found;
  switch (c) {
    case TextReader::kEnd:
      r.fail_peek("EOF while parsing a value");
    case '"': {
      r.eat();
      std::string s = r.parse_string();
      // An empty string means an empty list. This applies only to a bare string: [""] still gives
      // one empty element.
      if (!s.empty()) out.push_back(std::move(s));
      return;
    }
    case '[':
      r.enter();
      r.eat();
      try {
        bool first = true;
        while (r.seq_has_next(first)) out.push_back(text_string(r));
      } catch (ReadError& e) {
        // Runs before fix, so an error without a position is placed after the skipped bracket or
        // comma.
        r.end_seq_after_error();
        r.fix(e);
        throw;
      }
      r.leave();
      r.end_seq();
      return;
    case '{': {
      // The object is entered before it is refused.
      r.enter();
      r.eat();
      ReadError e{"invalid type: map, expected " + std::string(kExpected), false, 0};
      // For {} this steps over the closing brace, so the error is placed after it; with members
      // inside, the position is at the first key.
      r.end_map_after_error();
      r.fix(e);
      throw e;
    }
    case 'n':
      r.eat();
      r.parse_ident("ull");
      found = "null";
      break;
    case 't':
      r.eat();
      r.parse_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      r.eat();
      r.parse_ident("alse");
      found = "boolean `false`";
      break;
    default:
      if (c != '-' && !is_digit(c)) r.fail_peek("expected value");
      found = describe(r.parse_number());
  }
  ReadError e{"invalid type: " + found + ", expected " + std::string(kExpected), false, 0};
  r.fix(e);
  throw e;
}

void KindCodec<StringOrVec, std::vector<std::string>>::value(const Value& v,
                                                             std::vector<std::string>& out) {
  // Gives the same results as the text form for strings and arrays, including the empty list for
  // an empty string.
  out.clear();
  if (const std::string* s = v.as_string()) {
    if (!s->empty()) out.push_back(*s);
    return;
  }
  const Array* a = v.as_array();
  if (!a) throw_invalid_type(describe(v), kExpected);
  for (const Value& e : *a) out.push_back(value_string(e));
}

}  // namespace purlwick_lib::json::detail
