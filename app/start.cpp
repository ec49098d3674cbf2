/*
 * Holds the start-up steps that can fail before the window exists. Two of them return an error
 * text instead of exiting, and the caller passes that text to fatal(). The context job lives on
 * the waiting caller's stack and is shared with the new thread, which is why the join comes before
 * its result is read.
 */
#include "start.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace purlwick_app {

void fatal(std::string_view message) {
  // The precision argument bounds the print, since a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(kFatalExitStatus);
}

std::expected<void, std::string> force_environment() {
  static constexpr const char* kNames[] = {"LIBGL_ALWAYS_SOFTWARE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                           "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"};
  for (const char* name : kNames) {
    if (::setenv(name, "1", 1) != 0) {
      return std::unexpected(std::string("failed to set environment variable `") + name +
                             "` to `1`: " + std::strerror(errno));
    }
  }
  return {};
}

namespace {
struct ContextJob {
  std::function<shell::Context()> build;
  std::optional<shell::Context> result;
};

void* context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->result.emplace(job->build());
  } catch (...) {
    // An exception leaving a thread's start function would terminate the process, so it is turned
    // into an empty result, which the caller reports after the join.
    job->result.reset();
  }
  return nullptr;
}
}  // namespace

std::expected<shell::Context, std::string> build_context_on_thread(std::function<shell::Context()> build) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  // Thread creation is tried only if the stack size was accepted; `rc` then carries whichever
  // error came first.
  if (rc == 0) rc = pthread_create(&thread, &attr, &context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return std::unexpected(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  // Linux allows 15 characters in a thread name; this one has 14.
  pthread_setname_np(thread, "create-app-ctx");
  pthread_join(thread, nullptr);
  if (!job.result) {
    return std::unexpected(std::string("the generated application context failed during its creation"));
  }
  return std::move(*job.result);
}

}  // namespace purlwick_app
