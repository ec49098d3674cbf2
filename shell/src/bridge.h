#pragma once
// The native end of the script bridge: reads each message the page posts, hands application
// commands to the command handler and shell calls to the shell's services, and answers the page.

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "g_ptr.h"
#include "ipc.h"
#include "shell/command.h"

namespace shell {

// One page call waiting for its answer. Answered and freed on the main thread only, since the
// reply object belongs to WebKit's main-thread machinery.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void value_json(const std::string& json);
  // The page's promise rejects with exactly this text.
  void error(const std::string& text);
  void answer(const Reply& r);
  // The call's JSON arguments as a script value, for the shell's own services.
  JscValuePtr parse(const std::string& json) const { return parse_json(ctx_.get(), json); }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> ctx_;
};

class Bridge {
 public:
  using ShellCall = std::function<void(const Envelope&, std::shared_ptr<PendingReply>)>;

  // `page_is_ours` says whether the view shows the application's own page right now.
  Bridge(std::function<bool()> page_is_ours, ShellCall shell_call);

  // The handler of application commands; without one every command is unknown.
  void set_handler(CommandHandlerFn handler) { handler_ = std::move(handler); }

  // Registers the message handler on `content` and injects the page's side of the bridge.
  std::expected<void, std::string> attach(WebKitUserContentManager* content);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  std::function<bool()> page_is_ours_;
  ShellCall shell_call_;
  std::string token_;
  CommandHandlerFn handler_;
};

}  // namespace shell
