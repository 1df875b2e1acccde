/*
 * Copies a store folder's databases, with their logs and journals, into a fresh scratch folder and
 * has SQLite check each copy, so the live store is only read. The snapshot's overall contents
 * value is settled last, from every database's check. matches then compares such a snapshot with a
 * folder file by file.
 */
#include "shell/store/snapshot.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "shell/store/durable_files.hpp"
#include "shell/store/sqlite_health.hpp"
#include "shell/store/store_files.hpp"

namespace qm::store {
namespace fs = std::filesystem;

result<snapshot> take_snapshot(const fs::path& store, const fs::path& into) {
    snapshot taken;
    taken.folder = into;
    // mkdir fails when `into` already exists, so each snapshot needs a folder of its own; a
    // leftover folder is an error and is not reused.
    if (::mkdir(into.c_str(), 0700) != 0) return error{"cannot create " + into.string() + ": " + std::strerror(errno)};
    taken.databases = databases_in(store);
    bool any_record = false;
    for (const std::string& name : taken.databases) {
        for (const fs::path& file : files_of(store, name)) {
            const std::string file_name = file.filename().string();
            std::error_code ec;
            // The size is added before the -shm skip, so bytes includes the shared-memory index
            // even though it is never copied.
            taken.bytes += fs::file_size(file, ec);
            if (file_name.ends_with("-shm")) continue;
            // The copy is scratch work, thrown away or copied durably later: no flush needed here.
            fs::copy_file(file, into / file_name, ec);
            if (ec) return error{"cannot copy " + file.string() + ": " + ec.message()};
        }
        const health found = check_database(into / name);
        if (!found.intact) {
            // Only the first damaged database sets problem; later ones are only added to damaged.
            if (taken.what != contents::damaged) taken.problem = name + ": " + found.problem;
            taken.what = contents::damaged;
            taken.damaged[name] = found.problem;
        }
        any_record = any_record || found.has_record;
    }
    // No databases means missing; otherwise damage outranks any record, and intact databases with
    // no row at all count as empty.
    if (taken.databases.empty()) taken.what = contents::missing;
    else if (taken.what != contents::damaged) taken.what = any_record ? contents::holds_record : contents::empty;
    return taken;
}

bool matches(const snapshot& taken, const fs::path& folder) {
    std::error_code ec;
    std::size_t files = 0;
    // Every entry is counted, so any file beyond one per database makes the folder differ.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++files;
    if (ec || files != taken.databases.size()) return false;
    for (const std::string& name : taken.databases)
        if (!same_bytes(taken.folder / name, folder / name)) return false;
    return true;
}

} // namespace qm::store
