#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "support/fatal.hpp"
#include "support/result.hpp"

namespace qm::app {

// A thread that runs one body with a stack of the size asked for; std::thread cannot set one.
class config_thread {
public:
    config_thread(config_thread&&) noexcept;
    config_thread& operator=(config_thread&&) noexcept;
    ~config_thread();

    // Creates the thread; the error is the system's reason when it cannot be created.
    static result<config_thread> spawn(std::string name, std::size_t stack_size, std::function<void()> body);

    // Waits for the body; false when it ended by a fatal error instead of returning.
    bool join();

    struct state;

private:
    explicit config_thread(std::unique_ptr<state> s);
    std::unique_ptr<state> m_state;
};

} // namespace qm::app
