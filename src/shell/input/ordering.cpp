#include "shell/input/ordering.hpp"

#include <algorithm>

namespace qm::input {
namespace {

bool is_press(kind given) {
    return given == kind::press || given == kind::double_press || given == kind::triple_press;
}

} // namespace

bool ordering::arrive(const event& given, std::uint64_t token, clock::time_point now) {
    // The rest of a key handed on before: it belongs before anything held since.
    if (given.redelivered) return false;
    if (m_held.empty()) {
        if (!must_wait(given)) {
            count(given);
            return false;
        }
        m_held.push_back({given, token});
        if (!m_pending && !m_handing_on) ask_for(given, now);
        return true;
    }
    m_held.push_back({given, token});
    return true;
}

bool ordering::must_wait(const event& given) const {
    if (!given.to_view) return false;
    if (is_press(given.kind)) return keys_on_their_way();
    if (given.kind == kind::key_press) return release_on_its_way();
    return false;
}

void ordering::count(const event& given) {
    if (given.to_view && given.kind == kind::key_press && !given.for_shell) ++m_handed.keys;
}

void ordering::released() {
    ++m_handed.releases;
    m_release_unsettled = true;
}

void ordering::ask_for(const event& waiting, clock::time_point now) {
    // A press waits for the keys before it; a key for the release before it and a frame after that.
    if (is_press(waiting.kind)) begin_question({m_handed.keys, 0}, false, now);
    else begin_question({0, m_handed.releases}, true, now);
}

void ordering::begin_question(counts wanted, bool frame, clock::time_point now) {
    m_waiting_since = now;
    ask(wanted, frame);
}

void ordering::ask(counts wanted, bool frame) {
    m_pending = question{++m_last_question, wanted, frame};
    m_port.ask(*m_pending);
}

void ordering::answered(unsigned question_id, std::optional<answer> given, clock::time_point now) {
    if (!m_pending || m_pending->id != question_id) return;
    const question asked = *m_pending;
    m_pending.reset();
    if (!given) {
        // A page that cannot answer (gone, hung) holds nothing up: what was awaited counts as arrived.
        const counts arrived{std::max(m_seen.keys, asked.wanted.keys),
                             std::max(m_seen.releases, asked.wanted.releases)};
        take_answer(asked, answer{arrived, true, false});
    } else if (!given->reached && given->moved && now - m_waiting_since < wait_cap) {
        // Still taking input: waited for again, from what it has seen now.
        m_seen = given->seen;
        return ask(asked.wanted, asked.frame);
    } else {
        take_answer(asked, *given);
    }
    hand_on_held(now);
}

// Sets the counts right by the page's answer. What the page did not see by the time it gave up
// (an input method swallowed a key, a release went to a menu) is never waited for again; what it
// saw beyond the counts (keys typed by another way) is taken as handed on.
void ordering::take_answer(const question& asked, const answer& given) {
    const auto settle_count = [&given](std::uint64_t& handed, std::uint64_t& seen, std::uint64_t wanted,
                                       std::uint64_t now_seen) {
        if (!given.reached && now_seen < wanted) handed -= std::min(handed - now_seen, wanted - now_seen);
        seen = now_seen;
        handed = std::max(handed, seen);
    };
    settle_count(m_handed.keys, m_seen.keys, asked.wanted.keys, given.seen.keys);
    settle_count(m_handed.releases, m_seen.releases, asked.wanted.releases, given.seen.releases);
    // A frame has passed after the releases asked about; one handed on since still needs its own.
    if (asked.frame && m_handed.releases <= asked.wanted.releases) m_release_unsettled = false;
}

// Hands on the held input in its order, up to the first event that must wait for the page. Handing
// one on may run a nested main loop (a modal dialog), whose input then queues behind the rest.
void ordering::hand_on_held(clock::time_point now) {
    if (m_handing_on) return;
    m_handing_on = true;
    while (!m_pending && !m_held.empty()) {
        if (must_wait(m_held.front().given)) {
            ask_for(m_held.front().given, now);
            break;
        }
        hand_on_first();
    }
    m_handing_on = false;
    check_settled(now);
}

void ordering::hand_on_first() {
    const held_event first = m_held.front();
    m_held.pop_front();
    // WebKit ignores a press that has its double or triple press right behind it in the display's
    // queue, where GDK puts it, and takes the double or triple press alone. Held here, the two are no
    // longer in that queue, so the press is dropped in its stead.
    const bool doubled =
        first.given.kind == kind::press && !m_held.empty() &&
        (m_held.front().given.kind == kind::double_press || m_held.front().given.kind == kind::triple_press) &&
        m_held.front().given.button == first.given.button;
    if (doubled) return m_port.discard(first.token);
    count(first.given);
    m_port.hand_on(first.token);
}

void ordering::settle(clock::time_point now) {
    m_settling = true;
    check_settled(now);
}

void ordering::check_settled(clock::time_point now) {
    if (!m_settling || m_handing_on || m_pending || !m_held.empty()) return;
    if (keys_on_their_way()) return begin_question({m_handed.keys, 0}, false, now);
    m_settling = false;
    m_port.settled();
}

void ordering::flush() {
    // Its answer, should it still come, is ignored.
    m_pending.reset();
    m_settling = false;
    m_handing_on = true;
    while (!m_held.empty()) hand_on_first();
    m_handing_on = false;
}

void ordering::restart(clock::time_point now) {
    m_handed = {};
    m_seen = {};
    m_release_unsettled = false;
    m_pending.reset();
    hand_on_held(now);
}

} // namespace qm::input
