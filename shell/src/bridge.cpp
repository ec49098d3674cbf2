/*
 * Takes script messages from the page, checks them and routes each to the shell or to the
 * application's command handler. A message must pass the page check, then the envelope check
 * against the token that attach put into the injected script; failing either is answered at once.
 * What passes gets a PendingReply, whose own references keep the WebKit reply and script context
 * alive when the answer comes after the signal handler has returned.
 */
#include "bridge.h"

#include <atomic>

#include "main_thread.h"

namespace shell {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx)
    : reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}

PendingReply::~PendingReply() { webkit_script_message_reply_unref(reply_); }

void PendingReply::value_json(const std::string& json) {
  JscValuePtr v(jsc_value_new_from_json(ctx_.get(), json.c_str()));
  // Text that does not parse leaves an exception on the context. Clearing it keeps it from being
  // taken for a failure of the next answer, and the page's promise rejects instead of resolving.
  if (jsc_context_get_exception(ctx_.get()) != nullptr) {
    jsc_context_clear_exception(ctx_.get());
    error("the command's answer is not valid JSON");
    return;
  }
  if (!v) v.reset(jsc_value_new_null(ctx_.get()));
  webkit_script_message_reply_return_value(reply_, v.get());
}

void PendingReply::error(const std::string& text) {
  webkit_script_message_reply_return_error_message(reply_, text.c_str());
}

void PendingReply::answer(const Reply& r) {
  if (r.ok) {
    value_json(r.json);
  } else {
    error(r.error);
  }
}

Bridge::Bridge(std::function<bool()> page_is_ours, ShellCall shell_call)
    : page_is_ours_(std::move(page_is_ours)),
      shell_call_(std::move(shell_call)),
      token_(make_bridge_token()) {}

std::expected<void, std::string> Bridge::attach(WebKitUserContentManager* content) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "purlwick", nullptr)) {
    return std::unexpected("cannot register the script message handler");
  }
  // The signal holds this as a bare pointer, so the Bridge must stay at its address for as long as
  // content can emit.
  g_signal_connect(content, "script-message-with-reply-received::purlwick",
                   G_CALLBACK(&Bridge::on_message), this);
  const std::string script = bridge_script(token_);
  UserScriptPtr user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                   nullptr, nullptr));
  webkit_user_content_manager_add_script(content, user_script.get());
  return {};
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!page_is_ours_()) {
    webkit_script_message_reply_return_error_message(reply, std::string(kRefusedText).c_str());
    return;
  }
  auto env = read_envelope(message, token_);
  if (!env) {
    webkit_script_message_reply_return_error_message(reply, env.error().c_str());
    return;
  }
  if (env->cmd.starts_with("shell:")) {
    shell_call_(*env, std::make_shared<PendingReply>(reply, jsc_value_get_context(message)));
    return;
  }

  // The slot hands the pending reply to exactly one answer, which runs on the main thread.
  auto slot = std::make_shared<std::atomic<PendingReply*>>(
      new PendingReply(reply, jsc_value_get_context(message)));
  CommandCall call;
  call.name = env->cmd;
  call.payload = std::move(env->args_json);
  call.reply = [slot](Reply r) {
    // The exchange is atomic: of two answers from different threads, one gets the pointer and the
    // other finds null and returns. The winner's lambda also frees the object.
    PendingReply* p = slot->exchange(nullptr);
    if (p == nullptr) return;
    on_main([p, r = std::move(r)] {
      p->answer(r);
      delete p;
    });
  };
  // A handler that returns false has left call untouched, so its reply is still usable below.
  if (!handler_ || !handler_(call)) {
    call.reply(Reply::failure("Command " + env->cmd + " not found"));
  }
}

}  // namespace shell
