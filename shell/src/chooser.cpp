/*
 * Shows a native GTK file dialog and returns without waiting; the answer comes later through a
 * callback. show_chooser turns the request into a dialog and hands it, with the callback, to a
 * heap-allocated ChooserState. on_response takes that state back, drops the dialog and passes on
 * the picked paths.
 */
#include "chooser.h"

#include <cctype>
#include <memory>

#include "g_ptr.h"

namespace shell::detail {

// A lone "*" stays a match for everything. "mp3" becomes "*.[mM][pP]3"; a wildcard character is
// bracketed to match itself, so "a?" gives "*.[aA][?]".
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string p = "*.";
  // unsigned char keeps bytes above 127 from reaching the cctype functions as negative values,
  // which is undefined behaviour.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      p += '[';
      p += static_cast<char>(std::tolower(c));
      p += static_cast<char>(std::toupper(c));
      p += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      p += '[';
      p += static_cast<char>(c);
      p += ']';
    } else {
      p += static_cast<char>(c);
    }
  }
  return p;
}

namespace {

// GTK does not keep a native dialog alive by itself, so this holds the reference until the
// response.
struct ChooserState {
  GObjectPtr<GtkFileChooserNative> native;
  ChooserDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserState> state(static_cast<ChooserState*>(data));
  std::vector<std::filesystem::path> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and its strings belong to the caller; each path copies its string before both are
    // freed.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it != nullptr; it = it->next) {
      picked.emplace_back(static_cast<char*>(it->data));
    }
    g_slist_free_full(files, g_free);
  }
  // The callback is moved out first because the reset destroys the state; the dialog reference is
  // dropped before the callback runs.
  auto done = std::move(state->done);
  state.reset();
  done(std::move(picked));
}

}  // namespace

void show_chooser(GtkWindow* parent, const ChooserRequest& request, ChooserDone done) {
  // These defaults serve Kind::Open, whose case changes nothing.
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = "Open File";
  const char* accept = "_Open";
  switch (request.kind) {
    case ChooserRequest::Kind::Folder:
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      title = "Select Folder";
      accept = "_Select";
      break;
    case ChooserRequest::Kind::Save:
      action = GTK_FILE_CHOOSER_ACTION_SAVE;
      title = "Save File";
      accept = "_Save";
      break;
    case ChooserRequest::Kind::Open:
      break;
  }
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  // A save names one target, so multiple is ignored there.
  gtk_file_chooser_set_select_multiple(chooser, request.multiple && action != GTK_FILE_CHOOSER_ACTION_SAVE);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggested_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
  }
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating ref
  }
  auto* state = new ChooserState{GObjectPtr<GtkFileChooserNative>(native), std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(on_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace shell::detail
