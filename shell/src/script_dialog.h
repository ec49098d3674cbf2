#pragma once
// The page's alert, confirm and prompt boxes as the application's own modal dialogs over its
// window, titled like the window, holding the page's script until the user answers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

// Shows `dialog` over `parent` and answers it when the user does. False for the kinds left to
// WebKit (the leave-page question).
bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog);

}  // namespace shell
