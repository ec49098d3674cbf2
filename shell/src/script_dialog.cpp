#include "script_dialog.h"

namespace shell {

namespace {

// The page's dialog and the widgets that answer it; lives until the dialog window is gone.
struct Pending {
  WebKitScriptDialog* dialog;
  GtkWidget* entry = nullptr;  // prompt only
};

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(p->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(p->dialog, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the page's prompt() answers null, as for Cancel.
      if (ok) webkit_script_dialog_prompt_set_text(p->dialog, gtk_entry_get_text(GTK_ENTRY(p->entry)));
      break;
    default:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Also reached when the window goes away with the dialog open: the page's script is let go then.
void on_destroy(GtkWidget*, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  webkit_script_dialog_close(p->dialog);
  webkit_script_dialog_unref(p->dialog);
  delete p;
}

}  // namespace

bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return false;
  const char* message = webkit_script_dialog_get_message(dialog);

  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* box = gtk_message_dialog_new(parent, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                          message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  GtkContainer* area = GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)));
  // The text can be selected and copied, as from any message the desktop shows.
  GList* labels = gtk_container_get_children(area);
  for (GList* l = labels; l != nullptr; l = l->next) {
    if (GTK_IS_LABEL(l->data)) gtk_label_set_selectable(GTK_LABEL(l->data), TRUE);
  }
  g_list_free(labels);

  auto* pending = new Pending{webkit_script_dialog_ref(dialog)};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    pending->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(pending->entry), initial ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
    gtk_container_add(area, pending->entry);
  }

  g_signal_connect(box, "response", G_CALLBACK(&on_response), pending);
  g_signal_connect(box, "destroy", G_CALLBACK(&on_destroy), pending);
  gtk_widget_show_all(box);
  if (pending->entry != nullptr) gtk_widget_grab_focus(pending->entry);
  return true;
}

}  // namespace shell
