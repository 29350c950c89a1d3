#pragma once
// An open SQLite database. Errors are raised as kodrun::Error with SQLite's text.
#include <sqlite3.h>

#include <string>

namespace kodrun::server {

class SqliteConnection {
  public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };
    SqliteConnection(const std::string& path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    void exec(const char* sql);
    // The first column of the first row of a query that yields one integer.
    long long queryInt(const char* sql);
    // Raises Error("<what>: <SQLite's message>") for a result code that is not OK.
    void check(int rc, const char* what) const;

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace kodrun::server
