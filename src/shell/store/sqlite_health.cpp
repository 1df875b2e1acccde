#include "shell/store/sqlite_health.hpp"

#include <string>
#include <vector>

#include "shell/store/sqlite_handles.hpp"

namespace qm::store {
namespace {

statement_ptr prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return nullptr;
    return statement_ptr(raw);
}

std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

} // namespace

health check_database(const std::filesystem::path& file) {
    health found;
    sqlite3* raw = nullptr;
    // No URI parsing and no creation: a file that vanished is not silently made anew.
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_ptr db(raw);
    if (opened != SQLITE_OK) {
        found.problem = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened);
        return found;
    }
    // The copy is scratch: SQLite need not flush it to disk while it replays the log.
    sqlite3_exec(db.get(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // The full integrity check costs no more than the quick one on a store of one table (under a
    // millisecond at 5 MiB) and adds the index cross-checks.
    statement_ptr check = prepare(db.get(), "PRAGMA integrity_check");
    if (!check) {
        found.problem = sqlite3_errmsg(db.get());
        return found;
    }
    int step = sqlite3_step(check.get());
    if (step != SQLITE_ROW) {
        found.problem = sqlite3_errmsg(db.get());
        return found;
    }
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!first || std::string(first) != "ok") {
        found.problem = first ? first : "integrity_check gave no answer";
        return found;
    }
    check.reset();

    // Any row of any table counts: the check knows nothing of how the web view lays out its tables.
    statement_ptr tables = prepare(
        db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!tables) {
        found.problem = sqlite3_errmsg(db.get());
        return found;
    }
    std::vector<std::string> names;
    while ((step = sqlite3_step(tables.get())) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0)));
    if (step != SQLITE_DONE) {
        found.problem = sqlite3_errmsg(db.get());
        return found;
    }
    tables.reset();
    for (const std::string& name : names) {
        statement_ptr any = prepare(db.get(), "SELECT 1 FROM " + quoted_identifier(name) + " LIMIT 1");
        if (!any) {
            found.problem = sqlite3_errmsg(db.get());
            return found;
        }
        step = sqlite3_step(any.get());
        if (step == SQLITE_ROW) found.has_record = true;
        else if (step != SQLITE_DONE) {
            found.problem = sqlite3_errmsg(db.get());
            found.has_record = false;
            return found;
        }
    }
    found.intact = true;
    // Closing the last connection folds the write-ahead log into the file and removes it.
    sqlite3* done = db.release();
    if (sqlite3_close(done) != SQLITE_OK) {
        found.intact = false;
        found.problem = sqlite3_errmsg(done);
        sqlite3_close_v2(done);
    }
    return found;
}

} // namespace qm::store
