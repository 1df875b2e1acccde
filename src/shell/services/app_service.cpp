/*
 * Builds the "app" plugin, which answers the commands name, version and identifier with texts
 * fixed when it is made; the factory below is the only way to create it.
 */
#include "shell/services/app_service.hpp"

#include <array>
#include <utility>

namespace qm::services {
namespace {

class app_service final : public channel::plugin {
public:
    app_service(std::string name, std::string version, std::string identifier)
        : m_answers{
              {{"name", std::move(name)}, {"version", std::move(version)}, {"identifier", std::move(identifier)}}} {}

    [[nodiscard]] std::string_view name() const override { return "app"; }

    bool handle(channel::invocation& call) override {
        // A scan over the three pairs: the first matching command resolves the reply with its
        // text, and no match returns false so the call stays unhandled.
        for (const auto& [command, text] : m_answers) {
            if (call.command == command) {
                call.reply.resolve(text);
                return true;
            }
        }
        return false;
    }

private:
    std::array<std::pair<std::string_view, std::string>, 3> m_answers;
};

} // namespace

std::unique_ptr<channel::plugin> make_app_service(std::string name, std::string version, std::string identifier) {
    return std::make_unique<app_service>(std::move(name), std::move(version), std::move(identifier));
}

} // namespace qm::services
