// Argument decoding, result and error encoding, driven through the command handler with a
// registry of small commands that echo what they decoded.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::PwkError;
using purlwick_lib::Result;
using purlwick_lib::bridge::Mode;
using purlwick_lib::bridge::Registry;

// Exercises decoding and encoding through the whole command path, using tiny functions that echo
// what they received, so the reply text shows exactly what the decoder produced. test_registry
// binds each function to a name, a mode and its keys; run_cases sends raw argument text through a
// Harness and compares the reply or the error word for word. Tests about unmatched names and about
// scheduling build a CommandHandler directly, because they have to watch the reply callback and
// the queued tasks. Swatch is the sample record for nested values, in both object and array form.
struct Swatch {
  std::string id;
  std::int32_t rows = 0;
  bool washed = false;

  // Appears in the error for a value of the wrong kind: "expected struct Swatch".
  static constexpr std::string_view kRecordName = "Swatch";
  // The order of the calls below matters twice: it is the key order of the encoded reply, whatever
  // order the input had, and it gives the positions in the array form. ["s",3] fills id and rows,
  // and washed takes its default of false.
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("rows", rows);
    v.defaulted("washed", washed, false);
  }
};

std::string show_float(double d) {
  char buf[64];
  // Nine significant digits are enough to tell any two floats apart, so narrowing becomes visible:
  // 0.1 decoded as a float prints as 0.100000001, while a double holding 1.25 stays 1.25. Infinity
  // prints as inf or -inf.
  std::snprintf(buf, sizeof buf, "%.9g", d);
  return buf;
}

// The prefix in each echo names the type that was decoded. The trailing SharedState parameter is
// supplied by the handler and has no key.
Result<std::string> take_text(std::string v, SharedState&) { return "text:" + v; }
Result<std::string> take_u32(std::uint32_t v, SharedState&) { return "u32:" + std::to_string(v); }
Result<std::string> take_i32(std::int32_t v, SharedState&) { return "i32:" + std::to_string(v); }
Result<std::string> take_f32(float v, SharedState&) { return "f32:" + show_float(v); }
// "absent" has no prefix, so it can't be confused with a decoded text, which always starts with
// "text:".
Result<std::string> take_opt_text(std::optional<std::string> v, SharedState&) {
  return v ? "text:" + *v : std::string("absent");
}
Result<std::string> take_opt_i32(std::optional<std::int32_t> v, SharedState&) {
  return v ? "i32:" + std::to_string(*v) : std::string("absent");
}
Result<std::string> take_opt_f64(std::optional<double> v, SharedState&) {
  return v ? "f64:" + show_float(*v) : std::string("absent");
}
std::string show_bytes(const purlwick_lib::fs::Bytes& b) {
  std::string s = "bytes:";
  // Each number is followed by a comma, the last one too: an empty list gives "bytes:" and {9}
  // gives "bytes:9,".
  for (auto x : b) s += std::to_string(x) + ",";
  return s;
}
Result<std::string> take_bytes(purlwick_lib::fs::Bytes v, SharedState&) { return show_bytes(v); }
Result<std::string> take_opt_bytes(std::optional<purlwick_lib::fs::Bytes> v, SharedState&) {
  return v ? show_bytes(*v) : std::string("absent");
}
// This and the two record functions return their argument unchanged, so their cases check the
// encoder as well as the decoder.
Result<std::vector<std::string>> take_texts(std::vector<std::string> v, SharedState&) { return v; }
Result<Swatch> take_record(Swatch v, SharedState&) { return v; }
Result<std::vector<Swatch>> take_records(std::vector<Swatch> v, SharedState&) { return v; }
Result<std::string> take_two(std::string id, std::int32_t delta, SharedState&) {
  return id + "/" + std::to_string(delta);
}
// An empty optional must be encoded as JSON null; the next function checks the same for a record
// type.
Result<std::optional<std::string>> no_args(SharedState&) { return std::nullopt; }
Result<std::optional<Swatch>> no_record(SharedState&) { return std::nullopt; }
// Success without a value is also answered as null.
Result<void> nothing(std::string, SharedState&) { return {}; }
Result<std::string> fails(SharedState&) { return purlwick_lib::fail(PwkError::not_found("x-1")); }
// The application handle stands before the state and, like it, takes no key, which is why this
// command is registered with an empty key list.
Result<std::string> resource(shell::AppHandle& app, SharedState&) {
  return app.resource_dir().value_or("none").string();
}
// The title is decoded but unused. It gives the command an argument that can fail, so a test can
// show that no dialog opens when decoding does.
Result<std::optional<std::string>> asks_dialog(std::string, shell::AppHandle& app, SharedState&) {
  auto p = app.dialogs().pick_folder();
  if (!p) return std::nullopt;
  return p->string();
}
// The thread id as text, for comparison with the id of the test's own thread.
Result<std::string> thread_of(SharedState&) {
  std::ostringstream ss;
  ss << std::this_thread::get_id();
  return ss.str();
}

