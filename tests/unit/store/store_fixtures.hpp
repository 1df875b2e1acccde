#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace qm::store::testing {
namespace fs = std::filesystem;

using qm::test::names_in;
using qm::test::read_bytes;
using qm::test::temp_folder;
using qm::test::write_bytes;

// A real small disk: a tmpfs of the given size over a folder, which a test can fill or make
// read-only. Mounting needs root (CI runs as root); without it the test is skipped.
class small_disk {
public:
    small_disk(fs::path folder, std::size_t bytes) : m_path(std::move(folder)), m_bytes(bytes) {}
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    ~small_disk() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }

    bool mount() {
        fs::create_directories(m_path);
        const std::string size = "size=" + std::to_string(m_bytes);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, size.c_str()) != 0) {
            m_why_not = std::string("cannot mount a small tmpfs here (needs root): ") + std::strerror(errno);
            return false;
        }
        m_mounted = true;
        return true;
    }
    [[nodiscard]] const std::string& why_not() const { return m_why_not; }
    [[nodiscard]] const fs::path& path() const { return m_path; }

    // Fills what is left of the disk with one file, which `unfill` removes.
    void fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create the filler");
        // Whole blocks, then single bytes, so that not even a small write fits.
        const std::string block(4096, 'f');
        for (std::size_t size : {block.size(), std::size_t{1}})
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::close(fd);
    }
    void unfill() { fs::remove(filler()); }
    void remount(bool read_only) {
        const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
        const std::string size = "size=" + std::to_string(m_bytes);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", flags, size.c_str()) != 0)
            throw std::runtime_error(std::string("remount: ") + std::strerror(errno));
    }

private:
    [[nodiscard]] fs::path filler() const { return m_path / "filler"; }

    fs::path m_path;
    std::size_t m_bytes;
    bool m_mounted = false;
    std::string m_why_not;
};

// Every file under a folder with its bytes: what "nothing on disk changed" is compared on.
inline std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "<folder>" : read_bytes(entry.path());
    }
    return files;
}

inline void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

// How a store database is left on disk.
enum class layout {
    single_file, // closed cleanly: everything in the database file
    in_log,      // the writer still had it open: the rows are only in the write-ahead log
};

// A store database like the web view's: one table of keys and values in WAL mode, holding the
// given value under one key (no row at all for an empty value), `padding` bytes long in all.
inline void make_store_db(const fs::path& file, const std::string& value, layout how = layout::single_file,
                          std::size_t padding = 0) {
    fs::create_directories(file.parent_path());
    const fs::path work = file.string() + ".making";
    sqlite3* db = nullptr;
    if (sqlite3_open(work.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA wal_autocheckpoint=0");
    exec(db, "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)");
    if (how == layout::in_log) exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (!value.empty()) {
        std::string stored = value + std::string(padding > value.size() ? padding - value.size() : 0, ' ');
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ItemTable VALUES ('prompter-state', ?)", -1, &insert, nullptr);
        sqlite3_bind_blob(insert, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert");
        sqlite3_finalize(insert);
    }
    if (how == layout::in_log) {
        // Copied while the writer holds it open, as a store looks after its writer was killed.
        fs::copy_file(work, file, fs::copy_options::overwrite_existing);
        fs::copy_file(work.string() + "-wal", file.string() + "-wal", fs::copy_options::overwrite_existing);
        sqlite3_close(db);
    } else {
        sqlite3_close(db);
        fs::rename(work, file);
    }
    std::error_code ec;
    fs::remove(work, ec);
    fs::remove(work.string() + "-wal", ec);
    fs::remove(work.string() + "-shm", ec);
}

// The value stored under the key, read back with SQLite from a copy (the original stays as it is).
inline std::string stored_value(const fs::path& file) {
    temp_folder scratch;
    const fs::path copy = scratch.path() / "copy";
    fs::copy_file(file, copy);
    if (fs::exists(file.string() + "-wal")) fs::copy_file(file.string() + "-wal", copy.string() + "-wal");
    sqlite3* db = nullptr;
    std::string value = "<unreadable>";
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM ItemTable WHERE key = 'prompter-state'", -1, &select, nullptr) ==
            SQLITE_OK) {
            if (sqlite3_step(select) == SQLITE_ROW)
                value.assign(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                             static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
            else value = "<none>";
            sqlite3_finalize(select);
        }
    }
    sqlite3_close(db);
    const auto end = value.find_last_not_of(' ');
    return end == std::string::npos ? value : value.substr(0, end + 1);
}

// Every row a query gives, each column as text ("<null>" for NULL), run on a copy of the database
// with its log (the original stays as it is).
inline std::vector<std::vector<std::string>> query(const fs::path& file, const std::string& sql) {
    temp_folder scratch;
    const fs::path copy = scratch.path() / "copy";
    fs::copy_file(file, copy);
    if (fs::exists(file.string() + "-wal")) fs::copy_file(file.string() + "-wal", copy.string() + "-wal");
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(sql + ": " + message);
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL ? "<null>"
                                                                           : std::string(bytes ? bytes : "", size));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The ways a database file was seen damaged.
enum class damage { truncated_to_half, random_header, replaced_by_text };

inline void damage_file(const fs::path& file, damage how) {
    switch (how) {
    case damage::truncated_to_half: fs::resize_file(file, fs::file_size(file) / 2); break;
    case damage::random_header: {
        std::string bytes = read_bytes(file);
        std::mt19937 random(9);
        for (std::size_t i = 0; i < 100 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
        write_bytes(file, bytes);
        break;
    }
    case damage::replaced_by_text: write_bytes(file, "这不是数据库，只是一段文字。\n"); break;
    }
}

inline ino_t inode_of(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_ino;
}

} // namespace qm::store::testing
