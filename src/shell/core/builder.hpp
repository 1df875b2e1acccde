#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/channel/command_call.hpp"
#include "shell/channel/invoke_key.hpp"
#include "shell/channel/plugin.hpp"
#include "shell/core/app_context.hpp"
#include "shell/core/backend.hpp"
#include "shell/services/ports.hpp"
#include "shell/services/service.hpp"
#include "support/result.hpp"

namespace qm::shell {

// Assembles the shell: the run's invoke key, the core page scripts, the services in the order they
// were added and the dispatcher of the program's own commands. `run` builds the services from the
// backend's ports, hands all of it, with the application context, to the backend and runs the
// event loop.
class builder {
public:
    builder();

    // Services are built in the order they are added, once the backend's ports exist.
    void add_service(services::service_factory make);
    // The previous dispatcher (by default one that knows no command) is released first.
    void set_dispatcher(channel::command_dispatcher dispatcher);

    // Keeps the context for the rest of the process and runs until the event loop ends.
    result<int> run(app_context context, backend& platform);

    // The start scripts for the page's main frame, in the order they run.
    std::vector<std::string> start_scripts(const app_context& context) const;

private:
    std::optional<channel::invoke_key> m_key;
    std::string m_key_failure;
    std::vector<services::service_factory> m_factories;
    std::vector<services::service> m_services;
    channel::command_dispatcher m_dispatcher;
    std::unique_ptr<app_context> m_context;
};

// Classifies the sending page's URL: only the page origin is local.
acl::request_origin origin_of(std::string_view uri);

} // namespace qm::shell
