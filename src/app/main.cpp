#include "app/context.hpp"
#include "app/process_start.hpp"
#include "app/startup.hpp"
#include "embedded/page_assets.hpp"

// The program takes no command-line options; whatever the command line holds is ignored.
int main(int, char**) {
    qm::app::open_standard_descriptors();
    qm::app::ignore_file_size_signal();
    // Made first, since it takes over SIGTERM, SIGINT and SIGHUP: one arriving during start-up
    // then waits for the event loop instead of ending the process with no teardown.
    std::unique_ptr<qm::shell::backend> backend = qm::shell::make_backend();

    qm::app::startup_hooks hooks;
    hooks.assets = qm::generated::page_asset_table;
    hooks.spawn = qm::app::config_thread::spawn;
    hooks.build = qm::app::build_context;
    hooks.make_backend = [&backend] { return std::move(backend); };
    return qm::app::run(hooks);
}
