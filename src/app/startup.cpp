#include "app/startup.hpp"

#include <cstdlib>
#include <exception>
#include <optional>

#include "app/commands/dispatch_command.hpp"
#include "shell/core/builder.hpp"
#include "shell/services/dialog_service.hpp"
#include "shell/services/file_grant.hpp"
#include "shell/services/fs_service.hpp"
#include "support/error_line.hpp"

namespace qm::app {
namespace {

constexpr const char* config_thread_name = "context construction";

// Any fatal error on the main thread that nothing handled ends the process the same way.
[[noreturn]] void on_terminate() {
    std::string message = "unknown error";
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    report_fatal("main", message);
    std::_Exit(failure_status);
}

} // namespace

int run(const startup_hooks& hooks) {
    std::set_terminate(on_terminate);

    // The services keep the order in which they are added: dialog first, then file system. The
    // dialog adds each picked file to the grant that the file system reads against.
    shell::builder builder;
    auto file_grant = std::make_shared<services::file_grant>();
    builder.add_service([file_grant](const services::platform_ports& ports) {
        return services::make_dialog_service(ports.dialogs, file_grant);
    });
    builder.add_service([file_grant](const services::platform_ports&) {
        return services::service{services::make_fs_service(file_grant), {}};
    });
    builder.set_dispatcher(dispatch_command{});

    std::optional<shell::app_context> context;
    auto thread = hooks.spawn(config_thread_name, config_stack_size,
                              [&context, &build = hooks.build, assets = hooks.assets()]() mutable {
                                  context.emplace(build(std::move(assets)));
                              });
    if (!thread) {
        report_fatal("main", "unable to create thread with 8MiB stack: " + thread.error_message());
        return failure_status;
    }
    if (!thread->join() || !context) {
        write_error_line("[quillmarquee] the application context could not be constructed during creation\n");
        // Nothing on the main thread is worth unwinding: end here, as the thread's report says.
        std::_Exit(failure_status);
    }

    std::unique_ptr<shell::backend> backend = hooks.make_backend();
    result<int> status = builder.run(std::move(*context), *backend);
    if (!status) {
        report_fatal("main", status.error_message());
        return failure_status;
    }
    return *status;
}

} // namespace qm::app
