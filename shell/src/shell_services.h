#pragma once
// The shell's own services that the page may call ("shell:<service>|<op>"): the window's
// buttons and drag region, the web view's zoom, the open dialog and reading a picked file. Each
// call is checked against the page's grants first.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge.h"
#include "fs_scope.h"
#include "ipc.h"
#include "permission_set.h"
#include "window.h"

namespace shell {

class ShellServices {
 public:
  // `registered`: the names of the services the application registered ("fs", "dialog").
  ShellServices(std::set<std::string> registered, std::vector<Grant> grants, FsScope& scope)
      : registered_(std::move(registered)), permissions_(std::move(grants)), scope_(scope) {}

  void set_window(Window* window) { window_ = window; }

  // Answers `reply` with the operation's result, or "<name> not allowed".
  void call(const Envelope& env, std::shared_ptr<PendingReply> reply);

 private:
  using Op = void (ShellServices::*)(JSCValue* args, std::shared_ptr<PendingReply> reply);
  struct Entry {
    std::string service;  // must be registered; "" for the built-in ones
    Op run;
  };
  static const std::map<std::string, Entry>& ops();

  void window_close(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_minimize(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_toggle_maximize(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_start_dragging(JSCValue*, std::shared_ptr<PendingReply> r);
  void webview_set_zoom(JSCValue* args, std::shared_ptr<PendingReply> r);
  void dialog_open(JSCValue* args, std::shared_ptr<PendingReply> r);
  void fs_read_file(JSCValue* args, std::shared_ptr<PendingReply> r);

  std::set<std::string> registered_;
  PermissionSet permissions_;
  FsScope& scope_;
  Window* window_ = nullptr;
};

}  // namespace shell
