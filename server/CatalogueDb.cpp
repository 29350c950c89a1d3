#include "server/CatalogueDb.h"

#include <memory>

#include "catalogue/JsonlPacket.h"
#include "server/ImportedTable.h"
#include "server/ServedPacketWriter.h"
#include "server/SqliteStatement.h"
#include "util/Error.h"

namespace kodrun::server {

namespace {

constexpr long long kApplicationId = 0x4B44524E;  // "KDRN"
constexpr long long kSchemaVersion = 1;

const char* ColumnType(FieldKind kind) {
    return kind == FieldKind::Float ? "REAL" : "TEXT";
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

std::string ColumnList(const CatalogueTableInfo& info) {
    std::string out;
    for (const FieldDef& def : info.fields) {
        if (!out.empty()) {
            out += ", ";
        }
        out += Quoted(def.name);
    }
    return out;
}

// Rolls back an open transaction unless it was committed.
class TransactionGuard {
  public:
    explicit TransactionGuard(SqliteConnection& db, const char* begin) : db_(db) {
        db_.exec(begin);
    }
    ~TransactionGuard() {
        if (open_) {
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit() {
        db_.exec("COMMIT");
        open_ = false;
    }

  private:
    SqliteConnection& db_;
    bool open_ = true;
};

}  // namespace

CatalogueDb::CatalogueDb(const std::string& path, SqliteConnection::Mode mode) : db_(path, mode) {}

void CatalogueDb::createSchema() {
    TransactionGuard tx(db_, "BEGIN IMMEDIATE");
    const long long id = db_.queryInt("PRAGMA application_id");
    const long long version = db_.queryInt("PRAGMA user_version");
    if ((id != 0 && id != kApplicationId) || (id == kApplicationId && version != kSchemaVersion)) {
        throw Error(path() + " is not a catalogue database of this version");
    }
    for (CatalogueTable id : kCatalogueTables) {
        const CatalogueTableInfo& info = TableInfo(id);
        std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(info.table) + " (";
        for (std::size_t i = 0; i < info.fields.size(); ++i) {
            sql += (i > 0 ? ", " : "") + Quoted(info.fields[i].name) + " " +
                   ColumnType(info.fields[i].kind);
        }
        sql += ")";
        db_.exec(sql.c_str());
    }
    db_.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    db_.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    tx.commit();
}

void CatalogueDb::checkSchema() {
    if (db_.queryInt("PRAGMA application_id") != kApplicationId ||
        db_.queryInt("PRAGMA user_version") != kSchemaVersion) {
        throw Error(path() + " is not a catalogue database (create one with 'Vizivozez init')");
    }
}

void CatalogueDb::replaceCatalogue(const std::array<const Packet*, 3>& inputs,
                                   const std::array<std::string, 3>& names) {
    std::vector<std::unique_ptr<ImportedTable>> tables;
    for (CatalogueTable id : kCatalogueTables) {
        const auto i = static_cast<std::size_t>(id);
        if (inputs[i] == nullptr || inputs[i]->empty()) {
            throw Error(names[i] + ": no packet");
        }
        tables.push_back(std::make_unique<ImportedTable>(TableInfo(id), *inputs[i], names[i]));
    }
    createSchema();
    TransactionGuard tx(db_, "BEGIN IMMEDIATE");
    for (CatalogueTable id : kCatalogueTables) {
        const CatalogueTableInfo& info = TableInfo(id);
        const ImportedTable& table = *tables[static_cast<std::size_t>(id)];
        db_.exec(("DELETE FROM " + Quoted(info.table)).c_str());
        std::string sql =
            "INSERT INTO " + Quoted(info.table) + " (" + ColumnList(info) + ") VALUES (";
        for (std::size_t c = 0; c < info.fields.size(); ++c) {
            sql += c > 0 ? ", ?" : "?";
        }
        sql += ")";
        SqliteStatement insert(db_, sql);
        for (std::size_t n = 0; n < table.rowCount(); ++n) {
            table.bindRow(insert, n);
            insert.step();
            insert.reset();
        }
    }
    tx.commit();
}

long long CatalogueDb::dataVersion() {
    return db_.queryInt("PRAGMA data_version");
}

void CatalogueDb::inReadTransaction(const std::function<void()>& body) {
    TransactionGuard tx(db_, "BEGIN");
    body();
    tx.commit();
}

namespace {

// Reads the rows of a SELECT of the table's columns into a sink with the interface of
// PacketBuilder (beginRecord, setFloat, setDate, setText, endRecord).
template <typename Sink>
void ScanRows(SqliteStatement& select, const CatalogueTableInfo& info, const std::string& path,
              long long firstRow, Sink& sink) {
    sqlite3_stmt* stmt = select.handle();
    long long row = firstRow;
    while (select.step()) {
        ++row;
        sink.beginRecord();
        for (std::size_t c = 0; c < info.fields.size(); ++c) {
            const int col = static_cast<int>(c);
            const int type = sqlite3_column_type(stmt, col);
            if (type == SQLITE_NULL) {
                continue;
            }
            const FieldDef& def = info.fields[c];
            auto fault = [&](const char* what) {
                return Error("Database " + path + ": " + info.table + " row " +
                             std::to_string(row) + ": " + def.name + " " + what);
            };
            switch (def.kind) {
                case FieldKind::Float:
                    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
                        throw fault("is not a number");
                    }
                    sink.setFloat(c, sqlite3_column_double(stmt, col));
                    break;
                case FieldKind::Date: {
                    if (type == SQLITE_INTEGER) {
                        sink.setDate(c, static_cast<DateDays>(sqlite3_column_int64(stmt, col)));
                        break;
                    }
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
                    DateDays days = 0;
                    if (text == nullptr || !ParseJsonlDate(text, days)) {
                        throw fault("is not a date (YYYY-MM-DD)");
                    }
                    sink.setDate(c, days);
                    break;
                }
                case FieldKind::String:
                case FieldKind::Memo: {
                    const void* bytes = sqlite3_column_blob(stmt, col);
                    const int size = sqlite3_column_bytes(stmt, col);
                    try {
                        sink.setText(c, std::string_view(static_cast<const char*>(bytes),
                                                         static_cast<std::size_t>(size)));
                    } catch (const PacketError&) {
                        throw fault(
                            ("is longer than " + std::to_string(def.size) + " characters").c_str());
                    }
                    break;
                }
            }
        }
        sink.endRecord();
    }
}

}  // namespace

std::string CatalogueDb::selectSql(CatalogueTable id) const {
    const CatalogueTableInfo& info = TableInfo(id);
    return "SELECT " + ColumnList(info) + " FROM " + Quoted(info.table) +
           " ORDER BY rowid LIMIT ?1 OFFSET ?2";
}

Packet CatalogueDb::readTable(CatalogueTable id, long long offset, long long limit) {
    const CatalogueTableInfo& info = TableInfo(id);
    SqliteStatement select(db_, selectSql(id));
    select.bindInt(1, limit);
    select.bindInt(2, offset);
    PacketBuilder builder(info.fields);
    ScanRows(select, info, path(), offset, builder);
    return builder.finish();
}

ServedPacket CatalogueDb::readTableBinary(CatalogueTable id, long long offset, long long limit) {
    const CatalogueTableInfo& info = TableInfo(id);
    SqliteStatement select(db_, selectSql(id));
    select.bindInt(1, limit);
    select.bindInt(2, offset);
    ServedPacketWriter writer(info.fields);
    ScanRows(select, info, path(), offset, writer);
    return writer.finish();
}

}  // namespace kodrun::server
