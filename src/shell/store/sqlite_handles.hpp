#pragma once

#include <sqlite3.h>

#include <memory>

namespace qm::store {

struct close_db {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct finalize_statement {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
// A connection and a statement, each with one owner.
using db_ptr = std::unique_ptr<sqlite3, close_db>;
using statement_ptr = std::unique_ptr<sqlite3_stmt, finalize_statement>;

} // namespace qm::store
