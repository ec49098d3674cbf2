/*
 * Answers the page's calls to the shell. A call arrives as an envelope naming a service and an
 * operation, is looked up in a fixed table, and must then pass the registration, window and
 * permission checks before its method runs. Each method reads its arguments as script values
 * through the small helpers at the top and answers through the PendingReply it is handed, in JSON
 * text or as an error. The file operations share the scope: the open dialog hands it what the user
 * picked, and reading a file asks it first.
 */
#include "shell_services.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "chooser.h"
#include "dialog_service.h"
#include "g_ptr.h"

namespace shell {

namespace {

std::string json_quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// A null result means that `object` is no object. A missing key comes back as a script
// `undefined`, which is why the callers below test the type as well as the pointer.
JscValuePtr property(JSCValue* object, const char* key) {
  if (object == nullptr || !jsc_value_is_object(object)) return nullptr;
  return JscValuePtr(jsc_value_object_get_property(object, key));
}

// No conversion is made: the string "2" counts as absent, just like a missing key.
std::optional<double> number_arg(JSCValue* args, const char* key) {
  auto v = property(args, key);
  if (!v || !jsc_value_is_number(v.get())) return std::nullopt;
  return jsc_value_to_double(v.get());
}

// Anything but a real boolean true reads as false, including 1 and "true".
bool bool_arg(JSCValue* args, const char* key) {
  auto v = property(args, key);
  return v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
}

std::optional<std::string> string_arg(JSCValue* args, const char* key) {
  auto v = property(args, key);
  if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
  GCharPtr s(jsc_value_to_string(v.get()));
  return std::string(s.get());
}

// [{name, extensions: [..]}] as the page sends it.
std::vector<FileFilter> filters_arg(JSCValue* args) {
  // Malformed input is skipped, not refused: a missing list gives no filters, an entry that is no
  // object is passed over, and so is an extension that is no string. An object without a name or
  // extensions still yields a filter with those left empty.
  std::vector<FileFilter> out;
  auto list = property(args, "filters");
  if (!list || !jsc_value_is_array(list.get())) return out;
  auto length = number_arg(list.get(), "length").value_or(0);
  for (guint i = 0; i < static_cast<guint>(length); ++i) {
    JscValuePtr item(jsc_value_object_get_property_at_index(list.get(), i));
    if (!item || !jsc_value_is_object(item.get())) continue;
    FileFilter f;
    f.name = string_arg(item.get(), "name").value_or("");
    auto exts = property(item.get(), "extensions");
    if (exts && jsc_value_is_array(exts.get())) {
      auto n = number_arg(exts.get(), "length").value_or(0);
      for (guint k = 0; k < static_cast<guint>(n); ++k) {
        JscValuePtr e(jsc_value_object_get_property_at_index(exts.get(), k));
        if (e && jsc_value_is_string(e.get())) {
          GCharPtr s(jsc_value_to_string(e.get()));
          f.extensions.emplace_back(s.get());
        }
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// Built on the first call and never changed, so the iterators and references that call() takes
// from it stay valid.
const std::map<std::string, ShellServices::Entry>& ShellServices::ops() {
  // Only what the page calls: a granted operation missing here is refused like an ungranted one.
  static const std::map<std::string, Entry> table = {
      {"window|close", {"", &ShellServices::window_close}},
      {"window|minimize", {"", &ShellServices::window_minimize}},
      {"window|toggle_maximize", {"", &ShellServices::window_toggle_maximize}},
      {"window|internal_toggle_maximize", {"", &ShellServices::window_toggle_maximize}},
      {"window|start_dragging", {"", &ShellServices::window_start_dragging}},
      {"webview|set_zoom", {"", &ShellServices::webview_set_zoom}},
      {"dialog|open", {"dialog", &ShellServices::dialog_open}},
      {"fs|read_file", {"fs", &ShellServices::fs_read_file}},
  };
  return table;
}

void ShellServices::call(const Envelope& env, std::shared_ptr<PendingReply> reply) {
  ShellCallName name;
  if (!parse_shell_call(env.cmd, name)) {
    reply->error(not_allowed_text(env.cmd));
    return;
  }
  // The joined name, such as "fs|read_file", is the key both for the table and for the permission
  // check.
  const std::string operation = name.service + "|" + name.op;
  auto it = ops().find(operation);
  const bool available = it != ops().end() &&
                         (it->second.service.empty() || registered_.contains(it->second.service));
  // `it` may be dereferenced below only because a name not in the table returns here. Each refusal
  // gives the same text, so the page is not told which check failed.
  if (!available || window_ == nullptr || !window_->alive() ||
      !permissions_.allows(operation, window_->label(), Origin::Local)) {
    reply->error(not_allowed_text(env.cmd));
    return;
  }
  // Parsed only once the call is allowed. The value is released when call() returns, so an
  // operation that answers later must copy what it needs from it first.
  JscValuePtr args = reply->parse(env.args_json);
  (this->*(it->second.run))(args.get(), std::move(reply));
}

void ShellServices::window_close(JSCValue*, std::shared_ptr<PendingReply> r) {
  // Answered before the close begins, while the view is still there to receive it.
  r->value_json("null");
  window_->request_close();
}

void ShellServices::window_minimize(JSCValue*, std::shared_ptr<PendingReply> r) {
  window_->minimize();
  r->value_json("null");
}

void ShellServices::window_toggle_maximize(JSCValue*, std::shared_ptr<PendingReply> r) {
  window_->toggle_maximize();
  r->value_json("null");
}

void ShellServices::window_start_dragging(JSCValue*, std::shared_ptr<PendingReply> r) {
  window_->start_dragging();
  r->value_json("null");
}

void ShellServices::webview_set_zoom(JSCValue* args, std::shared_ptr<PendingReply> r) {
  auto value = number_arg(args, "value");
  // The finite test is needed beside the comparison: NaN is not <= 0, and infinity is positive.
  if (!value || !std::isfinite(*value) || *value <= 0) {
    r->error("invalid args `value` for command `set_zoom`: expected a positive number");
    return;
  }
  window_->set_zoom(*value);
  r->value_json("null");
}

void ShellServices::dialog_open(JSCValue* args, std::shared_ptr<PendingReply> r) {
  detail::ChooserRequest request;
  request.kind = bool_arg(args, "directory") ? detail::ChooserRequest::Kind::Folder
                                             : detail::ChooserRequest::Kind::Open;
  request.multiple = bool_arg(args, "multiple");
  request.filters = filters_arg(args);
  detail::show_chooser(window_->gtk_window(), request,
                       [this, r, request](std::vector<std::filesystem::path> picked) {
                         // The scope learns of the picks before the page does, so a read_file call
                         // made on receiving the answer is checked against it.
                         remember_picks(scope_, request, picked);
                         if (picked.empty()) {
                           r->value_json("null");
                         } else if (request.multiple) {
                           // With `multiple` set the answer is an array even for one pick, such as
                           // ["/a/x.txt"]; without it, a bare string. An empty choice is null in
                           // both cases.
                           std::string out = "[";
                           for (std::size_t i = 0; i < picked.size(); ++i) {
                             if (i) out += ',';
                             out += json_quote(picked[i].string());
                           }
                           r->value_json(out + "]");
                         } else {
                           r->value_json(json_quote(picked.front().string()));
                         }
                       });
}

void ShellServices::fs_read_file(JSCValue* args, std::shared_ptr<PendingReply> r) {
  auto path = string_arg(args, "path");
  if (!path) {
    r->error("invalid args `path` for command `read_file`: expected a string");
    return;
  }
  // Checked before the file is touched, so a path outside the scope gets the same answer whether
  // or not it exists.
  if (!scope_.allows(*path)) {
    r->error("forbidden path: " + *path);
    return;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    r->error("failed to open file at path: " + *path);
    return;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out = "[";
  // A byte takes at most three digits and a comma, plus the two brackets: for two bytes 10
  // characters are reserved, and "Hi" needs 8 as [72,105].
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Through unsigned char, so that byte 0xFF is written as 255 where a signed char would give
    // -1.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  r->value_json(out + "]");
}

}  // namespace shell
