#include "shell/store/guard.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/store/notices.hpp"
#include "shell/store/snapshot.hpp"
#include "shell/store/store_files.hpp"
#include "support/private_folders.hpp"

namespace qm::store {
namespace fs = std::filesystem;
namespace {

bool usable_root(const char* dir) {
    return dir && *dir && fs::path(dir).is_absolute() && ::access(dir, W_OK | X_OK) == 0;
}

// Removes every file in a folder (it holds no folders).
void empty_folder(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    for (const fs::path& file : files) ::unlink(file.c_str());
}

} // namespace

fs::path default_scratch_root() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* dir = std::getenv(name); usable_root(dir)) return dir;
    return "/tmp";
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

result<guard> guard::open(guard_options options) {
    // The scratch folder holds copies of the user's scripts: a crashed run's is removed here.
    auto scratch = run_folder::make(options.scratch_root, "quillmarquee-store-");
    if (!scratch)
        return error{"cannot create a scratch folder in " + options.scratch_root.string() + ": " +
                     scratch.error_message()};
    if (!options.stamp) options.stamp = local_time_stamp;
    guard made(std::move(options), std::move(scratch.value()));
    made.start();
    made.drop_checked_copies();
    return made;
}

guard::guard(guard_options options, run_folder scratch) : m_options(std::move(options)), m_scratch(std::move(scratch)) {
    m_web_dir = m_options.data_dir;
}

fs::path guard::scratch_for(const std::string& what) {
    return m_scratch.path() / (what + "-" + std::to_string(++m_scratch_uses));
}

bool guard::room_for(std::uintmax_t store_bytes) const {
    return m_room.free_bytes >= room_needed(store_bytes);
}

void guard::start() {
    const fs::path& data = m_options.data_dir;
    create_private_folders(data);
    m_room = m_options.room(data);
    m_room.writable = m_room.writable && store_writable(store_dir());
    if (m_room.writable) restore_side_folder();

    auto found = take_snapshot(store_dir(), scratch_for("store"));
    // A store that cannot even be copied is left to the web view as it is: nothing here knows better.
    if (!found) return;
    m_checked = true;

    if (found->what == contents::holds_record) {
        if (m_room.writable) refresh_last_good(*found);
        if (!m_room.writable || !room_for(found->bytes)) run_from_scratch(&*found);
        return;
    }

    auto copy = take_snapshot(good_dir(), scratch_for("last-good"));
    const snapshot* usable = copy && copy->what == contents::holds_record ? &*copy : nullptr;
    const bool leftovers = found->what != contents::missing || !store_files_in(store_dir()).empty();

    if (usable) {
        fs::path kept;
        if (m_room.writable && leftovers) {
            kept = move_aside(found->what == contents::empty ? "empty" : "damaged");
            if (kept.empty()) m_room.writable = false;
        }
        if (!m_room.writable) {
            if (found->what == contents::damaged) m_notices.push_back(notice::damaged_left_in_place(store_dir(), true));
            run_from_scratch(usable);
            return;
        }
        if (found->what == contents::damaged) m_notices.push_back(notice::restored_damaged(kept));
        else if (found->what == contents::empty) m_notices.push_back(notice::restored_empty(kept));
        else m_notices.push_back(notice::restored_missing());
        if (!room_for(usable->bytes) || !restore(*usable)) run_from_scratch(usable);
        return;
    }

    if (found->what == contents::damaged) {
        fs::path kept;
        if (m_room.writable) kept = move_aside("damaged");
        if (kept.empty()) {
            m_room.writable = false;
            m_notices.push_back(notice::damaged_left_in_place(store_dir(), false));
        } else {
            m_notices.push_back(notice::damaged_without_copy(kept));
        }
    }
    if (!m_room.writable || !room_for(found->bytes))
        run_from_scratch(found->what == contents::empty ? &*found : nullptr);
}

// A swap of last-good folders by renames, cut short by a crash, leaves the side folder: beside a
// missing copy it is the old copy, put back; beside a copy it is stale, and a later swap needs its
// name, so it goes.
void guard::restore_side_folder() {
    const fs::path side = side_folder_of(good_dir());
    std::error_code ec;
    if (!fs::exists(side, ec)) return;
    if (!fs::exists(good_dir(), ec)) ::rename(side.c_str(), good_dir().c_str());
    else fs::remove_all(side, ec);
    sync_folder(m_options.data_dir);
}

void guard::run_from_scratch(const snapshot* shown) {
    const fs::path web = m_scratch.path() / "web";
    std::error_code ec;
    fs::create_directories(web, ec);
    if (shown) fs::rename(shown->folder, web / store_folder_name, ec);
    m_web_dir = web;
    m_from_scratch = true;
    if (!m_room.writable) m_notices.push_back(notice::read_only(m_options.data_dir));
    else
        m_notices.push_back(
            notice::no_space(m_options.data_dir, m_room.free_bytes, room_needed(shown ? shown->bytes : 0)));
}

