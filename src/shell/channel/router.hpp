#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/acl/access_authority.hpp"
#include "shell/acl/request_origin.hpp"
#include "shell/channel/app_handle.hpp"
#include "shell/channel/command_call.hpp"
#include "shell/channel/invoke_key.hpp"
#include "shell/channel/plugin.hpp"
#include "shell/channel/responder.hpp"
#include "support/result.hpp"

namespace qm::channel {

// What the transport knows about one page message besides its text.
struct page_message {
    std::string_view text;
    acl::request_origin origin;
    std::string_view window_label;
    std::string_view webview_label;
};

// The one line written for a message that does not carry this run's key. It never shows the key.
inline constexpr std::string_view wrong_key_line = "[quillmarquee] dropped a page message with a wrong invoke key\n";

// Takes each page message through the shell's checks in order: invoke key, grant lookup, splitting,
// gate, dispatch (the origin comes classified from the transport). Every message ends either with
// exactly one answer through its responder or, for a wrong or unreadable key, with a deliberate
// drop and no answer. The channel has no data-fetch command of its own, so nothing bypasses the
// gate.
//
// The router keeps references to the authority and the application handle: both belong to the
// shell and outlive it. Messages are routed on one thread, the one that serves the web view;
// plugins may answer later from anywhere through the responder they keep.
class router {
public:
    router(invoke_key key, const acl::access_authority& authority, app_handle& app);

    // The key that the page's start script must put in every message.
    [[nodiscard]] const invoke_key& key() const noexcept { return m_key; }

    // Installs a plugin under its name, after the ones already installed. A second plugin of the
    // same name is refused.
    qm::result<void> add_plugin(std::unique_ptr<plugin> service);

    // Replaces the dispatcher of the program's own commands; the previous one is released first.
    // Until one is installed, no own command is known.
    void set_dispatcher(command_dispatcher dispatcher);

    void route(const page_message& incoming, responder reply);

private:
    [[nodiscard]] plugin* find_plugin(std::string_view name) const;

    invoke_key m_key;
    const acl::access_authority& m_authority;
    app_handle& m_app;
    std::vector<std::unique_ptr<plugin>> m_plugins;
    command_dispatcher m_dispatcher;
};

} // namespace qm::channel
