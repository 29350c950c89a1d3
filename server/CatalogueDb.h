#pragma once
// The server's catalogue store: a SQLite database with the tables "topics", "groups" and
// "functions", one column per packet field (IDTHIS included), records in serving order
// (rowid), and the one-row table "catalogue" holding the generation of the catalogue (0
// until the first import; each import adds one). Floats are REAL, strings and memos TEXT
// holding CP1251 bytes, dates TEXT "YYYY-MM-DD"; an empty value is NULL. The schema is marked
// by application_id and user_version; an older version is brought up to date by ordered
// steps in one transaction (docs/server_database.md). The file is in WAL mode, so that an
// import never blocks the server's reads and a killed import leaves nothing to undo: its
// uncommitted pages at the end of the log are ignored by every later reader and writer.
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
    // The schema this build writes; files of versions 1 up to it are read.
    static constexpr long long kSchemaVersion = 2;

    // ReadWrite for serving and export (the file must exist), ReadWriteCreate for init and
    // import (creates the file); ReadOnly for a look that never changes the file.
    CatalogueDb(const std::string& path, SqliteConnection::Mode mode);

    const std::string& path() const { return db_.path(); }
    // Gives an empty file the schema, or brings a catalogue database of an older version up
    // to date, in one transaction; then turns on WAL mode. Raises Error for a file that is
    // not a catalogue database or was made by a newer program; the file stays as it was.
    void createSchema();
    // The same for a file that must be a catalogue database already (serve, export).
    void upgradeSchema();
    // Raises Error when the file is not a catalogue database of this version (no change).
    void checkSchema();
    // The catalogue's generation: 0 until a catalogue has been imported.
    long long generation();

    // Replaces the whole catalogue with the three packets in one transaction and returns
    // its new generation. Every input is checked first; on any fault the old catalogue
    // stays as it was and Error is raised. `names` name the inputs in error texts.
    long long replaceCatalogue(const std::array<const Packet*, 3>& inputs,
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
    void migrate(bool mayCreate);
    SqliteConnection db_;
};

}  // namespace kodrun::server
