/*
 * Turns JSON text or parsed values into C++ objects and writes them back, picking the code for
 * each type at compile time. read_file hands a TextReader to the Codec of the target type,
 * read_value hands it a Value, and nested members recurse through the Codecs of their own types. A
 * record runs its fields() list once per key in the object form and then once more with
 * MissingKeys, or a single time over the whole list in the array form. Failures travel as
 * ReadError exceptions up to read_file or read_value, which turn them into the error of the
 * std::expected. Writing enters at Writer::value, which the optional and vector Codecs call again
 * for what they hold.
 */
#pragma once
// Templates of record.h. Each supported type has a Codec with three operations: read from the
// file reader, read from a parsed value, write to the token writer. Records go through their
// fields() list with small visitors; everything else is a fixed kind.
//
// A type that writes itself declares
//   template <class W> void write_json(W& w) const;
// and uses w.begin_object(), w.key("k"), w.value(x) (any supported value), w.end_object(),
// w.begin_array(), w.end_array(). Both the pretty and the compact writer drive it, so the same
// member serves files and replies. Such a type is write-only unless it also declares fields()
// and kRecordName, in which case those are used for reading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/text_reader.h"
#include "json/writer.h"

namespace purlwick_lib::json {

namespace detail {

// Left undefined on purpose of the language: a type that matches no specialisation below fails to
// compile instead of being read or written in some default way.
template <class T>
struct Codec;

template <class T>
concept RecordType = requires {
  T::kRecordName;
};
// EnumWords has no general definition, so an enumeration without its own specialisation does not
// satisfy this and gets no Codec.
template <class T>
concept WordEnum = std::is_enum_v<T> && requires {
  EnumWords<T>::words;
};
template <class T>
concept SelfWriting = requires(const T& t, Writer& w) {
  t.write_json(w);
};

// The kind of a field that names none; KindCodec then falls back to the plain Codec of the
// member's type.
struct DefaultKind {};

// ---- scalar kinds (text_reader.cpp) ----
std::string text_string(TextReader& r);
bool text_bool(TextReader& r);
Number text_number(TextReader& r, std::string_view expected);
Value text_any(TextReader& r);
std::string value_string(const Value& v);
bool value_bool(const Value& v);
Number value_number(const Value& v, std::string_view expected);
// Nearest float; beyond the float range an infinity of the same sign.
float to_f32(double d);
// Positions an error raised by a value check at the reader's current place.
template <class F>
auto fixed(TextReader& r, F&& f) {
  try {
    // The error is caught by reference and rethrown with a bare throw, so the outer handlers
    // receive the same object with what fix changed in it.
    return f();
  } catch (ReadError& e) {
    r.fix(e);
    throw;
  }
}

template <>
struct Codec<std::string> {
  static void text(TextReader& r, std::string& out) { out = text_string(r); }
  static void value(const Value& v, std::string& out) { out = value_string(v); }
  static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<bool> {
  static void text(TextReader& r, bool& out) { out = text_bool(r); }
  static void value(const Value& v, bool& out) { out = value_bool(v); }
  static void write(Writer& w, bool b) { w.boolean(b); }
};

template <class I>
struct IntName;
template <>
struct IntName<std::int32_t> {
  static constexpr std::string_view name = "i32";
};
template <>
struct IntName<std::int64_t> {
  static constexpr std::string_view name = "i64";
};
template <>
struct IntName<std::uint8_t> {
  static constexpr std::string_view name = "u8";
};
template <>
struct IntName<std::uint16_t> {
  static constexpr std::string_view name = "u16";
};
template <>
struct IntName<std::uint32_t> {
  static constexpr std::string_view name = "u32";
};
template <>
struct IntName<std::uint64_t> {
  static constexpr std::string_view name = "u64";
};

template <class I>
I checked_int(const Number& n) {
  constexpr std::string_view name = IntName<I>::name;
  if constexpr (std::is_signed_v<I>) {
    return static_cast<I>(
        check_signed(n, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), name));
  } else {
    return static_cast<I>(check_unsigned(n, std::numeric_limits<I>::max(), name));
  }
}

// An integer type needs an IntName to be supported; bool has its own Codec above and is kept out
// here.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         requires { IntName<I>::name; }) struct Codec<I> {
  static void text(TextReader& r, I& out) {
    Number n = text_number(r, IntName<I>::name);
    // The number has been read in full by now, so a failed range check is raised outside the
    // reader and needs fixed to get its position.
    out = fixed(r, [&] { return checked_int<I>(n); });
  }
  static void value(const Value& v, I& out) {
    out = checked_int<I>(value_number(v, IntName<I>::name));
  }
  static void write(Writer& w, I i) {
    if constexpr (std::is_signed_v<I>) {
      w.integer(i);
    } else {
      w.unsigned_integer(i);
    }
  }
};

template <>
struct Codec<double> {
  static void text(TextReader& r, double& out) { out = check_f64(text_number(r, "f64"), "f64"); }
  static void value(const Value& v, double& out) { out = check_f64(value_number(v, "f64"), "f64"); }
  static void write(Writer& w, double d) { w.f64(d); }
};

template <>
struct Codec<float> {
  static void text(TextReader& r, float& out) {
    // The number is first checked as a double and then narrowed, so 1e300 passes the check and
    // ends as infinity.
    out = to_f32(check_f64(text_number(r, "f32"), "f32"));
  }
  static void value(const Value& v, float& out) {
    out = to_f32(check_f64(value_number(v, "f32"), "f32"));
  }
  static void write(Writer& w, float f) { w.f64(static_cast<double>(f)); }
};

template <>
struct Codec<Value> {
  static void text(TextReader& r, Value& out) { out = text_any(r); }
  static void value(const Value& v, Value& out) { out = v; }
  static void write(Writer& w, const Value& v);  // text_reader.cpp
};

template <class T>
struct Codec<std::optional<T>> {
  static void text(TextReader& r, std::optional<T>& out) {
    // No other supported value begins with n, so one byte decides: from here the text must go on
    // as null, and a misspelt word is an error rather than a try at T.
    if (r.peek_ws() == 'n') {
      r.eat();
      r.parse_ident("ull");
      out.reset();
      return;
    }
    // Reading into a separate object leaves out untouched when the inner read throws. T has to be
    // default constructible for this.
    T inner{};
    Codec<T>::text(r, inner);
    out = std::move(inner);
  }
  static void value(const Value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T inner{};
    Codec<T>::value(v, inner);
    out = std::move(inner);
  }
  static void write(Writer& w, const std::optional<T>& o) {
    if (o) {
      w.value(*o);
    } else {
      w.null();
    }
  }
};

// Reads the elements of an entered array, then its end; `each` reads one element.
template <class F>
void text_seq(TextReader& r, std::string_view expected, F&& each) {
  int c = r.peek_ws();
  if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
  if (c != '[') r.fail_invalid_type(expected);
  r.enter();
  r.eat();
  try {
    bool first = true;
    while (r.seq_has_next(first)) each();
  } catch (ReadError& e) {
    r.end_seq_after_error();
    r.fix(e);
    throw;
  }
  r.leave();
  r.end_seq();
}

template <class T>
struct Codec<std::vector<T>> {
  static void text(TextReader& r, std::vector<T>& out) {
    // Drops whatever the member held before, such as a default list. If a later element fails, out
    // keeps the elements read so far; read_file then discards the whole object with it.
    out.clear();
    text_seq(r, "a sequence", [&] {
      T item{};
      Codec<T>::text(r, item);
      out.push_back(std::move(item));
    });
  }
  static void value(const Value& v, std::vector<T>& out) {
    const Array* a = v.as_array();
    if (!a) throw_invalid_type(describe(v), "a sequence");
    out.clear();
    out.reserve(a->size());
    for (const Value& e : *a) {
      T item{};
      Codec<T>::value(e, item);
      out.push_back(std::move(item));
    }
  }
  static void write(Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& item : list) w.value(item);
    w.end_array();
  }
};