// Keys pair with the decoded parameters by position: for "two", projectId goes to id and delta to
// delta. Adding or reordering a parameter means changing the list in step.
Registry test_registry() {
  Registry r;
  r.add<&take_text>("text", Mode::Sync, {"projectId"});
  r.add<&take_u32>("u32", Mode::Sync, {"page"});
  r.add<&take_i32>("i32", Mode::Sync, {"delta"});
  r.add<&take_f32>("f32", Mode::Sync, {"scale"});
  r.add<&take_opt_text>("opt_text", Mode::Sync, {"patternId"});
  r.add<&take_opt_i32>("opt_i32", Mode::Sync, {"targetRows"});
  r.add<&take_opt_f64>("opt_f64", Mode::Sync, {"zoom"});
  r.add<&take_bytes>("bytes", Mode::Async, {"data"});
  r.add<&take_opt_bytes>("opt_bytes", Mode::Sync, {"fileBytes"});
  r.add<&take_texts>("texts", Mode::Sync, {"overwriteIds"});
  r.add<&take_record>("record", Mode::Sync, {"swatch"});
  r.add<&take_records>("records", Mode::Sync, {"swatches"});
  r.add<&take_two>("two", Mode::Sync, {"projectId", "delta"});
  r.add<&no_args>("no_args", Mode::Sync, {});
  r.add<&no_record>("no_record", Mode::Sync, {});
  r.add<&nothing>("nothing", Mode::Sync, {"projectId"});
  r.add<&fails>("fails", Mode::Async, {});
  r.add<&resource>("resource", Mode::Async, {});
  r.add<&asks_dialog>("asks_dialog", Mode::Async, {"title"});
  // The same function under both modes, so a difference between the two answers can only come from
  // the scheduling.
  r.add<&thread_of>("sync_thread", Mode::Sync, {});
  r.add<&thread_of>("async_thread", Mode::Async, {});
  return r;
}

struct Case {
  const char* cmd;
  // Raw text, not a parsed value, so a case can send an empty string or something that isn't JSON.
  const char* args;
  bool ok;
  const char* expected;  // ok: the reply's JSON text; error: the error text
};

void run_cases(Harness& h, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    auto r = h.call(c.cmd, c.args);
    // Not fatal, so one wrong case does not hide the rest of the table.
    EXPECT_EQ(r.ok, c.ok) << r.json;
    if (c.ok) {
      EXPECT_EQ(r.json, c.expected);
    } else if (!r.ok) {
      // Asked only of a reply that did fail; a success where an error was due has already been
      // reported above.
      EXPECT_EQ(error_text(r), c.expected);
    }
  }
}

TEST(Decoding, ScalarKinds) {
  Harness h(test_registry());
  // Integers are tried at the edges of their range. Outside it the error is "invalid value", while
  // a wrong kind is "invalid type". A number written with a point or an exponent is floating point
  // even if whole: 1.0 is refused for an i32, and 1e3 is reported as 1000.0. Floats are more
  // lenient: they take the integer 2, and 1e300, too large for an f32, becomes infinity instead of
  // an error.
  run_cases(h, {
      {"text", R"({"projectId":"p1"})", true, R"("text:p1")"},
      {"text", R"({"projectId":"p1","extra":[1,{}]})", true, R"("text:p1")"},
      {"text", R"({"project_id":"p1"})", false,
       "invalid args `projectId` for command `text`: command text missing required key projectId"},
      {"text", R"({"projectId":null})", false,
       "invalid args `projectId` for command `text`: invalid type: null, expected a string"},
      {"text", R"({"projectId":7})", false,
       "invalid args `projectId` for command `text`: invalid type: integer `7`, expected a string"},
      {"u32", R"({"page":0})", true, R"("u32:0")"},
      {"u32", R"({"page":4294967295})", true, R"("u32:4294967295")"},
      {"u32", R"({"page":-1})", false,
       "invalid args `page` for command `u32`: invalid value: integer `-1`, expected u32"},
      {"u32", R"({"page":4294967296})", false,
       "invalid args `page` for command `u32`: invalid value: integer `4294967296`, expected u32"},
      {"i32", R"({"delta":-5})", true, R"("i32:-5")"},
      {"i32", R"({"delta":-2147483648})", true, R"("i32:-2147483648")"},
      {"i32", R"({"delta":1.0})", false,
       "invalid args `delta` for command `i32`: invalid type: floating point `1.0`, expected i32"},
      {"i32", R"({"delta":1e3})", false,
       "invalid args `delta` for command `i32`: invalid type: floating point `1000.0`, expected i32"},
      {"i32", R"({"delta":2147483648})", false,
       "invalid args `delta` for command `i32`: invalid value: integer `2147483648`, expected i32"},
      {"i32", R"({"delta":"x"})", false,
       "invalid args `delta` for command `i32`: invalid type: string \"x\", expected i32"},
      {"f32", R"({"scale":2})", true, R"("f32:2")"},
      {"f32", R"({"scale":1.5})", true, R"("f32:1.5")"},
      {"f32", R"({"scale":0.1})", true, R"("f32:0.100000001")"},
      {"f32", R"({"scale":1e300})", true, R"("f32:inf")"},
      {"f32", R"({"scale":-1e300})", true, R"("f32:-inf")"},
      {"f32", R"({"scale":true})", false,
       "invalid args `scale` for command `f32`: invalid type: boolean `true`, expected f32"},
  });
}

