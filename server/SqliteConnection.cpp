/*
 * Opens an SQLite database, runs SQL on it and turns failing result codes into Error carrying the
 * path and SQLite's message.
 */
#include "server/SqliteConnection.h"

#include "util/Error.h"

namespace kodrun::server {

SqliteConnection::SqliteConnection(const std::string& path, Mode mode) : path_(path) {
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE;
    } else if (mode == Mode::ReadWriteCreate) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
    // once.
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still yield a handle. Its message is copied before the close, which
        // must happen here because a throwing constructor runs no destructor.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("Cannot open database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 10 seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db_, 10'000);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close(db_);
}

void SqliteConnection::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error("Database " + path_ + ": " + text);
    }
}

long long SqliteConnection::queryInt(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), sql);
    const int rc = sqlite3_step(stmt);
    long long value = 0;
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_int64(stmt, 0);
    }
    // Finalised before check() can throw, so the statement is not leaked. A query without rows
    // returns 0.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        check(rc, sql);
    }
    return value;
}

void SqliteConnection::check(int rc, const char* what) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw Error("Database " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
    }
}

}  // namespace kodrun::server
