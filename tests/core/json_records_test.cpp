// Record reading and writing: file text with positions, parsed arguments, pretty and compact
// output, on the workspace records and a few test-only shapes.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/workspace.h"
#include "json/record.h"

namespace purlwick_lib::json {
namespace {

using commands::workspace::CustomTheme;
using commands::workspace::WorkspaceFile;

enum class Status { Active, Hibernating, Complete };

struct Proj {
  std::string id;
  Status status = Status::Active;
  std::vector<std::string> yarn;
  std::vector<std::string> tags;
  std::optional<std::uint32_t> page;
  std::optional<double> zoom;
  // This text, not the C++ type name, appears in messages such as "expected struct ...".
  static constexpr std::string_view kRecordName = "Proj";
  template <class V>
  void fields(V& v) {
    // One list of fields serves reading and writing. Its order is also the order of the written
    // keys and of the elements when a record is given as an array, so moving a line changes both.
    v.required("id", id);
    v.required("status", status);
    // With string_or_vec the field takes either a single string or an array of strings; `tags`
    // below lacks it and takes only an array.
    v.required("yarn", yarn, string_or_vec);
    v.required("tags", tags);
    // An optional field that is left out reads as nullopt, and nullopt is written as null, so the
    // key is still present in the output.
    v.optional("page", page);
    v.optional("zoom", zoom);
  }
};

struct Bar {
  std::string id;
  double position = 0;
  double thickness = 6.0;
  // Differs from the struct's name on purpose of the checks below: their messages say "struct
  // NavigationBar", which shows where the name is taken from.
  static constexpr std::string_view kRecordName = "NavigationBar";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("position", position);
    // The default also applies when the array form stops before this element, as in ["x",1].
    v.defaulted("thickness", thickness, 6.0);
  }
};

// Every field has a default, so a test can give just the one field it is about and get that
// field's error rather than one about a missing field.
struct Nums {
  std::int32_t i = 0;
  std::uint32_t u = 0;
  std::uint64_t big = 0;
  double f = 0;
  static constexpr std::string_view kRecordName = "Nums";
  template <class V>
  void fields(V& v) {
    v.defaulted("i", i, 0);
    v.defaulted("u", u, 0u);
    v.defaulted("big", big, std::uint64_t{0});
    v.defaulted("f", f, 0.0);
  }
};

// A list nested inside itself, to reach the nesting limit.
struct Tree {
  // A record may be given as an array, so in [[[]]] the brackets are by turns a Tree and its
  // `kids` list. Each bracket is therefore one level of nesting that the reader really enters.
  std::vector<Tree> kids;
  static constexpr std::string_view kRecordName = "Tree";
  template <class V>
  void fields(V& v) {
    v.defaulted("kids", kids, {});
  }
};

}  // namespace

// EnumWords belongs to the enclosing namespace and cannot be specialised inside the unnamed one,
// which is why that is closed above and opened again below.
template <>
struct EnumWords<Status> {
  // The words stand in the order of the enumerators, and the "expected one of" messages list them
  // in this order too, so a new Status needs its word at the same place.
  static constexpr std::array<std::string_view, 3> words{"active", "hibernating", "complete"};
};