TEST(Decoding, OptionalKinds) {
  Harness h(test_registry());
  // For an optional parameter a missing key and an explicit null mean the same, whereas a plain
  // string parameter rejects both. A value of the wrong kind is still an error and is never turned
  // into "absent": "1.5" in quotes is not accepted as a number.
  run_cases(h, {
      {"opt_text", "{}", true, R"("absent")"},
      {"opt_text", R"({"patternId":null})", true, R"("absent")"},
      {"opt_text", R"({"patternId":"a"})", true, R"("text:a")"},
      {"opt_text", R"({"patternId":3})", false,
       "invalid args `patternId` for command `opt_text`: invalid type: integer `3`, expected a string"},
      {"opt_i32", R"({"targetRows":null})", true, R"("absent")"},
      {"opt_i32", R"({"targetRows":40})", true, R"("i32:40")"},
      {"opt_i32", R"({"targetRows":2.5})", false,
       "invalid args `targetRows` for command `opt_i32`: invalid type: floating point `2.5`, expected i32"},
      {"opt_f64", "{}", true, R"("absent")"},
      {"opt_f64", R"({"zoom":null})", true, R"("absent")"},
      {"opt_f64", R"({"zoom":3})", true, R"("f64:3")"},
      {"opt_f64", R"({"zoom":1.25})", true, R"("f64:1.25")"},
      {"opt_f64", R"({"zoom":"1.5"})", false,
       "invalid args `zoom` for command `opt_f64`: invalid type: string \"1.5\", expected f64"},
  });
}

TEST(Decoding, ListsAndRecords) {
  Harness h(test_registry());
  // A list fails on its first bad element, and the error names that element without its index:
  // [1,256] reports 256. Byte lists must be arrays, so a string is refused, and a list that isn't
  // optional refuses null. A record may come as an object or as an array by position; four
  // elements are one too many for three fields, and leaving out a required field is an error in a
  // nested record too.
  run_cases(h, {
      {"bytes", R"({"data":[]})", true, R"("bytes:")"},
      {"bytes", R"({"data":[0,255,7]})", true, R"("bytes:0,255,7,")"},
      {"bytes", R"({"data":[1,256]})", false,
       "invalid args `data` for command `bytes`: invalid value: integer `256`, expected u8"},
      {"bytes", R"({"data":[-1]})", false,
       "invalid args `data` for command `bytes`: invalid value: integer `-1`, expected u8"},
      {"bytes", R"({"data":"AAEC"})", false,
       "invalid args `data` for command `bytes`: invalid type: string \"AAEC\", expected a sequence"},
      {"opt_bytes", R"({"fileBytes":null})", true, R"("absent")"},
      {"opt_bytes", R"({"fileBytes":[9]})", true, R"("bytes:9,")"},
      {"texts", R"({"overwriteIds":[]})", true, "[]"},
      {"texts", R"({"overwriteIds":["a","b\"c"]})", true, R"(["a","b\"c"])"},
      {"texts", R"({"overwriteIds":["a",1]})", false,
       "invalid args `overwriteIds` for command `texts`: invalid type: integer `1`, expected a string"},
      {"texts", R"({"overwriteIds":null})", false,
       "invalid args `overwriteIds` for command `texts`: invalid type: null, expected a sequence"},
      {"record", R"({"swatch":{"rows":3,"id":"s"}})", true, R"({"id":"s","rows":3,"washed":false})"},
      {"record", R"({"swatch":["s",3]})", true, R"({"id":"s","rows":3,"washed":false})"},
      {"record", R"({"swatch":{"id":"s"}})", false,
       "invalid args `swatch` for command `record`: missing field `rows`"},
      {"record", R"({"swatch":["s",3,true,1]})", false,
       "invalid args `swatch` for command `record`: invalid length 4, expected fewer elements in array"},
      {"record", R"({"swatch":"s"})", false,
       "invalid args `swatch` for command `record`: invalid type: string \"s\", expected struct Swatch"},
      {"records", R"({"swatches":[{"id":"a","rows":1},["b",2,true]]})", true,
       R"([{"id":"a","rows":1,"washed":false},{"id":"b","rows":2,"washed":true}])"},
      {"records", R"({"swatches":[{"id":"a"}]})", false,
       "invalid args `swatches` for command `records`: missing field `rows`"},
  });
}

