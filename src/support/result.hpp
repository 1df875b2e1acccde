#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qm {

// The exact text of a failure that the caller reports or answers with.
struct error {
    std::string message;
};

// A value or the text of why there is none. Used wherever an outcome is reported as a value. A
// failure that the caller must tell apart by more than its text is another type with a `message`.
template <typename T, typename E = error>
class result {
public:
    result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    result(E failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    [[nodiscard]] bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    [[nodiscard]] const E& failure() const { return std::get<1>(m_state); }
    [[nodiscard]] const std::string& error_message() const { return failure().message; }

private:
    std::variant<T, E> m_state;
};

template <typename E>
class result<void, E> {
public:
    result() = default;
    result(E failure) : m_failure(std::move(failure)), m_failed(true) {}

    [[nodiscard]] bool ok() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return ok(); }
    [[nodiscard]] const E& failure() const { return m_failure; }
    [[nodiscard]] const std::string& error_message() const { return m_failure.message; }

private:
    E m_failure;
    bool m_failed = false;
};

} // namespace qm
