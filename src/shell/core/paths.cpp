/*
 * Resolves the per-user data folder for an identifier: an absolute XDG_DATA_HOME wins, otherwise
 * the home folder from HOME or the password database, with .local/share and the identifier
 * appended.
 */
#include "shell/core/paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qm::shell {

result<std::filesystem::path> local_data_dir(std::string_view identifier) {
    namespace fs = std::filesystem;
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / identifier;
    return default_data_dir(identifier);
}

result<std::filesystem::path> default_data_dir(std::string_view identifier) {
    namespace fs = std::filesystem;
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the account's password entry; a relative home still
    // fails below.
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (!home || !*home || !fs::path(home).is_absolute())
        return error{"the local data folder cannot be resolved: no home folder"};
    return fs::path(home) / ".local" / "share" / identifier;
}

} // namespace qm::shell