// ---- enumerations ----
template <class E>
constexpr std::size_t word_count() {
  return EnumWords<E>::words.size();
}

// The position of the word is the value of the enumerator: with the words active, hibernating,
// complete, the text "hibernating" is found at index 1 and becomes static_cast<E>(1). The match is
// exact, including case. Reordering the words without the enumerators would change the meaning of
// files already written.
template <class E>
E enum_from_word(std::string_view word) {
  const auto& words = EnumWords<E>::words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word) return static_cast<E>(i);
  }
  throw_unknown_variant(word, words.data(), words.size());
}

template <WordEnum E>
struct Codec<E> {
  // Accepts the bare word or an object with the word as its single key and null as its value. Both
  // forms look the word up under fixed, so an unknown word is reported with a position.
  static void text(TextReader& r, E& out) {
    int c = r.peek_ws();
    if (c == '"') {
      r.eat();
      std::string word = r.parse_string();
      out = fixed(r, [&] { return enum_from_word<E>(word); });
      return;
    }
    if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
    if (c != '{') r.fail_peek("expected value");
    // {"word": null}
    r.enter();
    r.eat();
    c = r.peek_ws();
    if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
    if (c != '"') r.fail_invalid_type("variant identifier");
    r.eat();
    std::string word = r.parse_string();
    out = fixed(r, [&] { return enum_from_word<E>(word); });
    r.map_colon();
    c = r.peek_ws();
    if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
    if (c != 'n') r.fail_invalid_type("unit");
    r.eat();
    r.parse_ident("ull");
    r.leave();
    c = r.peek_ws();
    if (c == '}') {
      r.eat();
      return;
    }
    // A second key is found by looking at its first byte, so the position is past that byte.
    r.fail_peek(c == TextReader::kEnd ? "EOF while parsing an object" : "expected value");
  }
  static void value(const Value& v, E& out) {
    if (const std::string* s = v.as_string()) {
      out = enum_from_word<E>(*s);
      return;
    }
    const Object* o = v.as_object();
    if (!o) throw_invalid_type(describe(v), "string or map");
    if (o->size() != 1) throw_invalid_value("map", "map with a single key");
    // The word is looked up before its value is tested, so an unknown word is the error reported
    // even when the value is not null either.
    out = enum_from_word<E>(o->begin()->first);
    if (!o->begin()->second.is_null()) {
      throw_invalid_type(describe(o->begin()->second), "unit");
    }
  }
  // The value indexes the word list directly, so e must be one of 0..N-1.
  static void write(Writer& w, E e) { w.string(EnumWords<E>::words[static_cast<std::size_t>(e)]); }
};