TEST(Decoding, PayloadShapesAndOrder) {
  Harness h(test_registry());
  // Payloads without members are not errors in themselves; the outcome depends on the parameter.
  // The bare number 42 gives "absent" for an optional key, while an empty payload fails for a
  // required one with the usual missing key message.
  run_cases(h, {
      // Only the first failing argument, in parameter order, is reported.
      {"two", R"({"delta":"x"})", false,
       "invalid args `projectId` for command `two`: command two missing required key projectId"},
      {"two", R"({"projectId":"p","delta":"x"})", false,
       "invalid args `delta` for command `two`: invalid type: string \"x\", expected i32"},
      {"two", R"({"projectId":"p","delta":4})", true, R"("p/4")"},
      // A payload that is not an object has no members.
      {"two", "[\"p\",4]", false,
       "invalid args `projectId` for command `two`: command two missing required key projectId"},
      {"opt_text", "42", true, R"("absent")"},
      {"text", "", false,
       "invalid args `projectId` for command `text`: command text missing required key projectId"},
      // A repeated key keeps its last value.
      {"text", R"({"projectId":"a","projectId":"b"})", true, R"("text:b")"},
      // Commands without arguments ignore whatever is sent.
      {"no_args", R"({"x":1})", true, "null"},
      {"no_args", "not json", true, "null"},
      {"no_record", "{}", true, "null"},
      {"nothing", R"({"projectId":"p"})", true, "null"},
      {"fails", "{}", false, "Not found: x-1"},
  });
}

