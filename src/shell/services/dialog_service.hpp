#pragma once

#include <memory>

#include "shell/services/file_grant.hpp"
#include "shell/services/ports.hpp"
#include "shell/services/service.hpp"

namespace qm::services {

// The dialog service, plugin "dialog", with its page script (the page's alert and confirm go to
// native dialogs; prompt stays the web view's own).
//
// `open` (argument `options`) shows a single-file open dialog modal to the calling window and
// answers the chosen file's absolute path, which it first adds to `grant`, or null when the user
// cancels; asking for several files or for a folder is refused. `message` (arguments `message`,
// optional `title` and `kind`) shows a message box and answers null once it is dismissed. Every
// other command is left unhandled.
service make_dialog_service(dialog_port& dialogs, std::shared_ptr<file_grant> grant);

} // namespace qm::services
