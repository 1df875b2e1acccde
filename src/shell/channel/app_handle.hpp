#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace qm::channel {

// What the program's own commands may ask of the application that owns the calling window. The
// shell supplies it with every own command; the page can neither send nor replace it.
class app_handle {
public:
    virtual ~app_handle() = default;

    // Posts an exit request with this status to the event loop and returns at once.
    virtual void request_exit(int status) = 0;

    // The per-user local application data folder joined with the application identifier, or the
    // reason it cannot be found.
    [[nodiscard]] virtual qm::result<std::filesystem::path> local_data_dir() const = 0;
};

} // namespace qm::channel
