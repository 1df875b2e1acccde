/*
 * Wires the shell together before the event loop. The builder holds the run's invoke key, the
 * service factories and the command dispatcher; run builds the services from the backend's ports,
 * registers each with a router, and hands the backend a page_channel whose start scripts and
 * message callback lead into that router. Each page message is classified by origin_of, routed,
 * and its answer returned as JSON text or an error message.
 */
#include "shell/core/builder.hpp"

#include "embedded/scripts.hpp"
#include "shell/channel/router.hpp"
#include "shell/core/page_origin.hpp"
#include "shell/core/paths.hpp"
#include "shell/services/app_service.hpp"
#include "shell/services/window_service.hpp"

namespace qm::shell {
namespace {

// Marker in the channel script that start_scripts replaces with the key's page text; only its
// first occurrence is replaced.
constexpr std::string_view key_placeholder = "@QUILLMARQUEE_INVOKE_KEY@";

// What the program's own commands may ask of the application: exit, and where its data lives.
class application_handle final : public channel::app_handle {
public:
    // Keeps the backend by reference, so it must not outlive it; in run both last until the event
    // loop returns.
    application_handle(backend& platform, std::string identifier)
        : m_platform(platform), m_identifier(std::move(identifier)) {}

    void request_exit(int status) override { m_platform.request_exit(status); }
    qm::result<std::filesystem::path> local_data_dir() const override { return shell::local_data_dir(m_identifier); }

private:
    backend& m_platform;
    std::string m_identifier;
};

} // namespace

acl::request_origin origin_of(std::string_view uri) {
    // Whatever is_page_origin does not accept is remote and carries the full URI.
    return is_page_origin(uri) ? acl::request_origin::local() : acl::request_origin::remote(std::string(uri));
}

// A failed key generation does not throw here; its message is kept and run reports it.
builder::builder() {
    auto key = channel::invoke_key::generate();
    if (key) m_key.emplace(std::move(*key));
    else m_key_failure = key.error_message();
}

void builder::add_service(services::service_factory make) {
    m_factories.push_back(std::move(make));
}

void builder::set_dispatcher(channel::command_dispatcher dispatcher) {
    m_dispatcher = nullptr;
    m_dispatcher = std::move(dispatcher);
}

std::vector<std::string> builder::start_scripts(const app_context& context) const {
    std::vector<std::string> scripts;
    std::string core(embedded::channel_js);
    // With no marker or no key, the core script goes in unchanged.
    if (auto at = core.find(key_placeholder); at != std::string::npos && m_key)
        core.replace(at, key_placeholder.size(), m_key->page_text());
    scripts.push_back(std::move(core));
    for (const services::service& s : m_services)
        if (!s.page_script.empty()) scripts.push_back(s.page_script);
    scripts.emplace_back(embedded::drag_region_js);
    if (context.global_api_scripts)
        for (std::string_view script : *context.global_api_scripts) scripts.emplace_back(script);
    // Goes with the backend's menu filter; the script says why.
    scripts.emplace_back(embedded::context_menu_js);
    return scripts;
}

result<int> builder::run(app_context context, backend& platform) {
    // Without a key no page message could ever be accepted; the shell cannot work.
    if (!m_key) return error{"error while running application: no invoke key: " + m_key_failure};
    // Moved onto the heap and owned by the builder, so references into the context outlive the
    // event loop.
    m_context = std::make_unique<app_context>(std::move(context));
    const app_context& ctx = *m_context;

    application_handle app(platform, ctx.config.identifier);
    channel::router router(*m_key, *ctx.authority, app);
    // The services start-up added, in its order, then the shell's own; all of them reach the
    // platform through its ports, which live as long as the backend.
    const services::platform_ports ports = platform.ports();
    for (services::service_factory& make : m_factories) m_services.push_back(make(ports));
    m_services.push_back({services::make_window_service(ports.windows), {}});
    m_services.push_back(
        {services::make_app_service(ctx.package.name, ctx.package.version.to_string(), ctx.config.identifier), {}});
    // Each plugin is moved into the router; the first one it refuses ends the run before the
    // backend starts.
    for (services::service& s : m_services)
        if (auto added = router.add_plugin(std::move(s.plugin)); !added)
            return error{"error while running application: " + added.error_message()};
    // The router owns the dispatcher from here; m_dispatcher is left moved-from.
    router.set_dispatcher(std::move(m_dispatcher));

    page_channel channel;
    channel.message_handler_name = "quillmarquee";
    channel.start_scripts = start_scripts(ctx);
    // Captures the stack-local router by reference, so it may only be called while platform.run
    // below is executing.
    channel.on_message = [&router](std::string_view text, const page_sender& sender, page_reply reply) {
        channel::page_message message{text, origin_of(sender.uri), sender.window_label, sender.webview_label};
        // Compact output; invalid UTF-8 in strings is replaced instead of throwing. An answer that
        // is neither resolved nor rejected sends no reply.
        router.route(message, channel::responder([reply = std::move(reply)](channel::answer outcome) {
                         if (auto* value = std::get_if<channel::resolved>(&outcome))
                             reply(true, value->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                         else if (auto* failure = std::get_if<channel::rejected>(&outcome))
                             reply(false, failure->message);
                     }));
    };
    return platform.run(ctx, std::move(channel));
}

} // namespace qm::shell
