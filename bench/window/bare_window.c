/* The start-up floor: a bare GTK 3 window with one WebKitGTK 4.1 web view, 1200x800 and without
 * decorations, that loads one tiny page from a custom scheme. It runs under the same forced
 * environment as the application (software GL, no DMA-BUF renderer, no web process sandbox) and
 * keeps its web data in the user's data and cache folders, so both start from the same state. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bare</title></head>"
    "<body style=\"font-family:sans-serif;background:#eff1f5;color:#4c4f69\">"
    "<h1 style=\"text-align:center;margin-top:30vh\">Bare window</h1></body></html>";

static void on_request(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  GInputStream* body = g_memory_input_stream_new_from_data(kPage, (gssize)strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, body, (gint64)strlen(kPage), "text/html");
  g_object_unref(body);
}

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  gtk_init(&argc, &argv);

  char* data_dir = g_build_filename(g_get_user_data_dir(), "bare-window", NULL);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), "bare-window", NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, NULL));
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "bare");

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_object_unref(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
