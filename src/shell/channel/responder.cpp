#include "shell/channel/responder.hpp"

namespace qm::channel {

responder::responder(responder&& other) noexcept : m_deliver(std::exchange(other.m_deliver, nullptr)) {}

responder& responder::operator=(responder&& other) noexcept {
    if (this != &other) {
        abandon();
        m_deliver = std::exchange(other.m_deliver, nullptr);
    }
    return *this;
}

responder::~responder() {
    abandon();
}

void responder::abandon() noexcept {
    if (!pending()) return;
    // Called from a destructor and a noexcept move: a sink that fails here has nobody left to tell.
    try {
        settle(rejected{std::string(unanswered_text)});
    } catch (...) {
    }
}

void responder::resolve(nlohmann::json value) {
    settle(resolved{std::move(value)});
}

void responder::reject(std::string message) {
    settle(rejected{std::move(message)});
}

void responder::drop() {
    settle(dropped{});
}

void responder::settle(answer outcome) {
    if (!pending()) return;
    // Empty the slot before delivering, so a sink that re-enters this responder cannot answer twice.
    sink deliver = std::exchange(m_deliver, nullptr);
    deliver(std::move(outcome));
}

} // namespace qm::channel
