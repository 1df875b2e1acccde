#pragma once

#include <memory>

#include "shell/channel/plugin.hpp"
#include "shell/services/file_grant.hpp"

namespace qm::services {

// The file-system service, plugin "fs". Its one command is `read_text_file` (argument `path`; an
// `options` object is accepted and ignored), which reads a file of `grant` on the service's own
// workers and answers with the file's bytes in base64. Every other command is left unhandled.
std::unique_ptr<channel::plugin> make_fs_service(std::shared_ptr<const file_grant> grant);

} // namespace qm::services
