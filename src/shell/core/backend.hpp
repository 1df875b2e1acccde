#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_context.hpp"
#include "shell/services/ports.hpp"
#include "support/result.hpp"

namespace qm::shell {

// Where a page message came from, as the backend knows it.
struct page_sender {
    std::string uri; // the sending web view's current URI
    std::string window_label;
    std::string webview_label;
};

// Sends the answer for one call back into the page: `ok` with a JSON text, or an error text.
using page_reply = std::function<void(bool ok, std::string text)>;

// The shell core's side of the command channel, handed to the backend.
struct page_channel {
    std::string message_handler_name;       // window.webkit.messageHandlers.<name>
    std::vector<std::string> start_scripts; // run at document start in the main frame, in order
    std::function<void(std::string_view text, const page_sender&, page_reply)> on_message;
};

// What starts the windows and runs the event loop. One implementation per platform; this build links
// the GTK/WebKitGTK one. `run` returns the loop's exit status, or the full text of a start-up failure.
class backend {
public:
    virtual ~backend() = default;
    virtual result<int> run(const app_context& context, page_channel channel) = 0;
    // Ends the event loop with this status, through the same teardown as the last window's close.
    virtual void request_exit(int status) = 0;
    // The dialogs, window operations and main-thread queue that the platform services use; they
    // exist from the backend's construction on and live as long as it does.
    virtual services::platform_ports ports() = 0;
};

std::unique_ptr<backend> make_backend();

} // namespace qm::shell
