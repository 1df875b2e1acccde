#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace qm::gtk {

// One call on the main loop after a delay, owned by the object it calls back into: it goes with its
// owner, so the call can never reach an owner that has gone. Starting it again replaces the call.
class timeout {
public:
    timeout() = default;
    ~timeout() { cancel(); }
    timeout(const timeout&) = delete;
    timeout& operator=(const timeout&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> work) {
        cancel();
        m_work = std::move(work);
        m_source = g_timeout_add(
            static_cast<guint>(delay.count() > 0 ? delay.count() : 0),
            [](gpointer data) -> gboolean {
                auto* self = static_cast<timeout*>(data);
                self->m_source = 0;
                // The work may start this again, or end its owner and this with it.
                std::function<void()> work = std::exchange(self->m_work, nullptr);
                work();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // The same, at a moment rather than after a delay (at once when it has passed).
    void start_at(std::chrono::steady_clock::time_point deadline, std::function<void()> work) {
        start(std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
              std::move(work));
    }

    void cancel() {
        if (m_source) g_source_remove(std::exchange(m_source, 0));
        m_work = nullptr;
    }

    bool running() const { return m_source != 0; }

private:
    guint m_source = 0;
    std::function<void()> m_work;
};

} // namespace qm::gtk
