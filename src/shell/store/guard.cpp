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

namespace qm::store {
namespace fs = std::filesystem;
namespace {

bool usable_root(const char* dir) {
    return dir && *dir && fs::path(dir).is_absolute() && ::access(dir, W_OK | X_OK) == 0;
}

bool has_any_file(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
}

// Write access to the store folder and each of its files, where they exist: a folder the user made
// read-only by hand refuses the web view's writes as surely as a read-only disk.
bool store_writable(const fs::path& store) {
    std::error_code ec;
    if (!fs::exists(store, ec)) return true;
    if (::access(store.c_str(), W_OK) != 0) return false;
    for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec))
        if (::access(it->path().c_str(), W_OK) != 0) return false;
    return true;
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
    std::string pattern = (options.scratch_root / "quillmarquee-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return error{"cannot create a scratch folder in " + options.scratch_root.string() + ": " +
                     std::strerror(errno)};
    if (!options.stamp) options.stamp = local_time_stamp;
    guard made(std::move(options), pattern);
    made.start();
    made.drop_checked_copies();
    return made;
}

guard::guard(guard_options options, fs::path scratch) : m_options(std::move(options)), m_scratch(std::move(scratch)) {
    m_web_dir = m_options.data_dir;
}

guard::guard(guard&& other) noexcept
    : m_options(std::move(other.m_options)), m_scratch(std::exchange(other.m_scratch, {})),
      m_web_dir(std::move(other.m_web_dir)), m_room(other.m_room), m_from_scratch(other.m_from_scratch),
      m_checked(other.m_checked), m_scratch_uses(other.m_scratch_uses), m_notices(std::move(other.m_notices)) {}

guard::~guard() {
    if (m_scratch.empty()) return;
    std::error_code ec;
    fs::remove_all(m_scratch, ec);
}

fs::path guard::scratch_for(const std::string& what) {
    return m_scratch / (what + "-" + std::to_string(++m_scratch_uses));
}

bool guard::room_for(std::uintmax_t store_bytes) const {
    return m_room.free_bytes >= room_needed(store_bytes);
}

void guard::start() {
    const fs::path& data = m_options.data_dir;
    std::error_code ec;
    fs::create_directories(data, ec);
    m_room = m_options.room(data);
    m_room.writable = m_room.writable && store_writable(store_dir());
    // A swap of last-good folders cut short between its two renames leaves the old copy aside.
    const fs::path side = good_dir().string() + ".old";
    if (m_room.writable && !fs::exists(good_dir(), ec) && fs::exists(side, ec))
        ::rename(side.c_str(), good_dir().c_str());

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
    const bool leftovers = found->what != contents::missing || has_any_file(store_dir());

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

void guard::run_from_scratch(const snapshot* shown) {
    const fs::path web = m_scratch / "web";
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
    if (fs::is_directory(good, ec) && matches(found, good)) return;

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
    auto previous = take_snapshot(good, scratch_for("previous"));
    if (previous && previous->what == contents::holds_record) return;
    if (!fs::is_directory(good, ec) && ::mkdir(good.c_str(), 0700) != 0) return;
    for (const std::string& name : found.databases) {
        for (const fs::path& file : files_of(store_dir(), name)) {
            if (file.filename().string().ends_with("-shm")) continue;
            const fs::path link = good / file.filename();
            ::unlink(link.c_str());
            ::link(file.c_str(), link.c_str());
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
    // A rename needs no space: the damaged files are kept even on a full disk.
    if (::rename(store_dir().c_str(), target.c_str()) != 0) return {};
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
    // The store folder is gone (moved aside) or empty here, so the rename puts the copy in its place.
    written = written && ::rename(staging.c_str(), store_dir().c_str()) == 0;
    if (!written) {
        fs::remove_all(staging, ec);
        return false;
    }
    sync_folder(m_options.data_dir);
    return true;
}

void guard::drop_checked_copies() {
    std::error_code ec;
    std::vector<fs::path> checked;
    for (fs::directory_iterator it(m_scratch, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != "web") checked.push_back(it->path());
    for (const fs::path& folder : checked) fs::remove_all(folder, ec);
}

void guard::after_clean_close() {
    if (!m_checked || m_from_scratch) return;
    m_room = m_options.room(m_options.data_dir);
    if (!m_room.writable) return;
    auto found = take_snapshot(store_dir(), scratch_for("closed"));
    // Only a store holding a record replaces the copy: an empty, missing or damaged one never does.
    if (found && found->what == contents::holds_record) refresh_last_good(*found);
    drop_checked_copies();
}

} // namespace qm::store
