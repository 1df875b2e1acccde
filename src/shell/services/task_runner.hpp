#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::services {

// A few worker threads that run posted jobs in turn, so that slow work (a read from a slow disk)
// never holds up the main thread. Destruction stops the workers after their current jobs and
// joins them; jobs still queued are destroyed unrun, which settles any responder they hold.
class task_runner {
public:
    explicit task_runner(std::size_t workers);
    task_runner(const task_runner&) = delete;
    task_runner& operator=(const task_runner&) = delete;
    ~task_runner();

    void post(std::function<void()> job);

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace qm::services