void guard::refresh_last_good(const snapshot& found) {
    const fs::path good = good_dir();
    std::error_code ec;
    // Links to the store's files are no copy, whatever their bytes: they change with the store.
    const bool linked = fs::is_directory(good, ec) && shares_files_with(good, store_dir());
    if (!linked && fs::is_directory(good, ec) && matches(found, good)) return;

    // The new copy is written whole beside the old one and swapped in, so that a copy is always whole.
    const fs::path fresh = good.string() + ".new";
    fs::remove_all(fresh, ec);
    bool written = ::mkdir(fresh.c_str(), 0700) == 0;
    for (const std::string& name : found.databases)
        written = written && m_options.copy(found.folder / name, fresh / name).ok();
    written = written && sync_folder(fresh).ok();
    if (written) {
        if (fs::is_directory(good, ec)) written = exchange_folders(fresh, good).ok();
        else written = ::rename(fresh.c_str(), good.c_str()) == 0;
    }
    fs::remove_all(fresh, ec);
    if (written) {
        sync_folder(m_options.data_dir);
        return;
    }

    // No room for a copy: the previous one stays if it holds a record. Without one, the store's
    // files are linked, which takes no space and keeps them when the web view deletes the store.
    // The links follow the store's later writes, so they only bridge the time until the next start
    // with room, whose copy replaces them before the web view opens the store.
    if (!linked) {
        auto previous = take_snapshot(good, scratch_for("previous"));
        if (previous && previous->what == contents::holds_record) return;
    }
    if (!fs::is_directory(good, ec) && ::mkdir(good.c_str(), 0700) != 0) return;
    // Exactly the store's files as they are now: a log the store no longer has would be read into
    // a database it does not belong to.
    empty_folder(good);
    for (const std::string& name : found.databases) {
        for (const fs::path& file : files_of(store_dir(), name)) {
            if (file.filename().string().ends_with("-shm")) continue;
            ::link(file.c_str(), (good / file.filename()).c_str());
        }
    }
    sync_folder(good);
}

fs::path guard::move_aside(const std::string& kind) {
    const std::string base =
        (m_options.data_dir / (std::string(store_folder_name) + "." + kind + "-")).string() + m_options.stamp();
    fs::path target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    // Only the store's own files move; anything else in its folder stays where the user put it.
    // Databases go first: cut short, the store is missing rather than a database without its log.
    if (::mkdir(target.c_str(), 0700) == 0) {
        std::vector<std::string> files = databases_in(store_dir());
        for (const std::string& name : store_files_in(store_dir()))
            if (is_companion(name)) files.push_back(name);
        std::size_t moved = 0;
        while (moved < files.size() &&
               ::rename((store_dir() / files[moved]).c_str(), (target / files[moved]).c_str()) == 0)
            ++moved;
        if (moved < files.size()) {
            while (moved-- > 0) ::rename((target / files[moved]).c_str(), (store_dir() / files[moved]).c_str());
            ::rmdir(target.c_str());
            return {};
        }
        sync_folder(target);
        sync_folder(store_dir());
    } else if (::rename(store_dir().c_str(), target.c_str()) != 0) {
        // A rename needs no space: where no folder can be made (a full disk), the whole folder is
        // moved, so the damaged files are kept all the same.
        return {};
    }
    sync_folder(m_options.data_dir);
    return target;
}

bool guard::restore(const snapshot& copy) {
    const fs::path staging = m_options.data_dir / (std::string(store_folder_name) + ".restoring");
    std::error_code ec;
    fs::remove_all(staging, ec);
    bool written = ::mkdir(staging.c_str(), 0700) == 0;
    for (const std::string& name : copy.databases)
        written = written && m_options.copy(copy.folder / name, staging / name).ok();
    written = written && sync_folder(staging).ok();
    // The store's own files were moved aside or are missing; other files in its folder stay. Each
    // database's stale companions go before the database comes, never to be read with it.
    written = written && (::mkdir(store_dir().c_str(), 0700) == 0 || errno == EEXIST);
    for (const std::string& name : copy.databases) {
        if (!written) break;
        for (std::string_view suffix : companion_suffixes)
            ::unlink((store_dir() / (name + std::string(suffix))).c_str());
        written = ::rename((staging / name).c_str(), (store_dir() / name).c_str()) == 0;
    }
    if (written) sync_folder(store_dir());
    fs::remove_all(staging, ec);
    if (written) sync_folder(m_options.data_dir);
    return written;
}

void guard::drop_checked_copies() {
    std::error_code ec;
    std::vector<fs::path> checked;
    for (fs::directory_iterator it(m_scratch.path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != "web") checked.push_back(it->path());
    for (const fs::path& folder : checked) fs::remove_all(folder, ec);
}

} // namespace qm::store
