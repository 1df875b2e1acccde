/* The platform floor for the whole-program benchmark: a bare WebKitGTK window showing the built
 * page files, with nothing of the program's own (no command channel, no access tables, no
 * compiled-in assets, no injected scripts).
 *
 *   qm_floor_window [--automation] [<dist folder>]
 *
 * The dist folder comes from the argument or else from QM_FLOOR_DIST, so that WebKitWebDriver,
 * which passes only --automation, can start it too; automation is allowed, as in the program,
 * exactly when WebKitWebDriver has set WEBKIT_INSPECTOR_SERVER.
 *
 * It matches the program only where the page or the platform makes it: the same window size and
 * place, an RGBA visual with a transparent web view (translucency is what the window is for), the
 * web process in WebKit's sandbox, and local storage kept in a data folder under XDG_DATA_HOME.
 * Everything else stays at WebKit's defaults. The files are served by a small custom-scheme
 * handler reading them from disk, because module scripts with the crossorigin attribute do not
 * load from file:// URIs. */

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string.h>

#define FLOOR_SCHEME "qmfloor"
#define FLOOR_START_URI FLOOR_SCHEME "://localhost/index.html"

static const struct {
    const char* suffix;
    const char* type;
} content_types[] = {
    {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},          {".svg", "image/svg+xml"},
    {".png", "image/png"},  {".woff2", "font/woff2"},   {".json", "application/json"},
};

static const char* content_type_of(const char* path) {
    for (gsize i = 0; i < G_N_ELEMENTS(content_types); i++)
        if (g_str_has_suffix(path, content_types[i].suffix)) return content_types[i].type;
    return "application/octet-stream";
}

/* Only plain names below the dist folder are served: a "." or ".." segment, an empty segment or a
 * backslash could otherwise reach files outside it. */
static gboolean is_plain_path(const char* path) {
    if (path[0] != '/' || strchr(path, '\\') != NULL) return FALSE;
    g_auto(GStrv) segments = g_strsplit(path + 1, "/", -1);
    for (char** segment = segments; *segment != NULL; segment++)
        if (**segment == '\0' || strcmp(*segment, ".") == 0 || strcmp(*segment, "..") == 0) return FALSE;
    return TRUE;
}

static void fail(WebKitURISchemeRequest* request, const char* message) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
}

/* Every request is finished, with the file or with an error. */
static void serve(WebKitURISchemeRequest* request, gpointer dist) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path == NULL || strcmp(path, "/") == 0) path = "/index.html";
    if (!is_plain_path(path)) {
        fail(request, "not a file of the page");
        return;
    }
    g_autofree char* file = g_build_filename((const char*)dist, path + 1, NULL);
    char* contents = NULL;
    gsize length = 0;
    if (!g_file_get_contents(file, &contents, &length, NULL)) {
        fail(request, "no such file");
        return;
    }
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type_of(path));
}

/* A transparent window must clear its own background, or GTK paints the theme's opaque one. */
static gboolean clear_background(GtkWidget* widget, cairo_t* cr, gpointer data) {
    (void)widget;
    (void)data;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

/* The automation session drives the window's own view instead of opening a browser window. */
static WebKitWebView* offer_view(WebKitAutomationSession* session, gpointer view) {
    (void)session;
    return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer view) {
    (void)context;
    g_signal_connect(session, "create-web-view", G_CALLBACK(offer_view), view);
}

int main(int argc, char** argv) {
    const char* folder = g_getenv("QM_FLOOR_DIST");
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--automation") != 0) folder = argv[i];
    if (folder == NULL || !g_file_test(folder, G_FILE_TEST_IS_DIR)) {
        g_printerr("usage: %s [--automation] <dist folder>\n", argv[0]);
        return 2;
    }
    gtk_init(NULL, NULL);
    g_autofree char* dist = g_canonicalize_filename(folder, NULL);
    const gboolean automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != NULL;

    g_autofree char* data_dir = g_build_filename(g_get_user_data_dir(), "qm-floor-window", NULL);
    g_autofree char* cache_dir = g_build_filename(data_dir, "cache", NULL);
    g_autoptr(WebKitWebsiteDataManager) data =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, FLOOR_SCHEME, serve, dist, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, FLOOR_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, FLOOR_SCHEME);
    if (automation) webkit_web_context_set_automation_allowed(context, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "qm floor window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1080, 480);
    gtk_window_move(GTK_WINDOW(window), 240, 80);
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    if (visual != NULL) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(clear_background), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, NULL));
    if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), FLOOR_START_URI);

    gtk_main();
    return 0;
}
