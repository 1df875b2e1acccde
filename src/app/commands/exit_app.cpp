/*
 * Logs the exit line first, then requests exit status 0.
 */
#include "app/commands/exit_app.hpp"

#include "support/error_line.hpp"

namespace qm::app {

void exit_app(channel::app_handle& app) {
    write_error_line(exit_app_line);
    app.request_exit(0);
}

} // namespace qm::app
