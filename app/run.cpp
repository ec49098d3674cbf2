/*
 * Assembles the application in its constructor and ends the process there. Services, shared state
 * and the command handler are registered on the builder first, then the context is built on its
 * own thread and handed to the loop. A failure in either of the last two steps goes to fatal().
 */
#include "run.h"

#include <memory>

#include "lib/bridge.h"
#include "start.h"
#include "state/state.h"

namespace purlwick_app {
// Defined per executable: only the test build lets WebKitWebDriver drive the window.
extern const bool kAutomationAllowed;
}  // namespace purlwick_app

namespace purlwick_lib {

run::run() {
  shell::Builder builder;
  builder.service(shell::fs_service());
  builder.service(shell::dialog_service());
  builder.service(shell::Service{"pwk-share", [](shell::AppHandle&) { return true; }});

  auto state = std::make_shared<SharedState>();
  builder.manage(state);
  builder.setup([](shell::AppHandle&) { return true; });
  builder.command_handler([state](shell::AppHandle& app, shell::TaskRuntime& tasks) -> shell::CommandHandlerFn {
    // The handler works on `*state` by reference, so the shared pointer captured outside must stay
    // alive as long as it does.
    auto handler = std::make_shared<bridge::CommandHandler>(bridge::all_commands(), *state, app, tasks);
    return [handler](shell::CommandCall& call) { return handler->handle(call); };
  });
  builder.allow_automation(purlwick_app::kAutomationAllowed);

  auto context = purlwick_app::build_context_on_thread([] { return inner(shell::embedded_assets()); });
  if (!context) purlwick_app::fatal(context.error());

  auto status = builder.run(std::move(*context));
  if (!status) purlwick_app::fatal("error while running the application: " + status.error());
  // Exiting here keeps the promise of [[noreturn]]; locals such as the builder are not destroyed.
  std::exit(*status);
}

}  // namespace purlwick_lib