// ---- custom kinds ----
template <class Kind, class T>
struct KindCodec : Codec<T> {};

template <>
struct KindCodec<StringOrVec, std::vector<std::string>> {
  static constexpr std::string_view kExpected = "string or array of strings";
  static void text(TextReader& r, std::vector<std::string>& out);    // text_reader.cpp
  static void value(const Value& v, std::vector<std::string>& out);  // text_reader.cpp
  // Writing gives the array form whatever form was read, so a file holding "wool" comes back as
  // ["wool"] once its record is written.
  static void write(Writer& w, const std::vector<std::string>& list) {
    Codec<std::vector<std::string>>::write(w, list);
  }
};

// ---- records ----
template <class T>
std::string struct_name() {
  return "struct " + std::string(T::kRecordName);
}

// Visitors that treat required, optional and defaulted fields alike: all three classes go to
// Derived::field<M, K>(name, member).
template <class Derived>
struct EveryFieldAlike {
  template <class M, class K = DefaultKind>
  void required(std::string_view name, M& m, K = {}) {
    static_cast<Derived&>(*this).template field<M, K>(name, m);
  }
  template <class M, class K = DefaultKind>
  void optional(std::string_view name, M& m, K = {}) {
    static_cast<Derived&>(*this).template field<M, K>(name, m);
  }
  // type_identity_t keeps the default out of deduction, so M comes from the member alone and the
  // default is converted to it. Otherwise a string literal as the default of a std::string member
  // would give two different types for M.
  template <class M, class K = DefaultKind>
  void defaulted(std::string_view name, M& m, const std::type_identity_t<M>&, K = {}) {
    static_cast<Derived&>(*this).template field<M, K>(name, m);
  }
};

struct FieldCounter : EveryFieldAlike<FieldCounter> {
  std::size_t n = 0;
  template <class M, class K>
  void field(std::string_view, M&) {
    ++n;
  }
};

template <class T>
std::size_t field_count() {
  // Counted once per record type, on first use. Initialisation of a local static is thread-safe,
  // which matters because parallel_list may parse records of one type on several threads at once.
  static const std::size_t n = [] {
    FieldCounter c;
    T probe{};
    probe.fields(c);
    return c.n;
  }();
  return n;
}

// Object form, file: reads the value of `key` into its field, if the record names it.
struct TextKeyReader : EveryFieldAlike<TextKeyReader> {
  TextReader& r;
  std::string_view key;
  std::vector<bool>& seen;
  std::size_t index = 0;
  bool matched = false;

