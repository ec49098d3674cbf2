#pragma once
// Token writer behind write_pretty/write_compact. A type may also drive it itself through a
// member `template <class W> void write_json(W& w) const` (see record.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace purlwick_lib::json {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void begin_object();
  // Writes the separator, the indent and `"key": `; the value follows with one value call.
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool b);
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void f64(double d);  // NaN and the infinities as null
  void string(std::string_view s);

  // Writes any supported value (records, lists, optionals, enums, scalars); record_impl.h.
  template <class T>
  void value(const T& v);

  std::string& text() { return out_; }

 private:
  struct Level {
    bool array;
    bool empty;
  };
  void before_value();
  void newline_indent();

  bool pretty_;
  std::string out_;
  std::vector<Level> levels_;
};

}  // namespace purlwick_lib::json