TEST(Decoding, BytesPayload) {
  Harness h(test_registry());
  struct BytesCase {
    const char* cmd;
    bool ok;
    const char* expected;
  };
  // A raw bytes payload is refused as soon as a key has to be read. That includes the optional
  // parameter, which would be "absent" for other payloads without members, and the byte list,
  // which is not filled from the raw bytes. Only a command that reads no keys succeeds.
  const std::vector<BytesCase> cases = {
      {"text", false,
       "invalid args `projectId` for command `text`: command text expected a value for key "
       "projectId but the IPC call used a bytes payload"},
      {"opt_text", false,
       "invalid args `patternId` for command `opt_text`: command opt_text expected a value for key "
       "patternId but the IPC call used a bytes payload"},
      {"bytes", false,
       "invalid args `data` for command `bytes`: command bytes expected a value for key data but "
       "the IPC call used a bytes payload"},
      {"no_args", true, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto r = h.call_bytes(c.cmd, {1, 2, 3});
    // Fatal, because the next line picks the reply or the error text according to c.ok and must
    // not ask a success for its error.
    ASSERT_EQ(r.ok, c.ok) << r.json;
    EXPECT_EQ(c.ok ? r.json : error_text(r), c.expected);
  }
}

TEST(Matching, NamesAreExactAndUnknownOnesAreLeftToTheShell) {
  Registry r = test_registry();
  SharedState state;
  TestApp app;
  shell::InlineRuntime runtime;
  // The registry is moved in, so r can't be used afterwards. The state, application and runtime
  // are declared earlier and so are destroyed after the handler.
  purlwick_lib::bridge::CommandHandler handler(std::move(r), state, app, runtime);
  // Near misses of the registered "text": other case, surrounding spaces, a shortened name, plus
  // an unknown and an empty one.
  for (const char* name : {"TEXT", "text ", " text", "Text", "tex", "no_such", ""}) {
    SCOPED_TRACE(name);
    bool answered = false;
    shell::CommandCall call{name, std::string("{}"), [&](shell::Reply) { answered = true; }};
    // Returning false means the call was declined. No reply may have been sent, or the caller
    // would be answered twice once the shell deals with the name.
    EXPECT_FALSE(handler.handle(call));
    EXPECT_FALSE(answered);
    EXPECT_EQ(call.name, name);  // left untouched for the shell
    EXPECT_TRUE(static_cast<bool>(call.reply));
  }
  EXPECT_EQ(purlwick_lib::bridge::not_found_text("no_such"), "Command no_such not found");
  Harness h(test_registry());
  // The name is echoed exactly as sent, so its trailing space plus the message's own gives two
  // spaces before "not found".
  EXPECT_EQ(h.err("get_counters "), "Command get_counters  not found");
}

TEST(Modes, SyncRunsOnTheCallerAsyncOnTheRuntime) {
  Registry r = test_registry();
  SharedState state;
  TestApp app;
  // Stores tasks instead of running them, so the test decides when async work happens and can look
  // at the state in between.
  struct Deferred : shell::TaskRuntime {
    std::vector<std::function<void()>> tasks;
    void spawn(std::function<void()> t) override { tasks.push_back(std::move(t)); }
  } runtime;
  purlwick_lib::bridge::CommandHandler handler(std::move(r), state, app, runtime);

  std::vector<std::string> answers;
  // Both args and c end when this lambda returns, before a stored task runs, so the handler has to
  // carry the arguments and the reply callback over into the task. The callback writes to answers
  // by reference, which outlives every run below.
  auto call = [&](const char* name, std::string args) {
    shell::CommandCall c{name, std::move(args), [&](shell::Reply rep) {
      // The prefix marks failures, so one list can hold both kinds of answer in the order they
      // arrived.
      answers.push_back(rep.ok ? rep.json : "error: " + rep.error);
    }};
    return handler.handle(c);
  };
  // Sent first but answered last. True only says that the name was matched, not that the command
  // has finished or succeeded.
  EXPECT_TRUE(call("bytes", R"({"data":[1]})"));
  EXPECT_TRUE(call("text", R"({"projectId":"a"})"));
  EXPECT_TRUE(call("text", R"({"projectId":"b"})"));
  // The sync calls were answered at once, in order; the async one waits for its task.
  EXPECT_EQ(answers, (std::vector<std::string>{R"("text:a")", R"("text:b")"}));
  // Fatal because the task is indexed next. A count of one also shows that neither sync call went
  // through the runtime.
  ASSERT_EQ(runtime.tasks.size(), 1u);
  runtime.tasks[0]();
  EXPECT_EQ(answers.back(), R"("bytes:1,")");

  // An async command with a bad argument answers from its task and never reaches the handler.
  EXPECT_TRUE(call("asks_dialog", "{}"));
  // Even a call whose arguments can't be decoded queues a task, so async errors arrive by the same
  // route as async results.
  ASSERT_EQ(runtime.tasks.size(), 2u);
  runtime.tasks[1]();
  // The error is its own text, not a JSON string the shell would have to unquote.
  EXPECT_EQ(answers.back(),
            "error: invalid args `title` for command `asks_dialog`: command asks_dialog missing required key title");
  // No dialog was requested, which shows that the command's function was not entered after the
  // decoding error.
  EXPECT_TRUE(app.scripted().calls().empty());
}

TEST(Modes, HandlesAndThreadsThroughTheHarness) {
  Harness h(test_registry());
  std::ostringstream me;
  me << std::this_thread::get_id();
  EXPECT_EQ(h.ok("sync_thread"), json::Value(me.str()));
  // The harness waits for the reply, yet the work ran on another thread. Async commands must
  // therefore not count on running on the caller's thread.
  EXPECT_NE(h.ok("async_thread"), json::Value(me.str()));

  EXPECT_EQ(h.ok("resource"), json::Value("none"));
  // Set after the first call and seen by the next one, so commands read the directory from the
  // live application and not from a copy made at registration.
  h.app().set_resource_dir("/opt/res");
  EXPECT_EQ(h.ok("resource"), json::Value("/opt/res"));

  // One scripted answer serves one dialog. The first call uses it up, and the second, finding
  // none, gets the null that stands for a dismissed dialog.
  h.dialogs().answer("/picked");
  EXPECT_EQ(h.ok("asks_dialog", R"({"title":"t"})"), json::Value("/picked"));
  EXPECT_EQ(h.ok("asks_dialog", R"({"title":"t"})"), json::Value());  // none left: dismissed
  // A dismissed dialog is recorded as well, so both calls count.
  EXPECT_EQ(h.dialogs().calls().size(), 2u);
}

}  // namespace
