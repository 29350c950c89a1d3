#pragma once
// The server's catalogue store: a SQLite database with the tables "topics", "groups" and
// "functions", one column per packet field (IDTHIS included), records in serving order
// (rowid). Floats are REAL, strings and memos TEXT holding CP1251 bytes, dates TEXT
// "YYYY-MM-DD"; an empty value is NULL. The schema is marked by application_id and
// user_version (see docs/wire_protocol.md, "The server's database").
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Packet.h"
#include "server/CatalogueTables.h"
#include "server/ServedPacket.h"
#include "server/SqliteConnection.h"

namespace kodrun::server {

class CatalogueDb {
  public:
    // ReadOnly for serving; ReadWriteCreate for the admin commands (creates the file).
    CatalogueDb(const std::string& path, SqliteConnection::Mode mode);

    const std::string& path() const { return db_.path(); }
    // Creates the tables where they do not exist yet and marks the schema.
    void createSchema();
    // Raises Error when the file is not a catalogue database of this version.
    void checkSchema();

    // Replaces the whole catalogue with the three packets in one transaction. Every input
    // is checked first; on any fault the old catalogue stays as it was and Error is raised.
    // `names` name the inputs in error texts.
    void replaceCatalogue(const std::array<const Packet*, 3>& inputs,
                          const std::array<std::string, 3>& names);

    // Changes whenever another connection has committed a change to the file.
    long long dataVersion();
    // Runs `body` inside one read transaction, so that reads see one catalogue state.
    void inReadTransaction(const std::function<void()>& body);
    // The records [offset, offset + limit) of a table in serving order (limit -1: all) as a
    // packet with the table's fields. Raises Error for a value of the wrong kind.
    Packet readTable(CatalogueTable table, long long offset = 0, long long limit = -1);
    // The same records straight in the packet's binary form, as the server sends them.
    ServedPacket readTableBinary(CatalogueTable table, long long offset = 0, long long limit = -1);

  private:
    std::string selectSql(CatalogueTable table) const;
    SqliteConnection db_;
};

}  // namespace kodrun::server
