/*
 * Runs one body on a pthread created with the requested stack size. The name, body, handle and
 * flags live in a heap-allocated state that the new thread reads through a raw pointer, so moving
 * a config_thread leaves that pointer valid. spawn fills the state and starts thread_main. join
 * waits for the thread and reports whether the body returned rather than throwing.
 */
#include "app/config_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace qm::app {

struct config_thread::state {
    std::string name;
    std::function<void()> body;
    pthread_t handle{};
    // Set only after pthread_create succeeds, so neither join nor the destructor ever waits on a
    // handle that was never created.
    bool joinable = false;
    // Written by the thread and read only after pthread_join, which orders the two accesses.
    bool completed = false;
};

namespace {

void* thread_main(void* data) {
    auto* s = static_cast<config_thread::state*>(data);
    // Linux limits thread names to 15 bytes; the name is only for debuggers.
    pthread_setname_np(pthread_self(), s->name.substr(0, 15).c_str());
    // Catching here keeps an exception from leaving the thread function; completed stays false, so
    // join returns false.
    try {
        s->body();
        s->completed = true;
    } catch (const std::exception& e) {
        report_fatal(s->name, e.what());
    } catch (...) {
        report_fatal(s->name, "unknown error");
    }
    return nullptr;
}

} // namespace

config_thread::config_thread(std::unique_ptr<state> s) : m_state(std::move(s)) {}
config_thread::config_thread(config_thread&&) noexcept = default;
config_thread& config_thread::operator=(config_thread&&) noexcept = default;

config_thread::~config_thread() {
    // A thread is always joined before its owner goes; this only guards a missed join.
    if (m_state && m_state->joinable) join();
}

result<config_thread> config_thread::spawn(std::string name, std::size_t stack_size, std::function<void()> body) {
    auto s = std::make_unique<state>();
    s->name = std::move(name);
    s->body = std::move(body);

    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return error{std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")"};
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    // A rejected stack size skips pthread_create and is reported through the same error path.
    if (rc == 0) rc = pthread_create(&s->handle, &attr, thread_main, s.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return error{std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")"};
    s->joinable = true;
    return config_thread(std::move(s));
}

bool config_thread::join() {
    if (!m_state || !m_state->joinable) return false;
    pthread_join(m_state->handle, nullptr);
    // Cleared so that a second join, or the destructor, does not join the same thread again; a
    // repeated join returns false.
    m_state->joinable = false;
    return m_state->completed;
}

} // namespace qm::app
