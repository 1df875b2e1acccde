#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace qm::channel {

// The per-run secret that every page message must carry: 16 random bytes as 20 characters of Z85.
// The text is handed to the page's start script and nowhere else; this type has no stream output
// on purpose, so the key cannot end up in a log line by accident.
class invoke_key {
public:
    static constexpr std::size_t byte_count = 16;
    static constexpr std::size_t text_length = 20;

    // Reads the bytes from the kernel's cryptographic random source (getrandom(2)).
    static qm::result<invoke_key> generate();
    // A key made from known bytes, so tests can build messages that carry it.
    static invoke_key from_bytes(const std::array<std::uint8_t, byte_count>& bytes);

    // Compares a received key in time that does not depend on where the texts differ, so a page
    // cannot find the key one character at a time by timing refusals.
    [[nodiscard]] bool matches(std::string_view received) const noexcept;

    // The text for the page's start script.
    [[nodiscard]] std::string_view page_text() const noexcept { return m_text; }

private:
    explicit invoke_key(std::string text) : m_text(std::move(text)) {}

    std::string m_text;
};

} // namespace qm::channel
