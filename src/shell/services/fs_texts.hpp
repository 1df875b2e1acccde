#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace qm::services {

// The file-system service's failure texts, each naming the path as the page sent it.

// "forbidden path: <path>": the path is not a file picked in the open dialog during this run.
qm::error forbidden_path(std::string_view path);

// "<strerror> (os error <errno>)", the system's description of an error number.
std::string os_error_text(int error_number);

// "failed to open file at path: <path> with error: <reason>".
qm::error open_failure(std::string_view path, std::string_view reason);
// "failed to read file as text at path: <path> with error: <reason>".
qm::error read_failure(std::string_view path, std::string_view reason);

} // namespace qm::services
