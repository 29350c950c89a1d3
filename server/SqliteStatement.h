#pragma once
// A prepared SQLite statement, finalised when it goes away.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "server/SqliteConnection.h"

namespace kodrun::server {

class SqliteStatement {
  public:
    SqliteStatement(SqliteConnection& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    // Parameters are 1-based. Texts are bound without a copy: they must outlive step().
    void bindNull(int index);
    void bindDouble(int index, double value);
    void bindInt(int index, long long value);
    void bindText(int index, std::string_view text);
    // True while a row is available; false when done. Raises on an error.
    bool step();
    void reset();

  private:
    SqliteConnection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kodrun::server
