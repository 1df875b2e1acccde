#include "shell/services/window_service.hpp"

#include <algorithm>
#include <array>

namespace qm::services {
namespace {

constexpr std::string_view no_windows_text = "no window is ready for window commands";

// The window commands that only read the window's state. The platform answers those it can
// answer truthfully; the others stay unhandled.
constexpr std::array<std::string_view, 27> query_commands = {
    "activity_name",   "available_monitors", "current_monitor", "cursor_position",  "get_all_windows",
    "inner_position",  "inner_size",         "is_always_on_top", "is_closable",     "is_decorated",
    "is_enabled",      "is_focused",         "is_fullscreen",   "is_maximizable",   "is_maximized",
    "is_minimizable",  "is_minimized",       "is_resizable",    "is_visible",       "monitor_from_point",
    "outer_position",  "outer_size",         "primary_monitor", "scale_factor",     "scene_identifier",
    "theme",           "title"};

void answer(channel::responder& reply, const result<void>& done) {
    if (done) {
        reply.resolve(nullptr);
    } else {
        reply.reject(done.error_message());
    }
}

class window_service final : public channel::plugin {
public:
    explicit window_service(shared_ports ports) : m_ports(std::move(ports)) {}

    [[nodiscard]] std::string_view name() const override { return "window"; }

    bool handle(channel::invocation& call) override {
        const bool setter = call.command == "set_always_on_top" || call.command == "internal_toggle_maximize";
        if (!setter && std::find(query_commands.begin(), query_commands.end(), call.command) == query_commands.end()) {
            return false;
        }
        auto label = channel::take_optional_string(call.arguments, call.command, "label");
        if (!label) {
            call.reply.reject(label.error_message());
            return true;
        }
        const std::string target = label->value_or(call.window_label);
        window_port* port = m_ports ? m_ports->windows : nullptr;

        if (call.command == "set_always_on_top") {
            auto value = channel::take_bool(call.arguments, call.command, "value");
            if (!value) {
                call.reply.reject(value.error_message());
            } else if (port == nullptr) {
                call.reply.reject(std::string(no_windows_text));
            } else {
                answer(call.reply, port->set_always_on_top(target, *value));
            }
            return true;
        }
        if (call.command == "internal_toggle_maximize") {
            if (port == nullptr) {
                call.reply.reject(std::string(no_windows_text));
            } else {
                answer(call.reply, port->toggle_maximize(target));
            }
            return true;
        }
        if (port == nullptr) {
            call.reply.reject(std::string(no_windows_text));
            return true;
        }
        auto state = port->query(target, call.command);
        if (!state) {
            return false;
        }
        if (*state) {
            call.reply.resolve(std::move(state->value()));
        } else {
            call.reply.reject(state->error_message());
        }
        return true;
    }

private:
    shared_ports m_ports;
};

} // namespace

std::unique_ptr<channel::plugin> make_window_service(shared_ports ports) {
    return std::make_unique<window_service>(std::move(ports));
}

} // namespace qm::services
