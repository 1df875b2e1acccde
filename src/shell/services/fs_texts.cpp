/*
 * Builds the file-system service's failure texts, each holding the path exactly as the page sent
 * it; os_error_text adds the error number after the system's message, so error 2 ends in " (os
 * error 2)".
 */
#include "shell/services/fs_texts.hpp"

#include <system_error>

namespace qm::services {

qm::error forbidden_path(std::string_view path) {
    return qm::error{"forbidden path: " + std::string(path)};
}

std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

qm::error open_failure(std::string_view path, std::string_view reason) {
    return qm::error{"failed to open file at path: " + std::string(path) + " with error: " + std::string(reason)};
}

qm::error read_failure(std::string_view path, std::string_view reason) {
    return qm::error{"failed to read file as text at path: " + std::string(path) +
                     " with error: " + std::string(reason)};
}

} // namespace qm::services