namespace {

// Must match the output of write_pretty to the byte, including the missing newline at the end. The
// error positions below also count on its eight lines, with the closing brace alone on the last.
const char* const kSetupFile =
    "{\n"
    "  \"version\": 1,\n"
    "  \"theme\": \"latte\",\n"
    "  \"last_open_project_id\": null,\n"
    "  \"portrait_counters_bottom\": false,\n"
    "  \"custom_themes\": [],\n"
    "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n"
    "}";

// Reads straight from text, where messages carry a line and column. Gives "<ok>" on success, so
// that one table can hold both passing and failing cases.
template <class T>
std::string file_error(std::string_view text) {
  auto r = read_file<T>(text);
  return r ? std::string("<ok>") : r.error();
}

// Goes through a parsed value first, where messages carry no position. A syntax error gets a "<bad
// json: ...>" wrapper to tell it from an error found while filling the record.
template <class T>
std::string arg_error(std::string_view text) {
  auto v = parse(text);
  if (!v) return "<bad json: " + v.error() + ">";
  auto r = read_value<T>(*v);
  return r ? std::string("<ok>") : r.error();
}

TEST(JsonRecords, SetupFileRoundTripsByteForByte) {
  auto ws = read_file<WorkspaceFile>(kSetupFile);
  ASSERT_TRUE(ws) << ws.error();
  // Besides the field order, this fixes the two-space indentation, null for an unset option and []
  // on one line for an empty list.
  EXPECT_EQ(write_pretty(*ws), kSetupFile);
  EXPECT_EQ(write_compact(*ws),
            "{\"version\":1,\"theme\":\"latte\",\"last_open_project_id\":null,"
            "\"portrait_counters_bottom\":false,\"custom_themes\":[],"
            "\"updated_at\":\"2024-05-01T10:00:00+00:00\"}");
}

TEST(JsonRecords, SetupFileVariantsFailWithPositions) {
  std::string without_theme = kSetupFile;
  without_theme.erase(without_theme.find("  \"theme\""),
                      std::string("  \"theme\": \"latte\",\n").size());
  std::string theme_five = kSetupFile;
  // The 7 characters are "latte" with its quotation marks. The 5 then stands at column 12, after
  // two spaces, the quoted key, the colon and a space.
  theme_five.replace(theme_five.find("\"latte\""), 7, "5");

  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {without_theme, "missing field `theme` at line 7 column 1"},
      {theme_five, "invalid type: integer `5`, expected a string at line 3 column 12"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n\t ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF" + std::string(kSetupFile), "expected value at line 1 column 1"},
      {std::string(kSetupFile) + " x", "trailing characters at line 8 column 3"},
      {std::string(kSetupFile) + "{}", "trailing characters at line 8 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_error<WorkspaceFile>(c.text), c.error) << c.text;

  // White space after the value is accepted, unlike the two cases of trailing text above.
  EXPECT_TRUE(read_file<WorkspaceFile>(std::string(kSetupFile) + " \n\r\n\t "));
}

// Number kinds are kept strictly apart: 1.0 and 5e0 are refused for integer fields even though
// their values are whole. -0 counts as a floating point number because an integer has no negative
// zero, and so does 18446744073709551616, one more than 64 bits can hold.
TEST(JsonRecords, FileMessagesAndPositions) {
  struct Case {
    const char* text;
    // A wrong scalar is reported at its last character: in {"i":2147483648} the digits run from
    // column 6 to 15. A wrong list or map is reported before its bracket is taken, at column 5.
    // When the text ends too early, the column is the text's length.
    const char* error;
  } cases[] = {
      // integers and floats
      {R"({"i":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 15"},
      {R"({"i":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 16"},
      {R"({"u":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"({"u":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {R"({"i":1.0})", "invalid type: floating point `1.0`, expected i32 at line 1 column 8"},
      {R"({"u":5e0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 8"},
      {R"({"i":-0})", "invalid type: floating point `-0.0`, expected i32 at line 1 column 7"},
      {R"({"big":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 27"},
      {R"({"big":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {R"({"f":1e400})", "number out of range at line 1 column 10"},
      {R"({"f":-1e400})", "number out of range at line 1 column 11"},
      {R"({"f":-})", "invalid number at line 1 column 7"},
      {R"({"f":-)", "EOF while parsing a value at line 1 column 6"},
      {R"({"f":01})", "invalid number at line 1 column 7"},
      {R"({"f":1.})", "invalid number at line 1 column 8"},
      {R"({"f":1.)", "EOF while parsing a value at line 1 column 7"},
      {R"({"f":1.5e})", "invalid number at line 1 column 10"},
      {R"({"f":1e+)", "EOF while parsing a value at line 1 column 8"},
      {R"({"f":.5})", "expected value at line 1 column 6"},
      {R"({"f":NaN})", "expected value at line 1 column 6"},
      {R"({"f":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 8"},
      {R"({"i":tru})", "expected ident at line 1 column 9"},
      {R"({"i":nul)", "EOF while parsing a value at line 1 column 8"},
      {R"({"i":true})", "invalid type: boolean `true`, expected i32 at line 1 column 9"},
      {R"({"i":null})", "invalid type: null, expected i32 at line 1 column 9"},
      {R"({"i":"5"})", "invalid type: string \"5\", expected i32 at line 1 column 8"},
      {R"({"i":[1]})", "invalid type: sequence, expected i32 at line 1 column 5"},
      {R"({"i":{"a":1}})", "invalid type: map, expected i32 at line 1 column 5"},
      // object syntax
      {R"({"i" 1})", "expected `:` at line 1 column 6"},
      {R"({"i":1 "u":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"i":1,})", "trailing comma at line 1 column 8"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({,"i":1})", "key must be a string at line 1 column 2"},
      {R"({)", "EOF while parsing an object at line 1 column 1"},
      {R"({"i":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"i":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"({"i")", "EOF while parsing an object at line 1 column 4"},
      {R"({"i":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"i":1}})", "trailing characters at line 1 column 8"},
      {"{\"i\":1}\n\n  [", "trailing characters at line 3 column 3"},
      {R"({"i":1,"i":1})", "duplicate field `i` at line 1 column 10"},
      {R"({"i":1,"i" :1})", "duplicate field `i` at line 1 column 11"},
      // skipped values must still be well-formed
      {R"({"zz":[1,]})", "expected value at line 1 column 10"},
      {R"({"zz":{"a":1,}})", "key must be a string at line 1 column 14"},
      {R"({"zz":[1 2]})", "expected `,` or `]` at line 1 column 10"},
      {R"({"zz":{"a" 1}})", "expected `:` at line 1 column 12"},
      {R"({"zz":[)", "EOF while parsing a list at line 1 column 7"},
      {R"({"zz":[1)", "EOF while parsing a list at line 1 column 8"},
      {R"({"zz":-})", "invalid number at line 1 column 8"},
      {R"({"zz":"\x"})", "invalid escape at line 1 column 9"},
      {R"({"zz":tx})", "expected ident at line 1 column 8"},
      {R"({"zz":})", "expected value at line 1 column 7"},
  };
  // A repeated key is refused before its value is read, at the place just before the colon: column
  // 10 in {"i":1,"i":1}, and 11 with a blank in between. The unknown key `zz` has its value
  // skipped, yet the skipping still checks the syntax.
  for (const auto& c : cases) EXPECT_EQ(file_error<Nums>(c.text), c.error) << c.text;
}

TEST(JsonRecords, StringSyntaxMessages) {
  // The theme's opening quotation mark is at column 10, so the text inside it starts at column 11.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"theme":"abc)", "EOF while parsing a string at line 1 column 13"},
      {R"({"theme":"a\qb"})", "invalid escape at line 1 column 13"},
      {R"({"theme":"a\u12G4"})", "invalid escape at line 1 column 17"},
      {R"({"theme":"\u12"})", "invalid escape at line 1 column 16"},
      {R"({"theme":"\u12)", "EOF while parsing a string at line 1 column 14"},
      {R"({"theme":"\)", "EOF while parsing a string at line 1 column 11"},
      {R"({"theme":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {R"({"theme":"\uD800x"})", "unexpected end of hex escape at line 1 column 17"},
      {R"({"theme":"\uD800\x"})", "unexpected end of hex escape at line 1 column 18"},
      {R"({"theme":"\uD800)", "EOF while parsing a string at line 1 column 16"},
      {R"({"theme":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 22"},
      {"{\"theme\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {"{\"theme\":\"a\xff\"}", "invalid unicode code point at line 1 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_error<WorkspaceFile>(c.text), c.error) << c.text;

  auto ws = read_file<WorkspaceFile>(
      R"({"version":1,"theme":"\uD83D\uDE00 \u00e9\"\\\/\b\f\n\r\t","updated_at":"x"})");
  ASSERT_TRUE(ws) << ws.error();
  EXPECT_EQ(ws->theme, "\xF0\x9F\x98\x80 \xC3\xA9\"\\/\b\f\n\r\t");
}

// Plain runs in strings are scanned several bytes at a time: whatever ends a run, and whatever
// is checked inside one, must be found at every place, near word edges and the end of the text.
TEST(JsonRecords, StringRunsEndAtEveryPlace) {
  struct Case {
    std::string inner;  // put between the a's and the b's
    std::string value;  // what it reads as; empty: an error
    std::string error;  // the message, before " at line 1 column N"
    bool at_end;        // the error's column is the closing quotation mark's, else inner's end
  } cases[] = {
      {"", "", "", false},
      {"\\\"", "\"", "", false},
      {"\\\\", "\\", "", false},
      {"\\u00e9", "\xC3\xA9", "", false},
      {"\xC3\xA9", "\xC3\xA9", "", false},
      {"\x7f", "\x7f", "", false},
      {" ~!", " ~!", "", false},
      {"\xff", "", "invalid unicode code point", true},
      {"\xC3", "", "invalid unicode code point", true},
      {"\t", "", "control character (\\u0000-\\u001F) found while parsing a string", false},
      {"\x1f", "", "control character (\\u0000-\\u001F) found while parsing a string", false},
      {std::string(1, '\0'), "", "control character (\\u0000-\\u001F) found while parsing a string",
       false},
  };
  for (const auto& c : cases) {
    // Lengths 0 to 17 place the piece at every offset within two eight-byte words and just beyond
    // them; the lengths after it do the same for the end of the text.
    for (std::size_t before = 0; before < 18; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string a(before, 'a');
        const std::string b(after, 'b');
        const std::string text = "\"" + a + c.inner + b + "\"";
        const auto read = read_file<std::string>(text);
        // The error text decides which kind of case this is, not the value: the first case has an
        // empty value and is still a good read.
        if (c.error.empty()) {
          // value_or turns an unexpected failure into a plain mismatch, and PrintToString shows
          // control bytes in the message in readable form.
          EXPECT_EQ(read.value_or("<error>"), a + c.value + b) << testing::PrintToString(text);
          continue;
        }
        // With two a's in front and one b behind, a tab is reported at its own column, 1 + 2 + 1 =
        // 4, while the byte 0xff is reported at the closing quotation mark, column 6.
        const std::size_t column = c.at_end ? text.size() : 1 + before + c.inner.size();
        EXPECT_EQ(read ? "<read>" : read.error(),
                  c.error + " at line 1 column " + std::to_string(column))
            << testing::PrintToString(text);
      }
    }
  }
  // Text without a closing quotation mark must be reported at its end for each run length too,
  // which would catch a scan that reads past the last whole word.
  for (std::size_t length = 0; length < 18; ++length) {
    const auto cut = read_file<std::string>("\"" + std::string(length, 'a'));
    EXPECT_EQ(cut ? "<read>" : cut.error(),
              "EOF while parsing a string at line 1 column " + std::to_string(1 + length));
  }
}

// The unknown key `extra` comes twice and once holds 1e999. A skipped number is checked for its
// form but not converted, so it raises no range error here, while 1e400 in a known field does.
TEST(JsonRecords, FieldClasses) {
  // Optional and defaulted fields left out, unknown keys at any depth skipped.
  auto ws = read_file<WorkspaceFile>(
      R"({"updated_at":"t","extra":{"deep":[[[{"x":null}]]]},"theme":"latte","version":7,)"
      R"("extra":1e999})");
  ASSERT_TRUE(ws) << ws.error();
  EXPECT_EQ(ws->version, 7u);
  EXPECT_EQ(ws->last_open_project_id, std::nullopt);
  EXPECT_FALSE(ws->portrait_counters_bottom);
  EXPECT_TRUE(ws->custom_themes.empty());
  // Unknown keys are not kept, so reading a file and writing it back drops them. The known ones
  // come out in the record's own order, whatever order the text had.
  EXPECT_EQ(write_compact(*ws),
            R"({"version":7,"theme":"latte","last_open_project_id":null,)"
            R"("portrait_counters_bottom":false,"custom_themes":[],"updated_at":"t"})");

  // Leaving out a field with a default is fine, but giving null for it is an error. A missing
  // required field is noticed only at the closing brace of its record, so in a nested theme the
  // column is that of the inner brace.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"version":1,"theme":"a","updated_at":"t","portrait_counters_bottom":null})",
       "invalid type: null, expected a boolean at line 1 column 73"},
      {R"({"version":1,"theme":"a","updated_at":"t","custom_themes":null})",
       "invalid type: null, expected a sequence at line 1 column 62"},
      {R"({"version":1,"theme":"a","updated_at":"t","custom_themes":[{"id":"x","label":"y"}]})",
       "missing field `colors` at line 1 column 81"},
      {R"({"version":1,"updated_at":"t"})", "missing field `theme` at line 1 column 30"},
      {R"({"theme":"a"})", "missing field `version` at line 1 column 13"},
      {R"({"version":1,"theme":"a","theme":"a","updated_at":"t"})",
       "duplicate field `theme` at line 1 column 32"},
      {R"({"version":1,"theme":"a","updated_at":"t","custom_themes":{}})",
       "invalid type: map, expected a sequence at line 1 column 58"},
      {R"({"version":1,"theme":"a","updated_at":"t","custom_themes":[5]})",
       "invalid type: integer `5`, expected struct CustomTheme at line 1 column 60"},
      {R"({"version":1,"theme":"a","updated_at":"t","custom_themes":[["i","l"]]})",
       "invalid length 2, expected struct CustomTheme with 3 elements at line 1 column 68"},
      {R"([1,"a",null,false,[]])",
       "invalid length 5, expected struct WorkspaceFile with 6 elements at line 1 column 21"},
      {R"("ws")", "invalid type: string \"ws\", expected struct WorkspaceFile at line 1 column 4"},
      {R"([1,"a",null,false,[],"t",7])", "trailing characters at line 1 column 26"},
      {R"([1,"a",null,false,[],"t",])", "trailing comma at line 1 column 26"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_error<WorkspaceFile>(c.text), c.error) << c.text;

  // Unknown keys given twice are fine; the whole record may come as an array.
  EXPECT_TRUE(read_file<WorkspaceFile>(R"({"zz":1,"zz":2,"version":1,"theme":"a","updated_at":"t"})"));
  // The elements follow the record's field order, so the fourth one, true, is
  // portrait_counters_bottom.
  auto arr = read_file<WorkspaceFile>(R"([1,"a",null,true,[],"t"])");
  ASSERT_TRUE(arr) << arr.error();
  EXPECT_TRUE(arr->portrait_counters_bottom);
}

TEST(JsonRecords, ArrayFormDefaultsAndLengths) {
  // Two of three elements are enough because the last field has a default. The whole number 1 is
  // accepted for a double and written back as 1.0.
  auto bar = read_file<Bar>(R"(["x",1])");
  ASSERT_TRUE(bar) << bar.error();
  EXPECT_EQ(bar->thickness, 6.0);
  EXPECT_EQ(write_compact(*bar), R"({"id":"x","position":1.0,"thickness":6.0})");

  // The two readers differ on surplus elements. The text reader stops at the first one it has no
  // field for and calls it trailing characters; the value reader has the complete array at hand
  // and reports its length, 4.
  struct Case {
    const char* text;
    const char* file_error;
    const char* arg_error;
  } cases[] = {
      {R"(["x"])",
       "invalid length 1, expected struct NavigationBar with 3 elements at line 1 column 5",
       "invalid length 1, expected struct NavigationBar with 3 elements"},
      {R"([])",
       "invalid length 0, expected struct NavigationBar with 3 elements at line 1 column 2",
       "invalid length 0, expected struct NavigationBar with 3 elements"},
      {R"(["x",1,2,3])", "trailing characters at line 1 column 10",
       "invalid length 4, expected fewer elements in array"},
      {R"(["x",1,2 3])", "trailing characters at line 1 column 10", "<bad json>"},
      {R"(["x",1,2,])", "trailing comma at line 1 column 10", "<bad json>"},
      {R"([5,1])", "invalid type: integer `5`, expected a string at line 1 column 2",
       "invalid type: integer `5`, expected a string"},
      {R"(true)", "invalid type: boolean `true`, expected struct NavigationBar at line 1 column 4",
       "invalid type: boolean `true`, expected struct NavigationBar"},
      {R"({"id":"x"})", "missing field `position` at line 1 column 10", "missing field `position`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_error<Bar>(c.text), c.file_error) << c.text;
    std::string arg = arg_error<Bar>(c.text);
    // Only the fact that parsing failed matters here, so the parser's own message is cut off.
    if (arg.starts_with("<bad json")) arg = "<bad json>";
    EXPECT_EQ(arg, c.arg_error) << c.text;
  }
}

TEST(JsonRecords, EnumerationsFromFileAndArgument) {
  // `status` comes last, so its value starts right after this text and only the closing brace
  // follows it.
  const std::string head = R"({"id":"p","yarn":[],"tags":[],"status":)";
  // A word may also be the single key of a map with null as its value. With no key, two keys or
  // another kind of value, the text reader says only "expected value", while the value reader
  // names what it found.
  struct Case {
    std::string status;
    std::string file_error;  // column counted from the start of the status value
    std::string arg_error;
  } cases[] = {
      {R"("hibernating")", "<ok>", "<ok>"},
      {R"({"complete":null})", "<ok>", "<ok>"},
      {R"("Active")",
       "unknown variant `Active`, expected one of `active`, `hibernating`, `complete` @8",
       "unknown variant `Active`, expected one of `active`, `hibernating`, `complete`"},
      {R"({"Active":null})",
       "unknown variant `Active`, expected one of `active`, `hibernating`, `complete` @9",
       "unknown variant `Active`, expected one of `active`, `hibernating`, `complete`"},
      {R"({"active":5})", "invalid type: integer `5`, expected unit @11",
       "invalid type: integer `5`, expected unit"},
      {R"({})", "expected value @2", "invalid value: map, expected map with a single key"},
      {R"({"active":null,"complete":null})", "expected value @15",
       "invalid value: map, expected map with a single key"},
      {R"({"active": null, "complete": null})", "expected value @16",
       "invalid value: map, expected map with a single key"},
      {R"(5)", "expected value @1", "invalid type: integer `5`, expected string or map"},
      {R"(null)", "expected value @1", "invalid type: null, expected string or map"},
      {R"([])", "expected value @1", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    const std::string text = head + c.status + "}";
    std::string expected_file = c.file_error;
    // Turns the short "@8" into a full position. The head is 39 characters long, so it becomes
    // column 47, the last character of the quoted word "Active".
    if (auto at = expected_file.find(" @"); at != std::string::npos) {
      const int col = std::stoi(expected_file.substr(at + 2)) + static_cast<int>(head.size());
      expected_file = expected_file.substr(0, at) + " at line 1 column " + std::to_string(col);
    }
    EXPECT_EQ(file_error<Proj>(text), expected_file) << text;
    EXPECT_EQ(arg_error<Proj>(text), c.arg_error) << text;
  }
  auto p = read_file<Proj>(head + R"("complete"})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->status, Status::Complete);
  EXPECT_EQ(write_compact(*p),
            R"({"id":"p","status":"complete","yarn":[],"tags":[],"page":null,"zoom":null})");
}

// An empty string means no yarn at all, whereas a string holding one space is kept as an item. A
// comma does not split the text, so "Alpaca, Silk" is a single item.
TEST(JsonRecords, StringOrVec) {
  const std::string head = R"({"id":"p","status":"active","tags":[],"yarn":)";
  struct Case {
    std::string yarn;
    std::vector<std::string> expected;
    std::string error;  // file error without position; empty when it reads
  } cases[] = {
      {R"("")", {}, ""},
      {R"("Alpaca, Silk")", {"Alpaca, Silk"}, ""},
      {R"(" ")", {" "}, ""},
      {R"(["a",""])", {"a", ""}, ""},
      {R"([])", {}, ""},
      {R"([1])", {}, "invalid type: integer `1`, expected a string"},
      {R"(null)", {}, "invalid type: null, expected string or array of strings"},
      {R"(true)", {}, "invalid type: boolean `true`, expected string or array of strings"},
      {R"(2.5)", {}, "invalid type: floating point `2.5`, expected string or array of strings"},
      {R"({"a":1})", {}, "invalid type: map, expected string or array of strings"},
  };
  // Both ways of reading must give the same list and the same message, with the text reader's
  // position as the only difference.
  for (const auto& c : cases) {
    const std::string text = head + c.yarn + "}";
    auto from_file = read_file<Proj>(text);
    auto parsed = parse(text);
    ASSERT_TRUE(parsed);
    auto from_arg = read_value<Proj>(*parsed);
    if (c.error.empty()) {
      ASSERT_TRUE(from_file) << from_file.error();
      ASSERT_TRUE(from_arg) << from_arg.error();
      EXPECT_EQ(from_file->yarn, c.expected) << text;
      EXPECT_EQ(from_arg->yarn, c.expected) << text;
    } else {
      ASSERT_FALSE(from_file) << text;
      EXPECT_TRUE(from_file.error().starts_with(c.error + " at line 1 column "))
          << from_file.error();
      ASSERT_FALSE(from_arg) << text;
      EXPECT_EQ(from_arg.error(), c.error);
    }
  }
  // Written back as an array; a map is refused after its opening brace.
  auto p = read_file<Proj>(head + R"("Alpaca"})");
  ASSERT_TRUE(p);
  // The string form is not remembered: the single yarn is written as a list of one.
  EXPECT_NE(write_compact(*p).find(R"("yarn":["Alpaca"])"), std::string::npos);
  EXPECT_EQ(file_error<Proj>(head + R"({"a":1}})"),
            "invalid type: map, expected string or array of strings at line 1 column " +
                std::to_string(head.size() + 1));
  // `tags` was declared without string_or_vec, so a string is refused there even though `yarn`
  // beside it accepts one.
  EXPECT_EQ(file_error<Proj>(R"({"id":"p","status":"active","yarn":"","tags":"x"})"),
            "invalid type: string \"x\", expected a sequence at line 1 column 48");
}

TEST(JsonRecords, NestingLimitCountsOnlyEnteredLevels) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // 127 levels are allowed, and the 128th opening bracket is the one refused, which is why the
  // column is 128 as well.
  EXPECT_TRUE(read_file<Tree>(nested(127)));
  EXPECT_EQ(file_error<Tree>(nested(128)), "recursion limit exceeded at line 1 column 128");
  // A skipped value is not counted.
  EXPECT_TRUE(read_file<Tree>(R"({"zz":)" + nested(5000) + "}"));
  EXPECT_TRUE(parse(nested(127)));
  EXPECT_EQ(parse(nested(128)).error(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonRecords, ArgumentReading) {
  // A parsed object keeps the last of two equal keys, so a repeated `i` is no error here, although
  // the text reader refuses it. In the array form the first element belongs to `i`, hence the i32
  // message for ["a"].
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"i":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"u":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"i":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"f":"1.5"})", "invalid type: string \"1.5\", expected f64"},
      // keys are met in byte order, whatever order the text has
      {R"({"u":"x","i":true})", "invalid type: boolean `true`, expected i32"},
      {R"({"i":1,"i":"last wins"})", "invalid type: string \"last wins\", expected i32"},
      {R"(["a"])", "invalid type: string \"a\", expected i32"},
      {R"([1,2,3,4,5])", "invalid length 5, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct Nums"},
  };
  for (const auto& c : cases) EXPECT_EQ(arg_error<Nums>(c.json), c.error) << c.json;

  // The keys are out of order and `u` is missing. The output below has the record's order, the
  // default 0 for `u`, and 3 written as 3.0 because `f` is a double.
  auto n = read_value<Nums>(*parse(R"({"f":3,"big":18446744073709551615,"i":-5})"));
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(n->i, -5);
  // The largest unsigned 64-bit value comes through exactly, which it could not if it passed
  // through a double.
  EXPECT_EQ(n->big, UINT64_MAX);
  EXPECT_EQ(write_compact(*n), R"({"i":-5,"u":0,"big":18446744073709551615,"f":3.0})");
}

TEST(JsonRecords, BridgeArgumentKinds) {
  // The parse result is dereferenced without a check, so the texts given here must be valid JSON.
  // That leaves only the conversion to each type to fail.
  auto v = [](const char* text) { return *parse(text); };
  EXPECT_EQ(read_value<std::string>(v("null")).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_value<std::string>(v("7")).error(),
            "invalid type: integer `7`, expected a string");
  EXPECT_EQ(read_value<std::int32_t>(v("2147483648")).error(),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(read_value<std::int32_t>(v("1.0")).error(),
            "invalid type: floating point `1.0`, expected i32");
  EXPECT_EQ(*read_value<std::int32_t>(v("-5")), -5);
  EXPECT_EQ(read_value<std::uint32_t>(v("-1")).error(),
            "invalid value: integer `-1`, expected u32");
  // A number outside the range of a byte is refused, not wrapped: 256 does not become 0. The same
  // holds for elements inside a list, where the message names the element and not its index.
  EXPECT_EQ(read_value<std::uint8_t>(v("256")).error(),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_value<std::uint8_t>(v("-1")).error(), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(read_value<std::vector<std::uint8_t>>(v("[0,255]")).value(),
            (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(read_value<std::vector<std::uint8_t>>(v("[1,256]")).error(),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_value<std::vector<std::uint8_t>>(v("\"ab\"")).error(),
            "invalid type: string \"ab\", expected a sequence");
  EXPECT_TRUE(read_value<std::vector<std::uint8_t>>(v("[]")).value().empty());
  EXPECT_EQ(read_value<std::optional<std::int32_t>>(v("null")).value(), std::nullopt);
  // Only null means "no value"; anything else is read as the inner type and fails with that type's
  // message.
  EXPECT_EQ(read_value<std::optional<std::int32_t>>(v("2.5")).error(),
            "invalid type: floating point `2.5`, expected i32");
  EXPECT_EQ(read_value<std::optional<double>>(v("\"1.5\"")).error(),
            "invalid type: string \"1.5\", expected f64");
  EXPECT_EQ(read_value<std::vector<std::string>>(v("[\"a\",1]")).error(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_value<float>(v("2")).value(), 2.0f);
  EXPECT_EQ(read_value<float>(v("0.1")).value(), 0.1f);
  // 1e300 is a valid double, so it parses, and narrowing it to float gives infinity instead of an
  // error.
  EXPECT_EQ(read_value<float>(v("1e300")).value(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_value<float>(v("-1e300")).value(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_value<float>(v("true")).error(), "invalid type: boolean `true`, expected f32");
  // One list may mix both forms of a record, an object and an array.
  EXPECT_EQ(read_value<std::vector<Bar>>(v(R"([{"id":"a","position":1},["b",2,3]])"))->size(), 2u);
  // What was found, with its quoting.
  EXPECT_EQ(read_value<bool>(v(R"("a\"b\\c\nd\u0001")")).error(),
            R"(invalid type: string "a\"b\\c\nd\u{1}", expected a boolean)");
  EXPECT_EQ(read_value<bool>(v("{}")).error(), "invalid type: map, expected a boolean");
  EXPECT_EQ(read_value<bool>(v("[]")).error(), "invalid type: sequence, expected a boolean");
  EXPECT_EQ(read_value<bool>(v("1e16")).error(),
            "invalid type: floating point `1e+16`, expected a boolean");
}

TEST(JsonRecords, PrettyLayoutOfNestedRecords) {
  WorkspaceFile ws;
  ws.version = 1;
  ws.theme = "mine";
  ws.last_open_project_id = "p1";
  ws.updated_at = "t";
  CustomTheme t;
  t.id = "mine";
  t.label = "Mine";
  // Only `bg` is set. The other colours stay empty and must still be written, as empty strings.
  t.colors.bg = "#fff";
  ws.custom_themes = {t};
  const std::string expected =
      "{\n"
      "  \"version\": 1,\n"
      "  \"theme\": \"mine\",\n"
      "  \"last_open_project_id\": \"p1\",\n"
      "  \"portrait_counters_bottom\": false,\n"
      "  \"custom_themes\": [\n"
      "    {\n"
      "      \"id\": \"mine\",\n"
      "      \"label\": \"Mine\",\n"
      "      \"colors\": {\n"
      "        \"bg\": \"#fff\",\n"
      "        \"surface\": \"\",\n"
      "        \"surface_alt\": \"\",\n"
      "        \"border\": \"\",\n"
      "        \"text\": \"\",\n"
      "        \"text_muted\": \"\",\n"
      "        \"primary\": \"\",\n"
      "        \"primary_fg\": \"\",\n"
      "        \"accent\": \"\",\n"
      "        \"success\": \"\",\n"
      "        \"warning\": \"\",\n"
      "        \"danger\": \"\"\n"
      "      }\n"
      "    }\n"
      "  ],\n"
      "  \"updated_at\": \"t\"\n"
      "}";
  EXPECT_EQ(write_pretty(ws), expected);
  // Reading the output and writing it again must change nothing, which covers the nested theme and
  // its colours as well.
  auto back = read_file<WorkspaceFile>(expected);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(write_pretty(*back), expected);
  // Lists, options, enumerators and plain values can be written on their own, without a record
  // around them.
  EXPECT_EQ(write_pretty(std::vector<std::string>{"a", "b"}), "[\n  \"a\",\n  \"b\"\n]");
  EXPECT_EQ(write_compact(std::vector<std::string>{}), "[]");
  EXPECT_EQ(write_compact(std::optional<Bar>{}), "null");
  EXPECT_EQ(write_compact(std::string("x")), "\"x\"");
  EXPECT_EQ(write_compact(Status::Hibernating), "\"hibernating\"");
  EXPECT_EQ(write_compact(std::vector<Status>{Status::Active, Status::Complete}),
            R"(["active","complete"])");
  EXPECT_EQ(write_compact(true), "true");
  EXPECT_EQ(write_compact(std::int32_t{-5}), "-5");
  // This number is above the signed 64-bit range, so writing it through a signed type would give
  // -1.
  EXPECT_EQ(write_compact(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  // JSON has no way to write NaN, so it comes out as null, just like an option without a value.
  EXPECT_EQ(write_compact(std::optional<double>(std::nan(""))), "null");
  EXPECT_EQ(write_compact(std::optional<std::int32_t>(7)), "7");
}

// An internally tagged reply that writes itself.
struct Tagged {
  // Has neither fields() nor a record name, so it can be written but is not set up for reading.
  // write_json() is used in their place.
  bool conflict = false;
  std::vector<std::string> ids;
  template <class W>
  void write_json(W& w) const {
    w.begin_object();
    // Each key must be followed directly by its value. Commas, line breaks and indentation are
    // left to the writer, so the same method serves both the compact and the pretty form.
    w.key("type");
    w.value(conflict ? "conflicts" : "done");
    w.key("ids");
    w.value(ids);
    w.end_object();
  }
};

TEST(JsonRecords, SelfWritingTypes) {
  Tagged t{true, {"a"}};
  EXPECT_EQ(write_compact(t), R"({"type":"conflicts","ids":["a"]})");
  EXPECT_EQ(write_pretty(t), "{\n  \"type\": \"conflicts\",\n  \"ids\": [\n    \"a\"\n  ]\n}");
  // Self-writing types work as list elements too, each with its own begin and end of object.
  EXPECT_EQ(write_compact(std::vector<Tagged>{{}, {}}),
            R"([{"type":"done","ids":[]},{"type":"done","ids":[]}])");
}

}  // namespace
}  // namespace purlwick_lib::json
