/*
 * Routes the page's window commands to the platform's window_port. handle declines any command
 * that is neither one of the two setters nor in the query list by returning false, leaving it
 * unhandled. The target is the optional label argument, or the calling window when the label is
 * left out. Setters answer null on success. A query answers with the platform's JSON or its error,
 * and stays unhandled when the platform gives no answer. The port is held by reference, so it must
 * outlive the service.
 */
#include "shell/services/window_service.hpp"

#include <algorithm>
#include <array>

namespace qm::services {
namespace {

// The window commands that only read the window's state. The platform answers those it can
// answer truthfully; the others stay unhandled.
constexpr std::array<std::string_view, 27> query_commands = {"activity_name",
                                                             "available_monitors",
                                                             "current_monitor",
                                                             "cursor_position",
                                                             "get_all_windows",
                                                             "inner_position",
                                                             "inner_size",
                                                             "is_always_on_top",
                                                             "is_closable",
                                                             "is_decorated",
                                                             "is_enabled",
                                                             "is_focused",
                                                             "is_fullscreen",
                                                             "is_maximizable",
                                                             "is_maximized",
                                                             "is_minimizable",
                                                             "is_minimized",
                                                             "is_resizable",
                                                             "is_visible",
                                                             "monitor_from_point",
                                                             "outer_position",
                                                             "outer_size",
                                                             "primary_monitor",
                                                             "scale_factor",
                                                             "scene_identifier",
                                                             "theme",
                                                             "title"};

// A setter's result becomes the reply: success resolves with JSON null, and failure rejects with
// the port's error text.
void answer(channel::responder& reply, const result<void>& done) {
    if (done) reply.resolve(nullptr);
    else reply.reject(done.error_message());
}

class window_service final : public channel::plugin {
public:
    explicit window_service(window_port& windows) : m_windows(windows) {}

    [[nodiscard]] std::string_view name() const override { return "window"; }

    bool handle(channel::invocation& call) override {
        // The command name is checked before any argument is read, so an unknown command gets no
        // reply at all, while a bad label on a known command is rejected and counted as handled.
        const bool setter = call.command == "set_always_on_top" || call.command == "internal_toggle_maximize";
        if (!setter && std::find(query_commands.begin(), query_commands.end(), call.command) == query_commands.end())
            return false;
        auto label = channel::take_optional_string(call.arguments, call.command, "label");
        if (!label) {
            call.reply.reject(label.error_message());
            return true;
        }
        // With no label, a call from window "main" acts on "main" itself.
        const std::string target = label->value_or(call.window_label);

        if (call.command == "set_always_on_top") {
            // When take_bool fails, the call is rejected and the port is never called.
            auto value = channel::take_bool(call.arguments, call.command, "value");
            if (!value) call.reply.reject(value.error_message());
            else answer(call.reply, m_windows.set_always_on_top(target, *value));
            return true;
        }
        if (call.command == "internal_toggle_maximize") {
            answer(call.reply, m_windows.toggle_maximize(target));
            return true;
        }
        // The query name reaches the port unchanged. An empty optional means the platform does not
        // answer this query, so false is returned and no reply is sent here. A present optional
        // carries either the JSON state or the window's error.
        auto state = m_windows.query(target, call.command);
        if (!state) return false;
        if (*state) call.reply.resolve(std::move(state->value()));
        else call.reply.reject(state->error_message());
        return true;
    }

private:
    window_port& m_windows;
};

} // namespace

std::unique_ptr<channel::plugin> make_window_service(window_port& windows) {
    return std::make_unique<window_service>(windows);
}

} // namespace qm::services
