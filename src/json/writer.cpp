/*
 * Builds JSON text token by token in one string, with a stack of open arrays and objects to decide
 * on commas and indentation. In an array each value writes its own separator through
 * before_value(); in an object key() writes it, so a key call must precede each member's value.
 */
#include "json/writer.h"

#include <string>

#include "json/value.h"

namespace purlwick_lib::json {

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
  if (levels_.empty() || !levels_.back().array) return;  // in an object, key() did it
  Level& top = levels_.back();
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (pretty_) newline_indent();
}

void Writer::begin_object() {
  // The separator belongs to the enclosing level, so it is written before the new level is pushed.
  before_value();
  out_.push_back('{');
  levels_.push_back({false, true});
}

void Writer::key(std::string_view k) {
  Level& top = levels_.back();
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (pretty_) newline_indent();
  append_quoted(out_, k);
  out_.append(pretty_ ? ": " : ":");
}

void Writer::end_object() {
  const bool had_members = !levels_.back().empty;
  // Popping first makes the closing brace line up with the line that opened the object; an empty
  // one stays "{}".
  levels_.pop_back();
  if (pretty_ && had_members) newline_indent();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({true, true});
}

void Writer::end_array() {
  const bool had_elements = !levels_.back().empty;
  levels_.pop_back();
  if (pretty_ && had_elements) newline_indent();
  out_.push_back(']');
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::integer(std::int64_t i) {
  before_value();
  out_.append(std::to_string(i));
}

void Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  out_.append(std::to_string(u));
}

void Writer::f64(double d) {
  before_value();
  out_.append(format_f64(d));
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

}  // namespace purlwick_lib::json
