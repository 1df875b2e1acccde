#include "shell/gtk/page_view.hpp"

#include <cmath>
#include <memory>

#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/editing_keys.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/page_scheme.hpp"

namespace qm::gtk {
namespace {

using user_script_ptr = ref_ptr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

constexpr std::size_t crash_limit = 3;

constexpr std::chrono::seconds crash_window{60};

// Answers are delivered through a function of the start script, with the JSON text as an argument,
// so no answer is ever spliced into script source.
constexpr const char* settle_body = "window.__QUILLMARQUEE_INTERNALS__.settle(id, ok, text);";

// The page's storage calls travel to the network process on one connection and are handled there in
// order, so the answer to a storage question sent after them means they have all arrived. Asked in
// a script world of its own, where the page's scripts cannot replace the function.
constexpr const char* storage_question = "await indexedDB.databases();";
constexpr const char* storage_world = "quillmarquee-storage";

// The shell's events reach the page through the channel's start script, with the event's name and
// detail as arguments, never as script text.
constexpr const char* notify_body = "return window.__QUILLMARQUEE_INTERNALS__.notify(name, detail);";

// Without a GPU, WebKit's accelerated compositing runs through a software GL and costs several
// cores to scroll a text; painting without it is smooth at a tenth of the cost.
bool has_render_node() {
    bool found = false;
    if (handle<GDir, g_dir_close> dir{g_dir_open("/dev/dri", 0, nullptr)})
        while (const char* name = g_dir_read_name(dir.get())) found = found || g_str_has_prefix(name, "renderD");
    return found;
}

gobject_ptr<WebKitSettings> make_settings() {
    gobject_ptr<WebKitSettings> settings(webkit_settings_new());
    // The page is our own and needs none of these; keeping them off narrows what a page could do.
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Camera, microphone, location, notifications, clipboard: a prompter needs none of them.
    webkit_permission_request_deny(request);
    return TRUE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// The view's own menu keeps only its editing items; when none is left (a right press on the text
// while it plays, say) no menu opens at all, so it cannot swallow the next press.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return filter_context_menu(menu) ? FALSE : TRUE;
}

} // namespace

page_view::page_view(WebKitWebContext* context, const shell::page_channel& channel, options opts, GtkWindow* window,
                     display_events& display)
    : m_channel(channel), m_options(std::move(opts)), m_alive(std::make_shared<page_view*>(this)) {
    m_content.reset(webkit_user_content_manager_new());
    for (const std::string& source : m_channel.start_scripts) {
        user_script_ptr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(m_content.get(), script.get());
    }
    // The builder's last start script, context_menu.js, goes with the menu filter below (trim_context_menu).
    // The signal is connected before the handler exists, so no message can arrive unheard.
    const std::string signal = "script-message-received::" + m_channel.message_handler_name;
    m_message_signal = signal_connection(
        m_content.get(), g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_message), this));
    webkit_user_content_manager_register_script_message_handler(m_content.get(),
                                                                m_channel.message_handler_name.c_str());

    gobject_ptr<WebKitSettings> settings = make_settings();
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          m_content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                          static_cast<gboolean>(m_options.controlled_by_automation), nullptr));
    watch_editing_keys(m_view);
    m_input = std::make_unique<input_gate>(window, m_view, display);
    if (m_options.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
    }
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(refuse_new_view), nullptr);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(deny_permission), nullptr);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* self = static_cast<page_view*>(data);
                         if (event == WEBKIT_LOAD_COMMITTED) self->m_input->restart();
                         if (event == WEBKIT_LOAD_FINISHED && self->m_on_loaded) self->m_on_loaded();
                     }),
                     this);
}

page_view::~page_view() {
    *m_alive = nullptr;
    m_message_signal.reset();
    webkit_user_content_manager_unregister_script_message_handler(m_content.get(),
                                                                  m_channel.message_handler_name.c_str());
}

void page_view::add_filter(WebKitUserContentFilter* filter) {
    webkit_user_content_manager_add_filter(m_content.get(), filter);
}

void page_view::load() {
    webkit_web_view_load_uri(m_view, m_options.url.c_str());
}