  template <class M, class K>
  void field(std::string_view name, M& m) {
    if (!matched && name == key) {
      matched = true;
      // Tested before the colon and the value are read, so a repeated key never overwrites the
      // value read first.
      if (seen[index]) throw_duplicate_field(name);
      seen[index] = true;
      r.map_colon();
      KindCodec<K, M>::text(r, m);
    }
    ++index;
  }
};

// Object form, value: one member of the parsed object.
struct ValueKeyReader : EveryFieldAlike<ValueKeyReader> {
  std::string_view key;
  const Value& v;
  std::vector<bool>& seen;
  std::size_t index = 0;
  bool matched = false;

  template <class M, class K>
  void field(std::string_view name, M& m) {
    if (!matched && name == key) {
      matched = true;
      seen[index] = true;
      KindCodec<K, M>::value(v, m);
    }
    ++index;
  }
};

// Object form: settles the keys that were not given, in field order.
struct MissingKeys {
  const std::vector<bool>& seen;
  std::size_t index = 0;

  template <class M, class K = DefaultKind>
  void required(std::string_view name, M&, K = {}) {
    if (!seen[index++]) throw_missing_field(name);
  }
  template <class M, class K = DefaultKind>
  void optional(std::string_view, M& m, K = {}) {
    // Assigned even though the object is fresh, so a member with an initialiser of its own still
    // ends up empty when its key is absent.
    if (!seen[index++]) m = M{};
  }
  template <class M, class K = DefaultKind>
  void defaulted(std::string_view, M& m, const std::type_identity_t<M>& d, K = {}) {
    if (!seen[index++]) m = d;
  }
};

// Array form, file: element i is field i.
struct TextSeqReader {
  TextReader& r;
  const std::string& expected;  // "struct X with N elements"
  bool first = true;
  std::size_t index = 0;

  template <class M, class K>
  bool next(M& m) {
    if (!r.seq_has_next(first)) return false;
    KindCodec<K, M>::text(r, m);
    return true;
  }
  template <class M, class K = DefaultKind>
  void required(std::string_view, M& m, K = {}) {
    if (!next<M, K>(m)) throw_invalid_length(index, expected);
    ++index;
  }
  // Position stands in for the name here, so an optional field cannot be left out as in the object
  // form; it has to be given, as null if need be.
  template <class M, class K = DefaultKind>
  void optional(std::string_view, M& m, K = {}) {
    if (!next<M, K>(m)) throw_invalid_length(index, expected);
    ++index;
  }
  template <class M, class K = DefaultKind>
  void defaulted(std::string_view, M& m, const std::type_identity_t<M>& d, K = {}) {
    if (!next<M, K>(m)) m = d;
    ++index;
  }
};

// Array form, value.
struct ValueSeqReader {
  const Array& a;
  const std::string& expected;
  std::size_t index = 0;

  template <class M, class K = DefaultKind>
  void required(std::string_view, M& m, K = {}) {
    if (index >= a.size()) throw_invalid_length(index, expected);
    KindCodec<K, M>::value(a[index++], m);
  }
  template <class M, class K = DefaultKind>
  void optional(std::string_view n, M& m, K k = {}) {
    required(n, m, k);
  }
  template <class M, class K = DefaultKind>
  void defaulted(std::string_view, M& m, const std::type_identity_t<M>& d, K = {}) {
    if (index >= a.size()) {
      m = d;
    } else {
      KindCodec<K, M>::value(a[index], m);
    }
    // Advances past a defaulted field as well, so the following fields keep their own positions.
    ++index;
  }
};

struct FieldWriter : EveryFieldAlike<FieldWriter> {
  Writer& w;
  // With a constructor this is not an aggregate, so it is made as FieldWriter{w}, without the
  // empty braces for the base class that the key readers need.
  explicit FieldWriter(Writer& writer) : w(writer) {}
  template <class M, class K>
  void field(std::string_view name, const M& m) {
    w.key(name);
    KindCodec<K, std::remove_const_t<M>>::write(w, m);
  }
};

