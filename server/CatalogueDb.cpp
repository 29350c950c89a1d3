/*
 * Stores and serves the catalogue in SQLite. An import first turns its packets into checked,
 * sorted ImportedTable objects, then brings the schema up to date, and only then swaps all rows
 * and raises the generation in a second transaction. Reads go the other way: one SELECT per table,
 * in rowid order, feeds a shared row scan that fills either a Packet or its binary form. Columns
 * are matched by position throughout, so the order of the table's fields ties together the SQL,
 * the bound values and the scan.
 */
#include "server/CatalogueDb.h"

#include <iterator>
#include <memory>

#include "catalogue/JsonlPacket.h"
#include "server/ImportedTable.h"
#include "server/ServedPacketWriter.h"
#include "server/SqliteStatement.h"
#include "util/Error.h"

namespace kodrun::server {

namespace {

constexpr long long kApplicationId = 0x4B44524E;  // "KDRN"
constexpr const char* kNotCatalogue =
    " is not a catalogue database (create one with 'Vizivozez init')";

const char* ColumnType(FieldKind kind) {
    return kind == FieldKind::Float ? "REAL" : "TEXT";
}

// Makes the name an identifier even where SQL has a keyword of that spelling. A quote inside the
// name is not doubled, so this suits only the fixed names of the schema.
std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Keeps the order of info.fields; ScanRows reads column c of the result as field c and relies on
// it.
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
    // If this raises, the object was never built and its destructor does not run, so there is no
    // rollback of a transaction that did not begin.
    explicit TransactionGuard(SqliteConnection& db, const char* begin) : db_(db) {
        db_.exec(begin);
    }
    ~TransactionGuard() {
        if (open_) {
            // Calls SQLite directly and ignores the result: the destructor may run while an Error
            // is on its way up, and a second exception there would end the program.
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void commit() {
        db_.exec("COMMIT");
        // Cleared only after COMMIT has succeeded; if it raises, the destructor still rolls back.
        open_ = false;
    }

  private:
    SqliteConnection& db_;
    bool open_ = true;
};

// The steps of the schema: step i takes a file of version i to version i + 1 (version 0 is
// a file without the schema). Each spells out its own SQL, so that it does to a file what it
// did when it was written, whatever later steps add. All the steps a file needs run in one
// transaction with the new version; see docs/server_database.md.
struct SchemaStep {
    // The version a file has once this step is done.
    long long to;
    void (*apply)(SqliteConnection& db);
};

void CreateCatalogueTables(SqliteConnection& db) {
    for (CatalogueTable id : kCatalogueTables) {
        const CatalogueTableInfo& info = TableInfo(id);
        std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(info.table) + " (";
        for (std::size_t i = 0; i < info.fields.size(); ++i) {
            sql += (i > 0 ? ", " : "") + Quoted(info.fields[i].name) + " " +
                   ColumnType(info.fields[i].kind);
        }
        sql += ")";
        db.exec(sql.c_str());
    }
}

// Version 2: the generation of the catalogue, so that the server can tell one import from
// the next. A version-1 file whose catalogue has functions counts as imported once; one
// without functions as never imported (such a catalogue would empty every client's copy).
void AddCatalogueGeneration(SqliteConnection& db) {
    // The primary key together with the CHECK allows one row at most, so generation() can read the
    // table without a WHERE.
    db.exec(
        "CREATE TABLE \"catalogue\" (\"only\" INTEGER PRIMARY KEY CHECK (\"only\" = 1), "
        "\"generation\" INTEGER NOT NULL)");
    // Needs the "functions" table, hence runs after the first step. In a new file that table is
    // still empty, which gives generation 0.
    db.exec(
        "INSERT INTO \"catalogue\" VALUES (1, CASE WHEN EXISTS (SELECT 1 FROM \"functions\") "
        "THEN 1 ELSE 0 END)");
}

// Must stay in ascending order of version: migrate() runs the steps as they stand here.
constexpr SchemaStep kSchemaSteps[] = {
    {1, &CreateCatalogueTables},
    {2, &AddCatalogueGeneration},
};
// Raising kSchemaVersion without adding a step, or the reverse, does not compile.
static_assert(std::size(kSchemaSteps) == CatalogueDb::kSchemaVersion);

}  // namespace

CatalogueDb::CatalogueDb(const std::string& path, SqliteConnection::Mode mode) : db_(path, mode) {}

void CatalogueDb::migrate(bool mayCreate) {
    {
        // IMMEDIATE takes the write lock before the version is read, so two programs opening the
        // same old file cannot both decide to run the same steps.
        TransactionGuard tx(db_, "BEGIN IMMEDIATE");
        const long long id = db_.queryInt("PRAGMA application_id");
        const long long version = db_.queryInt("PRAGMA user_version");
        if (id == 0 && version == 0 && mayCreate) {
            // A file without the schema: every step from the first.
        } else if (id != kApplicationId || version < 1) {
            // An empty file also ends up here when mayCreate is false, since its application_id is
            // 0.
            throw Error(path() + kNotCatalogue);
        } else if (version > kSchemaVersion) {
            throw Error(path() + " is a catalogue database of version " + std::to_string(version) +
                        ", newer than this program's " + std::to_string(kSchemaVersion));
        }
        // An id of 0 got past the checks only together with version 0. A new file thus starts from
        // 0 and runs both steps; a version 1 file runs only the step to 2.
        const long long from = id == 0 ? 0 : version;
        if (from < kSchemaVersion) {
            for (const SchemaStep& step : kSchemaSteps) {
                if (step.to > from) {
                    step.apply(db_);
                }
            }
            db_.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
            db_.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        tx.commit();
    }
    sqlite3_stmt* stmt = nullptr;
    db_.check(sqlite3_prepare_v2(db_.handle(), "PRAGMA journal_mode = WAL", -1, &stmt, nullptr),
              "PRAGMA journal_mode");
    const int rc = sqlite3_step(stmt);
    const std::string mode =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
    // Finalized before the check, so that the statement is released even if the check raises; the
    // mode has been copied out by then, as its text dies with the statement.
    sqlite3_finalize(stmt);
    db_.check(rc, "PRAGMA journal_mode");
    if (mode != "wal") {
        throw Error("Database " + path() + ": cannot turn on WAL mode (" + mode + ")");
    }
}

void CatalogueDb::createSchema() {
    migrate(true);
}

void CatalogueDb::upgradeSchema() {
    migrate(false);
}

// Demands the exact version: an older catalogue that upgradeSchema() would accept is refused here.
void CatalogueDb::checkSchema() {
    if (db_.queryInt("PRAGMA application_id") != kApplicationId ||
        db_.queryInt("PRAGMA user_version") != kSchemaVersion) {
        throw Error(path() + kNotCatalogue);
    }
}

long long CatalogueDb::generation() {
    return db_.queryInt("SELECT \"generation\" FROM \"catalogue\"");
}

long long CatalogueDb::replaceCatalogue(const std::array<const Packet*, 3>& inputs,
                                        const std::array<std::string, 3>& names) {
    std::vector<std::unique_ptr<ImportedTable>> tables;
    for (CatalogueTable id : kCatalogueTables) {
        // The enum value is the index into inputs, names and tables alike; tables is filled in the
        // same order.
        const auto i = static_cast<std::size_t>(id);
        if (inputs[i] == nullptr || inputs[i]->empty()) {
            throw Error(names[i] + ": no packet");
        }
        tables.push_back(std::make_unique<ImportedTable>(TableInfo(id), *inputs[i], names[i]));
    }
    // Has a transaction of its own and must be finished before the next BEGIN, as SQLite does not
    // nest them.
    createSchema();
    TransactionGuard tx(db_, "BEGIN IMMEDIATE");
    for (CatalogueTable id : kCatalogueTables) {
        const CatalogueTableInfo& info = TableInfo(id);
        const ImportedTable& table = *tables[static_cast<std::size_t>(id)];
        // Rows are then inserted in the order ImportedTable sorted them, so ascending rowid is the
        // serving order that selectSql() reads back.
        db_.exec(("DELETE FROM " + Quoted(info.table)).c_str());
        std::string sql =
            "INSERT INTO " + Quoted(info.table) + " (" + ColumnList(info) + ") VALUES (";
        for (std::size_t c = 0; c < info.fields.size(); ++c) {
            // One placeholder per column: three fields give "?, ?, ?".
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
    db_.exec("UPDATE \"catalogue\" SET \"generation\" = \"generation\" + 1");
    // Read before the commit, while the write lock is held, so the number is this import's and not
    // that of a later one.
    const long long generation = this->generation();
    tx.commit();
    try {
        // Gives the log's pages back to the file now (a reader in the middle of a read may
        // stop it; the next import's commit tries again).
        db_.queryInt("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const Error&) {
    }
    return generation;
}

// Commits made through this same connection do not change the value, and only values read on one
// connection can be compared.
long long CatalogueDb::dataVersion() {
    return db_.queryInt("PRAGMA data_version");
}

// A plain BEGIN takes no lock yet; the state that the reads see is fixed by the first read in the
// body. The body must not call methods that begin a transaction themselves, such as
// replaceCatalogue(). If it raises, the guard rolls back.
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
        // Counts from 1 over the whole table: with firstRow 200 the first record read is reported
        // as row 201.
        ++row;
        sink.beginRecord();
        for (std::size_t c = 0; c < info.fields.size(); ++c) {
            const int col = static_cast<int>(c);
            // Asked before any value is fetched, because a fetch that converts the value leaves
            // the type undefined.
            const int type = sqlite3_column_type(stmt, col);
            if (type == SQLITE_NULL) {
                // No setter is called for an empty value; the sink sees only the fields that have
                // one.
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
                        // An integer is taken as the day number itself, without parsing.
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
                    // Fetched as a blob to get the stored CP1251 bytes as they are. The size is
                    // asked for after the pointer, the order SQLite advises. An empty value may
                    // give a null pointer with size 0, which string_view accepts.
                    const void* bytes = sqlite3_column_blob(stmt, col);
                    const int size = sqlite3_column_bytes(stmt, col);
                    try {
                        sink.setText(c, std::string_view(static_cast<const char*>(bytes),
                                                         static_cast<std::size_t>(size)));
                    } catch (const PacketError&) {
                        // The sink knows only that the text does not fit; the new error adds the
                        // database, table, row and field.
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

// Parameter 1 is the limit and 2 the offset, the reverse of the order in the read methods'
// arguments. SQLite takes a negative limit as none, so -1 reads to the end.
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

// Differs from readTable() only in the sink, so both give the same records and raise the same
// errors for bad values.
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
