#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/ports.hpp"

namespace qm::app::testing {

// Dialogs and windows for a backend that no page message reaches: asked nothing, they do nothing.
class idle_dialogs final : public services::dialog_port {
public:
    void open_file(services::open_dialog_request, std::function<void(std::optional<std::filesystem::path>)>) override {}
    void show_message(std::string, std::string, std::string, std::function<void()>) override {}
};

class idle_windows final : public services::window_port {
public:
    result<void> set_always_on_top(std::string_view, bool) override { return {}; }
    result<void> toggle_maximize(std::string_view) override { return {}; }
    std::optional<result<nlohmann::json>> query(std::string_view, std::string_view) override { return std::nullopt; }
};

} // namespace qm::app::testing
