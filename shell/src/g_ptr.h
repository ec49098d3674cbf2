#pragma once
// Owning pointers for the GLib, GObject and WebKit handles the shell holds, so that no early
// return forgets a free or an unref.

#include <glib-object.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace shell {

template <auto Free>
struct GFreeFn {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) Free(p);
  }
};

// Text and other memory from g_malloc.
using GCharPtr = std::unique_ptr<char, GFreeFn<g_free>>;
// Any GObject: web views, contexts, script values, pixbufs.
template <class T>
using GObjectPtr = std::unique_ptr<T, GFreeFn<g_object_unref>>;
using JscValuePtr = GObjectPtr<JSCValue>;
using GBytesPtr = std::unique_ptr<GBytes, GFreeFn<g_bytes_unref>>;
using GErrorPtr = std::unique_ptr<GError, GFreeFn<g_error_free>>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, GFreeFn<g_main_loop_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, GFreeFn<webkit_user_script_unref>>;
using UserFilterPtr = std::unique_ptr<WebKitUserContentFilter, GFreeFn<webkit_user_content_filter_unref>>;

}  // namespace shell
