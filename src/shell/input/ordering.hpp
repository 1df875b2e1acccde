#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace qm::input {

// What an event is, as far as its order with the page matters.
enum class kind {
    key_press,
    key_release,
    press,        // a button's press
    double_press, // a double click's own event, right after the second press
    triple_press,
    release,
    other, // motion, scroll, crossing, focus change: only its place in the order matters
};

// An event from the display for the window that shows the page, as the gate sees it.
struct event {
    input::kind kind = kind::other;
    // It reaches the web view: the view has the focus and no other widget holds a grab.
    bool to_view = false;
    // An input method giving back a key it did not take: the rest of a key already handed on.
    bool redelivered = false;
    // A key the shell takes before the page (undo, redo), which the page never sees.
    bool for_shell = false;
    unsigned button = 0;
};

// Input that reaches the page: key presses as keydown; releases after which the page may have moved
// its focus (the primary button's, as mouseup; Space's, Enter's and Tab's, as keyup) as releases.
struct counts {
    std::uint64_t keys = 0;
    std::uint64_t releases = 0;
    bool operator==(const counts&) const = default;
};

// What the gate asks the page: to answer once it has seen `wanted`, and with `frame` once a frame
// has passed after the last release too, or else after a while with what it has seen by then.
struct question {
    unsigned id = 0;
    counts wanted;
    bool frame = false;
    bool operator==(const question&) const = default;
};

// What the page answered: what it has seen since its document began, whether that is what was asked
// (with the frame, where one was asked for), and whether any of it came while the page waited.
struct answer {
    counts seen;
    bool reached = false;
    bool moved = false;
};

using clock = std::chrono::steady_clock;

// How long the gate waits in all for a page that keeps taking input but slowly (a key into a 1 MiB
// script keeps WebKit busy for a second or two); one that takes nothing for a while is given up on
// sooner, by its own answer.
inline constexpr std::chrono::seconds wait_cap{30};

// Where the gate's decisions go: the events it held are handed on or dropped by their token, and
// its questions reach the page.
class ordering_port {
public:
    virtual ~ordering_port() = default;
    virtual void hand_on(std::uint64_t token) = 0;
    virtual void discard(std::uint64_t token) = 0;
    virtual void ask(const question& asked) = 0;
    // Called once after settle(), when nothing is held and every key handed on has reached the page.
    virtual void settled() = 0;
};

// Keeps the user's input in the order it was given as it reaches the page. WebKit hands the page
// key events one at a time, apart from pointer events and script calls, and an input method takes
// keys in on its own time, so a press could overtake keys typed before it; and a key typed right
// after a click (or Space on a button) could reach the input method before the web view has learnt
// that the page put the caret into the script. So a press waits while keys may be on their way to
// the page, and a key waits while a release that may move the focus may be, and for a frame after
// it; everything after something that waits waits behind it, in order. Only while something waits
// is anything held.
//
// Counts are in the page's terms: the keydowns and the releases it has seen since its document
// began. Where the page saw more or fewer than were counted here (an input method that swallowed a
// key), its answer sets the count right, so no miscount outlives one question.
class ordering {
public:
    explicit ordering(ordering_port& port) : m_port(port) {}

    // Decides about an event from the display: false when it is to be handed on at once (and was
    // counted), true when it is held under `token` for hand_on or discard later. Held events are
    // never handed on from within this call.
    bool arrive(const event& given, std::uint64_t token, clock::time_point now);

    // The page's answer to a question, or nothing when it could not answer (then whatever was awaited
    // is taken to have arrived). An answer to any other than the pending question is ignored.
    void answered(unsigned question_id, std::optional<answer> given, clock::time_point now);

    // The close: the port's settled() is called once nothing is held and every key has arrived.
    void settle(clock::time_point now);

    // Hands on everything held at once, in order, and forgets the pending question: the close's time
    // is up, or the place where input goes is about to change.
    void flush();

    // A release after which the page may move its focus has reached the view: a key typed next waits
    // until the page has handled it and a frame has shown what it did.
    void released();

    // A new document: it counts from the start, and what is held goes to it.
    void restart(clock::time_point now);

    bool holding() const { return !m_held.empty(); }
    const std::optional<question>& pending() const { return m_pending; }

private:
    struct held_event {
        event given;
        std::uint64_t token;
    };

    bool must_wait(const event& given) const;
    bool keys_on_their_way() const { return m_handed.keys > m_seen.keys; }
    bool release_on_its_way() const { return m_handed.releases > m_seen.releases || m_release_unsettled; }
    void count(const event& given);
    void hand_on_held(clock::time_point now);
    void hand_on_first();
    void ask_for(const event& waiting, clock::time_point now);
    void begin_question(counts wanted, bool frame, clock::time_point now);
    void ask(counts wanted, bool frame);
    void take_answer(const question& asked, const answer& given);
    void check_settled(clock::time_point now);

    ordering_port& m_port;
    std::deque<held_event> m_held;
    counts m_handed;                  // handed on, as the page should count them
    counts m_seen;                    // seen by the page, as it last answered
    bool m_release_unsettled = false; // a release was handed on and no frame is known to have passed since
    std::optional<question> m_pending;
    clock::time_point m_waiting_since; // when the pending question's first asking began
    unsigned m_last_question = 0;
    bool m_handing_on = false;
    bool m_settling = false;
};

} // namespace qm::input
