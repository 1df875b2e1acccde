#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "app/config_thread.hpp"
#include "shell/core/app_context.hpp"
#include "shell/core/backend.hpp"
#include "shell/protocol/asset_table.hpp"

namespace qm::app {

inline constexpr std::size_t config_stack_size = 8 * 1024 * 1024;
inline constexpr int failure_status = 101;

// What start-up calls for the steps that can fail. The program passes the real ones (main.cpp);
// tests pass others to walk each failure path, so the shipped program has no such switch.
struct startup_hooks {
    std::function<protocol::asset_table()> assets;
    std::function<result<config_thread>(std::string, std::size_t, std::function<void()>)> spawn;
    std::function<shell::app_context(protocol::asset_table)> build;
    std::function<std::unique_ptr<shell::backend>()> make_backend;
};

// Assembles the shell, builds the context on the configuration thread, runs the event loop and
// returns the exit status. Start-up failures report on standard error and end the process with 101.
int run(const startup_hooks& hooks);

} // namespace qm::app