template <RecordType T>
struct Codec<T> {
  static void text(TextReader& r, T& out) {
    int c = r.peek_ws();
    if (c == TextReader::kEnd) r.fail_peek("EOF while parsing a value");
    if (c == '{') {
      r.enter();
      r.eat();
      try {
        std::vector<bool> seen(field_count<T>(), false);
        bool first = true;
        std::string key;
        while (r.map_next_key(first, key)) {
          // The leading empty braces initialise the base class; the rest follows the order of the
          // members.
          TextKeyReader kr{{}, r, key, seen};
          out.fields(kr);
          // An unknown key is no error: its value is still read past, as the reader would
          // otherwise stand in front of it when asked for the next key.
          if (!kr.matched) {
            r.map_colon();
            r.ignore_value();
          }
        }
        // Runs inside the try, so that a missing required field also gets a position.
        MissingKeys mk{seen};
        out.fields(mk);
      } catch (ReadError& e) {
        r.end_map_after_error();
        r.fix(e);
        throw;
      }
      r.leave();
      r.end_map();
    } else if (c == '[') {
      r.enter();
      r.eat();
      try {
        const std::string expected =
            struct_name<T>() + " with " + std::to_string(field_count<T>()) + " elements";
        TextSeqReader sr{r, expected};
        out.fields(sr);
      } catch (ReadError& e) {
        r.end_seq_after_error();
        r.fix(e);
        throw;
      }
      r.leave();
      r.end_seq();
    } else {
      r.fail_invalid_type(struct_name<T>());
    }
  }

  static void value(const Value& v, T& out) {
    if (const Object* o = v.as_object()) {
      std::vector<bool> seen(field_count<T>(), false);
      for (const auto& [key, member] : *o) {
        ValueKeyReader kr{{}, key, member, seen};
        out.fields(kr);
      }
      MissingKeys mk{seen};
      out.fields(mk);
    } else if (const Array* a = v.as_array()) {
      const std::size_t n = field_count<T>();
      const std::string expected = struct_name<T>() + " with " + std::to_string(n) + " elements";
      ValueSeqReader sr{*a, expected};
      out.fields(sr);
      // Checked after the fields are read, so a bad element is reported before a surplus one. Too
      // few elements were already settled by ValueSeqReader.
      if (a->size() > n) throw_invalid_length(a->size(), "fewer elements in array");
    } else {
      throw_invalid_type(describe(v), struct_name<T>());
    }
  }

  static void write(Writer& w, const T& record) {
    // Tested first, so a record with both write_json and fields() is written by the former and
    // read through the latter.
    if constexpr (SelfWriting<T>) {
      record.write_json(w);
    } else {
      w.begin_object();
      FieldWriter fw{w};
      // fields() is not const because the readers fill the members through the same list;
      // FieldWriter takes each member as const and changes none.
      const_cast<T&>(record).fields(fw);
      w.end_object();
    }
  }
};

// Types that only write themselves (e.g. tagged unions).
template <SelfWriting T>
requires(!RecordType<T>) struct Codec<T> {
  static void write(Writer& w, const T& v) { v.write_json(w); }
};

}  // namespace detail

template <class T>
void Writer::value(const T& v) {
  // Keeps string literals away from Codec, which has no specialisation for character arrays.
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    string(v);  // also literals and string views
  } else {
    detail::Codec<T>::write(*this, v);
  }
}

template <class T>
std::expected<T, std::string> read_file(std::string_view text) {
  detail::TextReader r(text);
  T out{};
  try {
    detail::Codec<T>::text(r, out);
    // Inside the try, so an error raised after the value itself has been read is positioned and
    // returned like the others.
    r.end();
  } catch (detail::ReadError& e) {
    r.fix(e);
    return std::unexpected(detail::with_position(text, e));
  }
  return out;
}

template <class T>
std::expected<T, std::string> read_value(const Value& value) {
  T out{};
  try {
    detail::Codec<T>::value(value, out);
  } catch (detail::ReadError& e) {
    return std::unexpected(std::move(e.message));
  }
  return out;
}

template <class T>
std::string write_pretty(const T& value) {
  Writer w(true);
  w.value(value);
  return std::move(w.text());
}

template <class T>
std::string write_compact(const T& value) {
  Writer w(false);
  w.value(value);
  return std::move(w.text());
}

// Lends out's buffer to the writer, which adds to the text already there, and takes it back
// afterwards, so nothing is copied. While value is written out is empty, so value must not refer
// to text inside it. In parallel_list out already holds a key: with the key at 100 and 20 bytes
// long, the JSON begins at 120.
template <class T>
void append_compact(std::string& out, const T& value) {
  Writer w(false);
  w.text().swap(out);
  w.value(value);
  w.text().swap(out);
}

}  // namespace purlwick_lib::json
