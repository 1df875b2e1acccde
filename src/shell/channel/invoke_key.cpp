#include "shell/channel/invoke_key.hpp"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

#include "shell/channel/z85.hpp"

namespace qm::channel {

qm::result<invoke_key> invoke_key::generate() {
    std::array<std::uint8_t, byte_count> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Flags 0: block until the kernel's pool is initialised rather than hand out a guessable key.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return qm::error{std::string("unable to read the system's random source: ") + std::strerror(errno)};
        }
        filled += static_cast<std::size_t>(got);
    }
    return from_bytes(bytes);
}

invoke_key invoke_key::from_bytes(const std::array<std::uint8_t, byte_count>& bytes) {
    return invoke_key(z85_encode(bytes));
}

bool invoke_key::matches(std::string_view received) const noexcept {
    // Every key has the same public length, so returning early on a length mismatch leaks nothing.
    if (received.size() != m_text.size()) return false;
    // Accumulate every difference instead of stopping at the first one; volatile keeps the
    // compiler from turning the loop back into an early exit.
    volatile unsigned char difference = 0;
    for (std::size_t at = 0; at < m_text.size(); ++at)
        difference = difference | static_cast<unsigned char>(m_text[at] ^ received[at]);
    return difference == 0;
}

} // namespace qm::channel
