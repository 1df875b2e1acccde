#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace qm::shell {

// The steps of a close that wait for something outside the program, in the order they come.
enum class close_step {
    keys,          // the keys typed before the close reach the page
    composition,   // an input method's composition ends in the page
    answers,       // each page hands over its record, twice, and its storage writes reach WebKit
    web_processes, // WebKit's processes end by themselves once the views are gone
    killed,        // those still there are killed and waited for
    store_lock,    // SQLite waits for a killed writer to let go of the database
};

// The one budget of a close, armed when the close begins. Each step waits at most its own span from
// when it begins, and never past the moment the spans of all steps up to it have run out together:
// a step that overran leaves the later ones less, never more. So the waits of a close end within
// `total` (20 s) of its beginning, however they share it. Beyond that, a close takes only its own
// work: WebKit's teardown and the store's copy, check and write, a fraction of a second for a
// 5 MiB store on an idle machine; and the save-failure dialog, which waits on the user.
class close_budget {
public:
    using clock = std::chrono::steady_clock;

    // The longest each step may wait. A page that takes keys slowly (a large script on a busy
    // machine) is waited for while it takes them; WebKit's network process writes local storage
    // about half a second after the page's last save, and longer on a slow disk; a kill takes
    // effect at once, even on a stopped process.
    static constexpr std::array<std::chrono::milliseconds, 6> spans{
        std::chrono::milliseconds{7000}, // keys
        std::chrono::milliseconds{1000}, // composition
        std::chrono::milliseconds{3000}, // answers
        std::chrono::milliseconds{5000}, // web_processes
        std::chrono::milliseconds{2000}, // killed
        std::chrono::milliseconds{2000}, // store_lock
    };

    static constexpr std::chrono::milliseconds span(close_step step) { return spans[static_cast<std::size_t>(step)]; }

    static constexpr std::chrono::milliseconds total = [] {
        std::chrono::milliseconds sum{0};
        for (std::chrono::milliseconds span : spans) sum += span;
        return sum;
    }();

    // How long a later start waits for a closing program to let the data folder go (30 s): the
    // budget, and half as much again for the close's own work on a machine busy enough to slow it
    // many times over. A close that takes longer waits on the user at its save-failure dialog, and
    // a start that says why it did not start is better than one that waits on it unseen.
    static constexpr std::chrono::seconds waiting_start_limit =
        std::chrono::duration_cast<std::chrono::seconds>(total + total / 2);

    explicit close_budget(clock::time_point armed) : m_armed(armed) {}

    // The moment by which every step up to this one has run out.
    [[nodiscard]] clock::time_point end_of(close_step step) const;
    // When the step, begun at `now`, stops waiting.
    [[nodiscard]] clock::time_point until(close_step step, clock::time_point now) const;

private:
    clock::time_point m_armed;
};

} // namespace qm::shell
