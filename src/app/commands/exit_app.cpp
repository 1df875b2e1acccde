#include "app/commands/exit_app.hpp"

#include "shell/channel/error_line.hpp"

namespace qm::app {

void exit_app(channel::app_handle& app) {
    channel::write_error_line(exit_app_line);
    app.request_exit(0);
}

} // namespace qm::app