void page_view::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<page_view*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The message envelope is {id, body}: the id routes the answer, the body is the channel's text.
    if (!jsc_value_is_object(value)) return;
    gobject_ptr<JSCValue> id_value(jsc_value_object_get_property(value, "id"));
    gobject_ptr<JSCValue> body_value(jsc_value_object_get_property(value, "body"));
    if (!jsc_value_is_number(id_value.get()) || !jsc_value_is_string(body_value.get())) return;
    const double id = jsc_value_to_double(id_value.get());
    if (!std::isfinite(id)) return;
    gchar_ptr body(jsc_value_to_string(body_value.get()));

    shell::page_sender sender;
    if (const char* uri = webkit_web_view_get_uri(self->m_view)) sender.uri = uri;
    sender.window_label = self->m_options.window_label;
    sender.webview_label = self->m_options.label;

    std::weak_ptr<page_view*> alive = self->m_alive;
    // Answers may come from any thread (a file read finishes on a worker); the view is touched
    // only on the main thread, and only while it exists.
    self->m_channel.on_message(body.get(), sender, [alive, id](bool ok, std::string text) {
        post_to_main([alive, id, ok, text = std::move(text)] {
            if (auto view = alive.lock(); view && *view) (*view)->settle(id, ok, text);
        });
    });
}

void page_view::settle(double id, bool ok, const std::string& text) {
    if (!m_answering) return;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "id", "d", id);
    // WebKit converts numbers and strings to script values, but refuses a boolean argument.
    g_variant_dict_insert(&args, "ok", "i", ok ? 1 : 0);
    // A GVariant string must be valid UTF-8 without NUL; anything else in an error text is replaced,
    // so the call still settles instead of being refused by the conversion.
    g_variant_dict_insert_value(
        &args, "text", g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))));
    webkit_web_view_call_async_javascript_function(m_view, settle_body, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

void page_view::call(const char* body, GVariant* arguments, const char* world, std::function<void(JSCValue*)> done) {
    call_in_page(m_view, body, arguments, world, m_alive, std::move(done));
}

void page_view::notify(const char* name, int detail, std::function<void(JSCValue*)> done) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", name);
    g_variant_dict_insert(&args, "detail", "i", detail);
    call(notify_body, g_variant_dict_end(&args), nullptr, std::move(done));
}

void page_view::hand_over_for_close(shell::close_budget budget, std::function<void()> input_taken,
                                    std::function<void(std::string)> taken, std::function<void()> settled) {
    using clock = shell::close_budget::clock;
    // The gate goes with this view and calls back only while it exists.
    auto ask = [this, input_taken = std::move(input_taken), taken = std::move(taken),
                settled = std::move(settled)]() mutable {
        input_taken();
        ask_record(0, std::move(taken), std::move(settled));
    };
    m_input->after_keys_arrived(
        budget.until(shell::close_step::keys, clock::now()), [this, budget, ask = std::move(ask)]() mutable {
            m_input->end_composition(budget.until(shell::close_step::composition, clock::now()), std::move(ask));
        });
}

void page_view::hand_over_last(std::function<void(std::string)> taken, std::function<void()> settled) {
    m_answering = false;
    ask_record(1, std::move(taken), std::move(settled));
}

void page_view::ask_record(int round, std::function<void(std::string)> taken, std::function<void()> settled) {
    // Called only while this view exists (notify checks), so `this` is safe to use.
    notify("closing", round, [this, taken = std::move(taken), settled = std::move(settled)](JSCValue* value) mutable {
        if (value && jsc_value_is_string(value)) taken(gchar_ptr(jsc_value_to_string(value)).get());
        // The commit's save was sent before the answer came; the storage question goes after it.
        after_storage_writes(std::move(settled));
    });
}

void page_view::tell_saves_kept(bool kept, std::function<void(bool)> done) {
    // The page's handler answers true; without a handler yet the answer is none.
    notify("saves", kept ? 1 : 0, [done = std::move(done)](JSCValue* value) {
        done(value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
    });
}

void page_view::after_storage_writes(std::function<void()> done) {
    call(storage_question, nullptr, storage_world, [done = std::move(done)](JSCValue*) { done(); });
}

gboolean page_view::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        // The view shows its own page and nothing else: every other destination is refused.
        if (const char* uri = webkit_uri_request_get_uri(request); uri && shell::is_page_origin(uri))
            webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
    }
}

void page_view::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<page_view*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->m_reloading) return;
    // The state record is written through on every change, so a reload loses nothing committed;
    // a process that keeps dying is not reloaded for ever.
    const auto now = std::chrono::steady_clock::now();
    self->m_crashes.push_back(now);
    while (!self->m_crashes.empty() && now - self->m_crashes.front() > crash_window) self->m_crashes.pop_front();
    if (self->m_crashes.size() >= crash_limit) {
        if (self->m_on_gave_up)
            self->m_on_gave_up("the page's web process ended unexpectedly three times within a minute");
        return;
    }
    webkit_web_view_reload(view);
}

} // namespace qm::gtk
