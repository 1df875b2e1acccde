#include "shell/channel/router.hpp"

#include <algorithm>

#include "shell/acl/gate.hpp"
#include "shell/channel/message.hpp"
#include "support/error_line.hpp"

namespace qm::channel {
namespace {

std::string not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

bool handles_nothing(command_call&) {
    return false;
}

} // namespace

router::router(invoke_key key, const acl::access_authority& authority, app_handle& app)
    : m_key(std::move(key)), m_authority(authority), m_app(app), m_dispatcher(handles_nothing) {}

qm::result<void> router::add_plugin(std::unique_ptr<plugin> service) {
    if (find_plugin(service->name()) != nullptr)
        return qm::error{"plugin " + std::string(service->name()) + " is already installed"};
    m_plugins.push_back(std::move(service));
    return {};
}

void router::set_dispatcher(command_dispatcher dispatcher) {
    m_dispatcher = nullptr;
    m_dispatcher = dispatcher ? std::move(dispatcher) : command_dispatcher(handles_nothing);
}

plugin* router::find_plugin(std::string_view name) const {
    const auto found = std::find_if(m_plugins.begin(), m_plugins.end(),
                                    [name](const auto& service) { return service->name() == name; });
    return found == m_plugins.end() ? nullptr : found->get();
}

void router::route(const page_message& incoming, responder reply) {
    std::optional<message> decoded = decode_message(incoming.text);

    // Only a page that the shell gave this run's key may run anything. Any other sender gets no
    // answer at all, so it learns nothing about which commands exist or are allowed.
    if (!decoded || !m_key.matches(decoded->key)) {
        write_error_line(wrong_key_line);
        reply.drop();
        return;
    }
    if (!decoded->command) {
        reply.reject(std::move(*decoded->fault));
        return;
    }
    const std::string& name = *decoded->command;

    auto admitted = acl::decide(m_authority, name, incoming.window_label, incoming.webview_label, incoming.origin);
    if (!admitted) {
        reply.reject(admitted.error_message());
        return;
    }
    // Arguments that could not be read are answered only now, so a refused call is refused the
    // same way whatever it carries.
    if (decoded->fault) {
        reply.reject(std::move(*decoded->fault));
        return;
    }

    if (!admitted->plugin) {
        command_call call{name, std::move(decoded->arguments), std::string(incoming.window_label), m_app,
                          std::move(reply)};
        if (!m_dispatcher(call)) call.reply.reject(not_found(name));
        return;
    }

    plugin* service = find_plugin(admitted->plugin->plugin);
    if (service == nullptr) {
        reply.reject("plugin " + admitted->plugin->plugin + " not found");
        return;
    }
    invocation call{std::move(admitted->plugin->command), std::move(decoded->arguments),
                    std::string(incoming.window_label), std::move(admitted->grant), std::move(reply)};
    if (!service->handle(call)) call.reply.reject(not_found(call.command));
}

} // namespace qm::channel
