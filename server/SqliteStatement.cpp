/*
 * Wraps one prepared statement: bind the parameters, call step until it returns false, then reset
 * before binding the next set. Failed binds and steps are raised through the connection's check.
 */
#include "server/SqliteStatement.h"

namespace kodrun::server {

SqliteStatement::SqliteStatement(SqliteConnection& db, const std::string& sql) : db_(db) {
    db_.check(sqlite3_prepare_v2(db_.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_,
                                 nullptr),
              sql.c_str());
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::bindNull(int index) {
    db_.check(sqlite3_bind_null(stmt_, index), "bind");
}

void SqliteStatement::bindDouble(int index, double value) {
    db_.check(sqlite3_bind_double(stmt_, index, value), "bind");
}

void SqliteStatement::bindInt(int index, long long value) {
    db_.check(sqlite3_bind_int64(stmt_, index, value), "bind");
}

void SqliteStatement::bindText(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL, so a default-constructed view is passed as an empty
    // string instead.
    db_.check(sqlite3_bind_text64(stmt_, index, text.data() != nullptr ? text.data() : "",
                                  text.size(), SQLITE_STATIC, SQLITE_UTF8),
              "bind");
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    db_.check(rc, sqlite3_sql(stmt_));
    return false;
}

// The result of sqlite3_reset only repeats the last step's error and is ignored. Clearing the
// bindings also drops the pointers to the caller's texts.
void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

}  // namespace kodrun::server
