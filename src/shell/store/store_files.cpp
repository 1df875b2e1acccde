/*
 * Sorts the names in a store folder into the web view's databases and their SQLite companions,
 * then answers questions about that set of files. databases_in and store_files_in both list
 * through files_named, each with its own name test. files_of expands one database name into its
 * file plus whichever companions exist. store_size sums those files, and store_writable checks
 * write access on them. shares_files_with compares the folders by device and inode rather than by
 * name.
 */
#include "shell/store/store_files.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace qm::store {
namespace fs = std::filesystem;
namespace {

bool is_database_name(std::string_view name) {
    // The name must be longer than the suffix, so a file named just ".localstorage" is not a
    // database.
    return name.size() > std::string_view(database_suffix).size() && name.ends_with(database_suffix);
}

// The regular files of a folder whose names pass `keep`, sorted.
template <typename Keep>
std::vector<std::string> files_named(const fs::path& folder, Keep keep) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or cannot be read, or an error partway through, ends the listing
    // without a report and keeps any names already gathered.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        // The type test follows symbolic links, so a link to a regular file counts. An entry whose
        // type cannot be read is skipped.
        if (!it->is_regular_file(type_error)) continue;
        std::string name = it->path().filename().string();
        if (keep(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool is_companion(const std::string& name) {
    // A bare "-wal" is refused, but the part before the suffix is not checked here.
    return std::any_of(companion_suffixes.begin(), companion_suffixes.end(),
                       [&](std::string_view suffix) { return name.size() > suffix.size() && name.ends_with(suffix); });
}

bool is_store_file(const std::string& name) {
    if (is_database_name(name)) return true;
    // For example, "a.localstorage-wal" loses "-wal" and leaves "a.localstorage", which passes;
    // "notes-wal" does not.
    for (std::string_view suffix : companion_suffixes)
        if (name.ends_with(suffix) && is_database_name(std::string_view(name).substr(0, name.size() - suffix.size())))
            return true;
    return false;
}

std::vector<std::string> databases_in(const fs::path& folder) {
    return files_named(folder, [](const std::string& name) { return is_database_name(name); });
}

std::vector<std::string> store_files_in(const fs::path& folder) {
    return files_named(folder, [](const std::string& name) { return is_store_file(name); });
}

std::vector<fs::path> files_of(const fs::path& folder, const std::string& database) {
    // The database's own path always comes first, even when no such file exists.
    std::vector<fs::path> files{folder / database};
    for (std::string_view suffix : companion_suffixes) {
        std::error_code ec;
        fs::path companion = folder / (database + std::string(suffix));
        if (fs::is_regular_file(companion, ec)) files.push_back(std::move(companion));
    }
    return files;
}

std::uintmax_t store_size(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    // A companion is counted only through its database, so a "-wal" whose database is gone adds
    // nothing. A size that cannot be read is skipped.
    for (const std::string& name : databases_in(folder)) {
        for (const fs::path& file : files_of(folder, name)) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(file, ec);
            if (!ec) bytes += size;
        }
    }
    return bytes;
}

bool store_writable(const fs::path& folder) {
    std::error_code ec;
    // A folder that does not exist counts as writable.
    if (!fs::exists(folder, ec)) return true;
    if (::access(folder.c_str(), W_OK) != 0) return false;
    // This list includes companions whose database is gone.
    for (const std::string& name : store_files_in(folder))
        if (::access((folder / name).c_str(), W_OK) != 0) return false;
    return true;
}

bool shares_files_with(const fs::path& folder, const fs::path& other) {
    const auto identities = [](const fs::path& dir) {
        std::set<std::pair<dev_t, ino_t>> found;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat info {};
            // lstat does not follow links, so a symbolic link never matches; only the same file
            // under two names does.
            if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
                found.emplace(info.st_dev, info.st_ino);
        }
        return found;
    };
    const auto mine = identities(folder);
    const auto theirs = identities(other);
    // An empty or unreadable folder shares nothing. A folder compared with itself shares as soon
    // as it holds one regular file.
    return std::any_of(mine.begin(), mine.end(), [&](const auto& id) { return theirs.count(id) != 0; });
}

} // namespace qm::store
