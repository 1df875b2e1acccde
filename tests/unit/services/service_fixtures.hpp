#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/channel/plugin.hpp"
#include "temp_folder.hpp"

namespace qm::services::testing {

using qm::test::temp_folder;
using qm::test::write_bytes;

// One answer and the thread that delivered it.
struct delivered {
    channel::answer outcome;
    std::thread::id thread;
};

// Records the answers of responders it hands out, from any thread, and lets a test wait for them.
class answer_box {
public:
    channel::responder make() {
        return channel::responder([this](channel::answer outcome) {
            // Notified under the lock: a waiter that wakes may destroy this box at once, and must
            // not do so while the notification is still going out.
            const std::lock_guard hold(m_lock);
            m_answers.push_back({std::move(outcome), std::this_thread::get_id()});
            m_arrived.notify_all();
        });
    }

    // Waits until at least `count` answers have come and returns all of them.
    std::vector<delivered> wait_for(std::size_t count) {
        std::unique_lock hold(m_lock);
        m_arrived.wait(hold, [&] { return m_answers.size() >= count; });
        return m_answers;
    }

    delivered wait_one() { return wait_for(1).front(); }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<delivered> m_answers;
};

inline channel::invocation call_of(std::string command, nlohmann::json arguments, channel::responder reply,
                                   std::string window_label = "main") {
    return {std::move(command), std::move(arguments), std::move(window_label), {}, std::move(reply)};
}

// The rejection text of an answer, or a marker that says it was none.
inline std::string rejection_of(const channel::answer& outcome) {
    const auto* failure = std::get_if<channel::rejected>(&outcome);
    return failure ? failure->message : "<not a rejection>";
}

} // namespace qm::services::testing
