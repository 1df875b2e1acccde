#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace qm::channel {

class router;

// The page's promise resolves with this value.
struct resolved {
    nlohmann::json value;
};
// The page's promise rejects with this text, as a plain string.
struct rejected {
    std::string message;
};
// The message was dropped on purpose (a wrong invoke key): the page gets no answer at all.
struct dropped {};

using answer = std::variant<resolved, rejected, dropped>;

// Sends the one answer of one page call. It is move-only and settles at most once: a second
// answer, or one given through a moved-from responder, is ignored. A responder destroyed while its
// call is still open rejects with `unanswered_text`, so that a command which forgets to answer, or
// an asynchronous job that is thrown away, still settles the page's promise instead of hanging it.
//
// The sink runs on whichever thread settles the responder; a transport whose page lives on one
// thread must post the answer over to it.
class responder {
public:
    static constexpr std::string_view unanswered_text = "the command ended without an answer";

    using sink = std::function<void(answer)>;

    explicit responder(sink deliver) : m_deliver(std::move(deliver)) {}
    responder(responder&& other) noexcept;
    responder& operator=(responder&& other) noexcept;
    responder(const responder&) = delete;
    responder& operator=(const responder&) = delete;
    ~responder();

    void resolve(nlohmann::json value);
    void reject(std::string message);

    // True until an answer has gone out through this responder (false once moved from).
    [[nodiscard]] bool pending() const noexcept { return static_cast<bool>(m_deliver); }

private:
    // Only the router may end a call without an answer; commands always answer.
    friend class router;
    void drop();

    void settle(answer outcome);
    void abandon() noexcept;

    sink m_deliver;
};

} // namespace qm::channel
