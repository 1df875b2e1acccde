#include "support/private_folders.hpp"

#include <cerrno>

#include <sys/stat.h>

namespace qm {

std::error_code create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) == 0) continue;
        const int code = errno;
        struct stat info {};
        // Whatever stands at the name may only be a folder (or a link to one) to go on.
        if (code != EEXIST || ::stat(made.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return {code == EEXIST ? ENOTDIR : code, std::generic_category()};
    }
    return {};
}

} // namespace qm
