#include "shell/services/task_runner.hpp"

namespace qm::services {

task_runner::task_runner(std::size_t workers) {
    m_workers.reserve(workers);
    for (std::size_t n = 0; n < workers; ++n) m_workers.emplace_back([this] { work(); });
}

task_runner::~task_runner() {
    {
        const std::lock_guard hold(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    // Destroyed outside the lock: a job's captures may answer a page call as they go.
    std::deque<std::function<void()>> unrun = std::move(m_jobs);
}

void task_runner::post(std::function<void()> job) {
    {
        const std::lock_guard hold(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void task_runner::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock hold(m_lock);
            m_wake.wait(hold, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // A job that throws must not take the worker, and with it the process, down; whatever it
        // held is released here, and a responder among it still answers its call.
        try {
            job();
        } catch (...) {
        }
    }
}

} // namespace qm::services
