#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qm {

// The exact text of a failure that the caller reports or answers with.
struct error {
    std::string message;
};

// A value or the text of why there is none. Used wherever an outcome is reported as a value.
template <typename T>
class result {
public:
    result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    result(error failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    [[nodiscard]] bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    [[nodiscard]] const std::string& error_message() const { return std::get<1>(m_state).message; }

private:
    std::variant<T, error> m_state;
};

template <>
class result<void> {
public:
    result() = default;
    result(error failure) : m_failure(std::move(failure)), m_failed(true) {}

    [[nodiscard]] bool ok() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return ok(); }
    [[nodiscard]] const std::string& error_message() const { return m_failure.message; }

private:
    error m_failure;
    bool m_failed = false;
};

} // namespace qm
