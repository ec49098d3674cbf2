// Parsed values (bridge payloads) and the writer's number and string forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/record.h"
#include "json/value.h"

namespace purlwick_lib::json {
namespace {

// The variant alternative should tell how the number was written. Unsigned integers become PosInt,
// negative ones NegInt, and a fraction or exponent gives a double, so "5" and "5.0" have different
// expected values. Integers outside the 64-bit ranges fall back to double: 18446744073709551615
// still fits PosInt, one more does not. "-0" is a double because an integer cannot hold its sign,
// and "1e-400" underflows to zero instead of failing.
TEST(JsonValues, NumbersKeepHowTheyWereWritten) {
  struct Case {
    const char* text;
    Value expected;
  } cases[] = {
      {"5", Value(PosInt{5})},
      {"-3", Value(NegInt{-3})},
      {"0", Value(PosInt{0})},
      {"-0", Value(-0.0)},
      {"5.0", Value(5.0)},
      {"5e0", Value(5.0)},
      {"1E2", Value(100.0)},
      {"18446744073709551615", Value(PosInt{UINT64_MAX})},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-9223372036854775808", Value(NegInt{INT64_MIN})},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"1e-400", Value(0.0)},
      {"0.1", Value(0.1)},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.expected) << c.text;
  }
  // Since -0.0 == 0.0 for doubles, the table's comparison cannot prove the sign survived; signbit
  // can.
  EXPECT_TRUE(std::signbit(std::get<double>(parse("-0")->storage())));
}

// The input gives "b" twice, first 1 and then "two", and the later value must win. Output follows
// key order, not input order, so the empty key comes first.
TEST(JsonValues, ObjectsSortKeysAndKeepTheLastDuplicate) {
  auto v = parse(R"( {"b":1,"a":[true,false,null],"b":"two","":{}} )");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(to_compact(*v), R"({"":{},"a":[true,false,null],"b":"two"})");
  // Stops the test here on a missing key, because the next line dereferences the pointer.
  ASSERT_NE(v->find("b"), nullptr);
  EXPECT_EQ(*v->find("b")->as_string(), "two");
  EXPECT_EQ(v->find("c"), nullptr);
  // Looking up a key in a value that is not an object gives null, the same answer as for an absent
  // key.
  EXPECT_EQ(Value(PosInt{1}).find("a"), nullptr);
  EXPECT_EQ(to_compact(Value::integer(-7)), "-7");
  EXPECT_EQ(to_compact(Value::integer(7)), "7");
  // A default-constructed Value is written as null.
  EXPECT_EQ(to_compact(Value(Array{Value(1.5), Value("x"), Value()})), R"([1.5,"x",null])");
}

TEST(JsonValues, ParseErrors) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1e99999999999", "number out of range at line 1 column 11"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"truth", "expected ident at line 1 column 4"},
      {"// c\n1", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n}", "trailing characters at line 2 column 1"},
      {"\"\\uDFFF\"", "lone leading surrogate in hex escape at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.error) << c.text;
  }
  // Only the start of the message is checked, which leaves the column open for this very long
  // exponent.
  EXPECT_TRUE(parse("1e99999999999999999999999999999999999999999999999999999999999999999999"
                    "99999999999999999999999999999999999999999999999999999999999999999999")
                  .error()
                  .starts_with("number out of range"));
  // A huge exponent is an error only when the value would be too large. Zero digits stay zero, and
  // a huge negative exponent underflows to zero.
  EXPECT_EQ(*parse("0e99999999999"), Value(0.0));
  EXPECT_EQ(*parse("1e-99999999999"), Value(0.0));
}

// Fixed notation runs from 0.00001 up to below 1e16; outside that the exponent form is used, with
// an explicit plus sign for large values. Whole numbers keep ".0" so that they parse as doubles
// again. JSON has no NaN or infinity, so these become null and skip the read-back.
TEST(JsonValues, FloatForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {6.0, "6.0"},
      {100.0, "100.0"},
      {1.25, "1.25"},
      {-1.25, "-1.25"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {2.5e-7, "2.5e-7"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e+16"},
      {1.5e20, "1.5e+20"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_f64(c.value), c.text);
    EXPECT_EQ(write_compact(c.value), c.text);
    // Every finite form reads back to the same value.
    if (std::isfinite(c.value)) {
      auto back = read_value<double>(*parse(c.text));
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, c.value);
    }
  }
}

TEST(JsonValues, StringEscaping) {
  struct Case {
    // A std::string, not a char pointer, so the row with an embedded NUL keeps its three bytes.
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there", R"("tab\there")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"Grüße ✓ 😀", "\"Grüße ✓ 😀\""},
  };
  for (const auto& c : cases) {
    // append_quoted adds to what the string already holds, so each row starts with an empty one.
    std::string out;
    append_quoted(out, c.in);
    EXPECT_EQ(out, c.out);
    // And back again.
    auto back = parse(out);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back->as_string(), c.in);
  }
}

}  // namespace
}  // namespace purlwick_lib::json
