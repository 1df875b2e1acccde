#include "app/context.hpp"
#include "app/process_start.hpp"
#include "app/startup.hpp"
#include "embedded/page_assets.hpp"
#include "support/exit_signals.hpp"

// The program takes no command-line options; whatever the command line holds is ignored.
int main(int, char**) {
    // First of all, so that SIGTERM, SIGINT or SIGHUP during start-up waits for the teardown instead
    // of ending the process (the command that starts the program has blocked them already).
    qm::block_exit_signals();
    // Before any thread starts, so that every thread carries the name too.
    qm::app::take_command_name(QM_COMMAND_NAME);
    qm::app::open_standard_descriptors();
    qm::app::ignore_file_size_signal();
    // Made first, since it takes over the closing signals: they stay blocked for the whole run and
    // the backend reads them, a pending one once the event loop runs.
    std::unique_ptr<qm::shell::backend> backend = qm::shell::make_backend();

    qm::app::startup_hooks hooks;
    hooks.assets = qm::generated::page_asset_table;
    hooks.spawn = qm::app::config_thread::spawn;
    hooks.build = qm::app::build_context;
    hooks.make_backend = [&backend] { return std::move(backend); };
    return qm::app::run(hooks);
}
