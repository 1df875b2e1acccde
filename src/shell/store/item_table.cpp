#include "shell/store/item_table.hpp"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/store/durable_files.hpp"
#include "shell/store/sqlite_handles.hpp"
#include "shell/store/store_files.hpp"

namespace qm::store {
namespace fs = std::filesystem;
namespace {

error sqlite_error(sqlite3* db) {
    return error{sqlite3_errmsg(db)};
}

result<statement_ptr> prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return sqlite_error(db);
    return statement_ptr(raw);
}

// Runs a statement to its end; the text of its first row's first column, if it has one.
result<std::string> run(sqlite3* db, std::string_view sql) {
    auto statement = prepare(db, sql);
    if (!statement) return error{statement.error_message()};
    std::string first;
    int step = sqlite3_step(statement->get());
    if (step == SQLITE_ROW) {
        if (const auto* text = sqlite3_column_text(statement->get(), 0)) first = reinterpret_cast<const char*>(text);
        while ((step = sqlite3_step(statement->get())) == SQLITE_ROW) {
        }
    }
    if (step != SQLITE_DONE) return sqlite_error(db);
    return first;
}

result<db_ptr> open_existing(const fs::path& file) {
    sqlite3* raw = nullptr;
    // No URI parsing and no creation: a file that vanished is not silently made anew.
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_ptr db(raw);
    if (opened != SQLITE_OK) return error{raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)};
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

// SQLite's busy handler: tries again a moment later until the deadline, over all the statements of
// a write together (a busy timeout would allow its time to each of them).
int wait_for_lock(void* deadline, int) {
    if (std::chrono::steady_clock::now() >= *static_cast<const std::chrono::steady_clock::time_point*>(deadline))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

result<void> write_in_place(const fs::path& database, const std::string& key, std::string_view value,
                            std::chrono::steady_clock::time_point lock_deadline) {
    auto opened = open_existing(database);
    if (!opened) return error{opened.error_message()};
    sqlite3* db = opened->get();
    // The web view's writer, killed a moment ago on a loaded machine, may not have let go of the
    // database yet: SQLite waits for it a while instead of failing at once.
    sqlite3_busy_handler(db, wait_for_lock, &lock_deadline);
    // Exclusive before the first read, so that SQLite never maps a shared-memory index.
    auto locking = run(db, "PRAGMA locking_mode=EXCLUSIVE");
    if (!locking) return error{locking.error_message()};
    auto journal = run(db, "PRAGMA journal_mode=WAL");
    if (!journal) return error{journal.error_message()};
    if (*journal != "wal") return error{"journal mode is " + *journal + ", not wal"};
    for (std::string_view sql : {std::string_view("PRAGMA synchronous=FULL"), std::string_view("BEGIN IMMEDIATE")})
        if (auto done = run(db, sql); !done) return error{done.error_message()};
    std::string create(item_table_schema);
    create.insert(std::string_view("CREATE TABLE ").size(), "IF NOT EXISTS ");
    if (auto made = run(db, create); !made) return error{made.error_message()};
    auto insert = prepare(db, "INSERT INTO ItemTable VALUES (?1, ?2)");
    if (!insert) return error{insert.error_message()};
    // A zero-length blob needs a pointer that is not null, or SQLite binds NULL.
    if (sqlite3_bind_text(insert->get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_blob64(insert->get(), 2, value.empty() ? "" : value.data(), value.size(), SQLITE_STATIC) !=
            SQLITE_OK ||
        sqlite3_step(insert->get()) != SQLITE_DONE)
        return sqlite_error(db);
    insert->reset();
    if (auto committed = run(db, "COMMIT"); !committed) return error{committed.error_message()};
    // Closing folds the log into the database file where the disk allows; the commit is durable
    // in the log either way.
    sqlite3* done = opened->release();
    if (sqlite3_close(done) != SQLITE_OK) {
        error failure = sqlite_error(done);
        sqlite3_close_v2(done);
        return failure;
    }
    return {};
}

void remove_companions(const fs::path& database) {
    for (std::string_view suffix : companion_suffixes) ::unlink((database.string() + std::string(suffix)).c_str());
}

} // namespace

result<std::optional<std::string>> read_item(const fs::path& copy, const std::string& key) {
    auto opened = open_existing(copy);
    if (!opened) return error{opened.error_message()};
    sqlite3* db = opened->get();
    auto tables = run(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'ItemTable'");
    if (!tables) return error{tables.error_message()};
    if (*tables == "0") return std::optional<std::string>{};
    auto select = prepare(db, "SELECT value FROM ItemTable WHERE key = ?1");
    if (!select) return error{select.error_message()};
    if (sqlite3_bind_text(select->get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) != SQLITE_OK)
        return sqlite_error(db);
    const int step = sqlite3_step(select->get());
    if (step == SQLITE_DONE) return std::optional<std::string>{};
    if (step != SQLITE_ROW) return sqlite_error(db);
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select->get(), 0));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select->get(), 0));
    return std::optional<std::string>{bytes ? std::string(bytes, size) : std::string()};
}

result<void> write_item(const fs::path& database, const std::string& key, std::string_view value,
                        std::chrono::steady_clock::time_point lock_deadline) {
    const fs::path folder = database.parent_path();
    const bool made_folder = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made_folder && errno != EEXIST) return error{std::strerror(errno)};
    // A database made here starts as an empty file of the user's alone; SQLite gives its log the
    // same mode. Companions left beside a database that is gone belong to no database any more.
    const int made = ::open(database.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int make_error = errno;
    if (made >= 0) {
        ::close(made);
        remove_companions(database);
    } else if (make_error != EEXIST) {
        if (made_folder) ::rmdir(folder.c_str());
        return error{std::strerror(make_error)};
    }
    auto written = write_in_place(database, key, value, lock_deadline);
    if (!written) {
        if (made >= 0) {
            ::unlink(database.c_str());
            remove_companions(database);
        }
        if (made_folder) ::rmdir(folder.c_str());
        return written;
    }
    // A new file's name is kept through a power cut only once its folder is flushed.
    if (made >= 0) sync_folder(folder);
    if (made_folder) sync_folder(folder.parent_path());
    return {};
}

} // namespace qm::store
