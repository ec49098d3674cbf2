// The page side of the bridge, run in a bare script context with a stand-in message handler,
// and the native reading of what it posts.
#include <gtest/gtest.h>

#include <string>

#include "ipc.h"

namespace {

std::string text_of(JSCValue* v) {
  shell::GCharPtr s(jsc_value_to_string(v));
  return s ? s.get() : "";
}

class BridgeScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.reset(jsc_context_new());
    // A window whose message handler records the body and answers as `window.answer` says.
    eval(R"JS(
      globalThis.window = globalThis;
      globalThis.Element = class {};
      globalThis.posted = [];
      globalThis.answer = (message) => Promise.resolve({ echoed: message.cmd });
      globalThis.addEventListener = () => {};
      window.webkit = { messageHandlers: { purlwick: {
        postMessage(body) { posted.push(body); return answer(body); } } } };
    )JS");
    eval(shell::bridge_script(token_));
  }

  shell::JscValuePtr eval(const std::string& code) {
    shell::JscValuePtr v(jsc_context_evaluate(ctx_.get(), code.c_str(), -1));
    if (JSCException* e = jsc_context_get_exception(ctx_.get())) {
      ADD_FAILURE() << jsc_exception_get_message(e) << " in " << code;
      jsc_context_clear_exception(ctx_.get());
    }
    return v;
  }
  std::string eval_text(const std::string& code) { return text_of(eval(code).get()); }

  std::string token_ = "0123456789abcdef0123456789abcdef";
  shell::GObjectPtr<JSCContext> ctx_;
};

TEST_F(BridgeScriptTest, InvokePostsNameArgumentsAsJsonTextAndTokenAndResolvesWithTheAnswer) {
  eval("window.__PURLWICK_IPC__.invoke('get_counters', { projectId: 'p1', data: [1, 2] }).then((v) => { globalThis.got = v; });");
  EXPECT_EQ(eval_text("posted.length"), "1");
  // The arguments travel as the one JSON text the command reads, inside a plain message.
  EXPECT_EQ(eval_text("JSON.stringify(posted[0])"),
            R"({"cmd":"get_counters","args":"{\"projectId\":\"p1\",\"data\":[1,2]}","token":")" + token_ + R"("})");
  EXPECT_EQ(eval_text("JSON.stringify(got)"), R"({"echoed":"get_counters"})");

  // No arguments: an empty object is sent; an undefined answer becomes null.
  eval("answer = () => Promise.resolve(undefined);"
       "window.__PURLWICK_IPC__.invoke('list_projects').then((v) => { globalThis.none = v; });");
  EXPECT_EQ(eval_text("posted[1].args"), "{}");
  EXPECT_EQ(eval_text("String(none)"), "null");
}

TEST_F(BridgeScriptTest, RejectsWithTheBareErrorText) {
  eval("answer = () => Promise.reject(new Error('Workspace not configured'));"
       "window.__PURLWICK_IPC__.invoke('get_counters', {}).catch((e) => { globalThis.err = e; });");
  EXPECT_EQ(eval_text("typeof err"), "string");
  EXPECT_EQ(eval_text("err"), "Workspace not configured");

  // Arguments that cannot be sent reject without posting anything.
  eval("const loop = {}; loop.self = loop; posted.length = 0;"
       "window.__PURLWICK_IPC__.invoke('x', loop).catch((e) => { globalThis.err2 = e; });");
  EXPECT_EQ(eval_text("posted.length"), "0");
  EXPECT_EQ(eval_text("typeof err2"), "string");
}

TEST_F(BridgeScriptTest, BridgeGlobalCannotBeReplacedAndHidesTheToken) {
  eval("try { window.__PURLWICK_IPC__ = { invoke: () => 1 }; } catch (e) {}");
  EXPECT_EQ(eval_text("typeof window.__PURLWICK_IPC__.invoke('a') "), "object");
  EXPECT_EQ(eval_text("Object.isFrozen(window.__PURLWICK_IPC__)"), "true");
  EXPECT_EQ(eval_text("String(window.__PURLWICK_IPC__.invoke).includes(" + std::string("'") + token_ + "')"),
            "false");
}

TEST_F(BridgeScriptTest, NativeSideReadsOnlyMessagesCarryingTheToken) {
  auto message = [&](const std::string& body) { return eval("(" + body + ")"); };
  auto read = [&](const std::string& body) { return shell::read_envelope(message(body).get(), token_); };

  // The arguments' text reaches the command as the page wrote it, never read and rewritten.
  const std::string args = R"({"projectId": "p", "delta": -5, "zoom": 1.50, "big": 12345678901234567890})";
  auto good = read("{cmd: 'increment_main', args: '" + args + "', token: '" + token_ + "'}");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->cmd, "increment_main");
  EXPECT_EQ(good->args_json, args);

  auto no_args = read("{cmd: 'list_projects', token: '" + token_ + "'}");
  ASSERT_TRUE(no_args.has_value());
  EXPECT_EQ(no_args->args_json, "{}");

  const char* refused[] = {
      "{cmd: 'list_projects', args: '{}'}",  // a frame without the bridge
      "{cmd: 'list_projects', args: '{}', token: 'guess'}",
      "{cmd: 'list_projects', args: '{}', token: 12}",
      "{cmd: 7, args: '{}', token: '0123456789abcdef0123456789abcdef'}",
      "{cmd: 'list_projects', args: {}, token: '0123456789abcdef0123456789abcdef'}",  // arguments not text
      "JSON.stringify({cmd: 'list_projects', args: '{}', token: '0123456789abcdef0123456789abcdef'})",
      "'not json'",
      "[1, 2]",
  };
  for (const char* body : refused) {
    auto r = read(body);
    ASSERT_FALSE(r.has_value()) << body;
    EXPECT_EQ(r.error(), shell::kRefusedText) << body;
  }
}

TEST(BridgeToken, IsRandomHex) {
  auto a = shell::make_bridge_token();
  auto b = shell::make_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
