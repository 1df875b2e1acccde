#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/channel/responder.hpp"

namespace qm::channel::testing {

// Records every answer that the responders it hands out deliver.
class answer_log {
public:
    responder make() {
        return responder([this](answer outcome) { m_answers.push_back(std::move(outcome)); });
    }

    [[nodiscard]] const std::vector<answer>& all() const { return m_answers; }
    [[nodiscard]] std::size_t count() const { return m_answers.size(); }

    // The single answer's rejection text, or nullopt when there is not exactly one rejection.
    [[nodiscard]] std::optional<std::string> only_rejection() const {
        if (m_answers.size() != 1 || !std::holds_alternative<rejected>(m_answers[0])) return std::nullopt;
        return std::get<rejected>(m_answers[0]).message;
    }
    [[nodiscard]] std::optional<nlohmann::json> only_value() const {
        if (m_answers.size() != 1 || !std::holds_alternative<resolved>(m_answers[0])) return std::nullopt;
        return std::get<resolved>(m_answers[0]).value;
    }
    [[nodiscard]] bool only_dropped() const {
        return m_answers.size() == 1 && std::holds_alternative<dropped>(m_answers[0]);
    }

private:
    std::vector<answer> m_answers;
};

} // namespace qm::channel::testing
