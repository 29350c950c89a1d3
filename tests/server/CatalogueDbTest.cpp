// The server's catalogue store: import (checks, derived fields, one transaction), the
// serving order, export, and the packets the server shares between connections.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/CatalogueDb.h"
#include "server/CatalogueTables.h"
#include "server/DerivedFields.h"
#include "server/PacketCache.h"
#include "server/PacketStream.h"
#include "server/ServerObject.h"
#include "tests/support/CatalogueFixture.h"
#include "tests/support/TempFolder.h"
#include "util/Error.h"

namespace kodrun::server {
namespace {

using test::BuildPacket;
using test::Cp;
using test::Dump;
using test::FieldsWithout;
using test::MakeSmallCatalogue;
using test::SmallCatalogue;
using Mode = SqliteConnection::Mode;

// Gives a test a folder of its own and the path of a database in it. The file does not exist until
// the test opens a CatalogueDb with ReadWriteCreate or calls sqlite3 itself. Several connections
// may open path_ in one test, which is how importer and server are played side by side.
class CatalogueDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = std::make_unique<kodrun::test::TempFolder>("catalogue");
        dir_ = temp_->path();
        path_ = (dir_ / "catalogue.db").string();
    }
    void TearDown() override { temp_.reset(); }

    // The packets go in as topics, groups, functions, and the second list names them in the same
    // order. Those names open the error texts, as in "top: field NAMEMAX is missing", so the two
    // lists must stay in step.
    void import(CatalogueDb& db, const SmallCatalogue& c) {
        db.replaceCatalogue({&c.top, &c.obj, &c.func}, {"top", "obj", "func"});
    }
    // Joins one text field over the records in serving order, with a semicolon after each value,
    // the last included: a lone AAA gives "AAA;". One comparison thus checks the values, their
    // number and their order.
    std::string column(CatalogueDb& db, CatalogueTable table, const char* field) {
        const Packet p = db.readTable(table);
        const int f = p.fieldIndex(field);
        std::string out;
        for (std::size_t r = 0; r < p.recordCount(); ++r) {
            out += std::string(p.textValue(r, static_cast<std::size_t>(f))) + ";";
        }
        return out;
    }
    // CODE is a floating-point field, so it is cast to an integer first: to_string of the double
    // would give "10.000000". A blank follows each number, which is why the expected texts end in
    // one.
    std::string codes(CatalogueDb& db, CatalogueTable table) {
        const Packet p = db.readTable(table);
        const auto f = static_cast<std::size_t>(p.fieldIndex("CODE"));
        std::string out;
        for (std::size_t r = 0; r < p.recordCount(); ++r) {
            out += std::to_string(static_cast<long long>(p.floatValue(r, f))) + " ";
        }
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<kodrun::test::TempFolder> temp_;
    std::string path_;
};

// Fixes the rule by its results: leading keywords followed by a blank are dropped, the name ends
// at the opening bracket, outer blanks go, and the rest is put in upper case. "Procedure Run" has
// no bracket, so its name runs to the end.
TEST(DerivedFields, FuncName0IsTheBareRoutineNameUpperCased) {
    struct Case {
        const char* funcName;
        const char* expected;
    };
    // A tab or two blanks after a keyword count as the separator, and letter case does not matter.
    // "Асинх Функция" shows two leading words dropped together. A text without keyword or bracket
    // is just trimmed and raised, so "  просто имя  " keeps its inner blank.
    const Case cases[] = {
        {"Функция ПолучитьДату(Дата) Экспорт", "ПОЛУЧИТЬДАТУ"},
        {"Процедура ЗаполнитьСписок()", "ЗАПОЛНИТЬСПИСОК"},
        {"процедура  ПерваяБуква (Стр)", "ПЕРВАЯБУКВА"},
        {"ФУНКЦИЯ\tИмя(а)", "ИМЯ"},
        {"Function GetValue(Key) Export", "GETVALUE"},
        {"Procedure Run", "RUN"},
        {"Асинх Функция Загрузить(Путь)", "ЗАГРУЗИТЬ"},
        {"ФункцияСлитно()", "ФУНКЦИЯСЛИТНО"},          // not a keyword: no blank after it
        {"МояФункция Расчет()", "МОЯФУНКЦИЯ РАСЧЕТ"},  // a keyword only as a whole word
        {"Ёлка(x)", "ЁЛКА"},
        {"  просто имя  ", "ПРОСТО ИМЯ"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeriveFuncName0(Cp(c.funcName)), Cp(c.expected)) << c.funcName;
    }
}

// find_first_not_of gives npos when no character lies outside the listed set, so lower-case hex
// digits would fail too. The repeated call with 1001 shows that no counter or random part enters
// the result.
TEST(DerivedFields, IdThisIsSixteenHexDigitsFixedByTheCode) {
    const std::string a = IdThisFromCode(1001);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(IdThisFromCode(1001), a);
    EXPECT_NE(IdThisFromCode(1002), a);
}

TEST_F(CatalogueDbTest, ImportFillsDerivedFieldsAndStoresRecordsInServingOrder) {
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, MakeSmallCatalogue());
    EXPECT_EQ(codes(db, CatalogueTable::Topics), "10 20 30 ");
    // Equal NUMPP keep the input order.
    EXPECT_EQ(codes(db, CatalogueTable::Groups), "100 300 400 200 ");
    // Functions by FUNCNAME0, bytes of CP1251: Latin, then Ё (0xA8), then А..Я.
    EXPECT_EQ(codes(db, CatalogueTable::Functions), "1003 1004 1005 1001 1002 ");
    // In CP1251 the first letters are E 0x45, Ё 0xA8, Ж 0xC6, Н 0xCD and Р 0xD0, so comparing
    // bytes gives this order. The key is the upper-cased name, so letter case in FUNCNAME has no
    // say in it.
    EXPECT_EQ(column(db, CatalogueTable::Functions, "FUNCNAME0"),
              Cp("EXTRACTPATH;ЁЛКА;ЖДАТЬ;НАЧАЛОМЕСЯЦА;РАЗОБРАТЬ;"));
    EXPECT_EQ(column(db, CatalogueTable::Functions, "IDTHIS"),
              IdThisFromCode(1003) + ";" + IdThisFromCode(1004) + ";" + IdThisFromCode(1005) + ";" +
                  IdThisFromCode(1001) + ";" + IdThisFromCode(1002) + ";");
    // The packet carries the functions' fields with IDTHIS after CODETOP.
    const Packet func = db.readTable(CatalogueTable::Functions);
    // An ASSERT, because the next line reads element 4 and would go past the end of a shorter
    // list.
    ASSERT_EQ(func.fields().size(), TableInfo(CatalogueTable::Functions).fields.size());
    EXPECT_EQ(func.fields()[4].name, "IDTHIS");
}

TEST_F(CatalogueDbTest, ValuesSurviveTheDatabase) {
    const SmallCatalogue c = MakeSmallCatalogue();
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, c);
    const Packet func = db.readTable(CatalogueTable::Functions);
    // Record 3 of the serving order is CODE 1001: memo with line breaks, a date, texts.
    const std::size_t r = 3;
    auto text = [&](const char* f) {
        return std::string(func.textValue(r, static_cast<std::size_t>(func.fieldIndex(f))));
    };
    // The input packet has CODE 1001 as record 0 and lacks IDTHIS and FUNCNAME0, so FUNCTEXT is
    // field 9 there. The packet read back has both fields, which makes it field 11; hence a fixed
    // number on one side and a lookup by name on the other.
    EXPECT_EQ(text("FUNCTEXT"), std::string(c.func.textValue(0, 9)));
    EXPECT_EQ(text("FUNCINFO"), Cp("Описание\r\nв две строки"));
    EXPECT_EQ(text("FUNCAUTHOR"), Cp("Иванов"));
    // Dates are whole days counted from 1970-01-01: 19000 is 2022-01-08.
    EXPECT_EQ(func.dateValue(r, static_cast<std::size_t>(func.fieldIndex("FUNCDATE"))), 19000);
    // An empty date stays empty; dates before 1970 keep their sign.
    const auto date = static_cast<std::size_t>(func.fieldIndex("FUNCDATE"));
    // Record 4 is CODE 1002, whose date is null. Record 0 is CODE 1003 with day -1, 1969-12-31,
    // which must not be taken for the mark of an absent date.
    EXPECT_TRUE(func.isNull(4, date));
    EXPECT_EQ(func.dateValue(0, date), -1);
    // Given FUNCNAME0 and IDTHIS values are kept as they are.
    const std::vector<FieldDef> all = TableInfo(CatalogueTable::Functions).fields;
    // Derivation from "Функция Б()" would give Б, and IDTHIS would come from CODE 7, so AAA and
    // OWNID in the result can only be the given values.
    const Packet withKeys =
        BuildPacket(all, {{1.0, 7.0, 1.0, 1.0, std::string("OWNID"), Cp("Функция Б()"),
                           std::monostate{}, std::string(), std::string(), std::string(),
                           std::string("AAA"), std::string(), std::string()}});
    db.replaceCatalogue({&c.top, &c.obj, &withKeys}, {"top", "obj", "func"});
    EXPECT_EQ(column(db, CatalogueTable::Functions, "FUNCNAME0"), "AAA;");
    EXPECT_EQ(column(db, CatalogueTable::Functions, "IDTHIS"), "OWNID;");
}

// readTableBinary hands out ready bytes, while readTable gives a Packet that EncodePacket writes.
// Both must agree byte for byte, so that a client cannot tell which of them made its packet.
TEST_F(CatalogueDbTest, ServedBytesAreTheEnginesCanonicalPacket) {
    // Nulls, empty texts, a record count that is not a multiple of 8, and no records at all.
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, MakeSmallCatalogue());
    for (CatalogueTable table : kCatalogueTables) {
        // Pairs of first record and number of records. A limit of -1 means no limit, 0 asks for
        // none, and 9 lies past the end of the largest table here, which has five records, so it
        // must give a well-formed packet without records.
        for (const auto& [offset, limit] :
             std::vector<std::pair<long long, long long>>{{0, -1}, {0, 0}, {1, 2}, {9, -1}}) {
            const ServedPacket served = db.readTableBinary(table, offset, limit);
            const Packet engine = db.readTable(table, offset, limit);
            EXPECT_EQ(served.recordCount, engine.recordCount());
            const std::string bytes = served.joined();
            EXPECT_EQ(served.size, bytes.size());
            EXPECT_TRUE(bytes == EncodePacket(engine, PacketForm::Binary))
                << TableInfo(table).table << " " << offset << " " << limit;
        }
    }
}

// The cases share one database, so the dump taken first has to match after each round. The error
// texts are compared whole: they name the packet, the field and, where one record is to blame, its
// number counted from 1.
TEST_F(CatalogueDbTest, BadInputLeavesTheOldCatalogue) {
    const SmallCatalogue good = MakeSmallCatalogue();
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, good);
    const std::string before = Dump(db.readTable(CatalogueTable::Topics)) +
                               Dump(db.readTable(CatalogueTable::Groups)) +
                               Dump(db.readTable(CatalogueTable::Functions));

    const auto& topFields = TableInfo(CatalogueTable::Topics).fields;
    const auto& funcFields = TableInfo(CatalogueTable::Functions).fields;
    const Packet topWithoutName = BuildPacket(FieldsWithout(topFields, {"NAMEMAX"}), {{1.0, 1.0}});
    std::vector<FieldDef> wrongKind = topFields;
    wrongKind[1].kind = FieldKind::String;
    wrongKind[1].size = 10;
    const Packet topWrongKind =
        BuildPacket(wrongKind, {{1.0, std::string("one"), std::string("x")}});
    // A packet whose FUNCNAME field is wider than the catalogue's.
    std::vector<FieldDef> wideName = FieldsWithout(funcFields, {"FUNCNAME0", "IDTHIS"});
    // With IDTHIS removed, FUNCNAME is field 4. Its width is raised to 200 so that a name of 97
    // characters fits the packet itself and the refusal comes from the import, whose own limit is
    // 96.
    wideName[4].size = 200;
    const Packet funcTooLong = BuildPacket(
        wideName, {{1.0, 1.0, 1.0, 1.0, std::string(97, 'n'), std::monostate{}, std::string(),
                    std::string(), std::string(), std::string(), std::string()}});
    // A default-made packet is not the same as one with fields and no records: it is reported as
    // "no packet".
    const Packet none;
    // The first record is good and the second holds the NaN, so the message must say record 2, and
    // the good one must not reach the database either.
    const Packet topNaN = BuildPacket(
        topFields, {{1.0, 1.0, std::string("a")}, {std::nan(""), 2.0, std::string("b")}});
    const Packet topInfinite = BuildPacket(topFields, {{1.0, HUGE_VAL, std::string("a")}});
    // The infinite value is the third of the second record, CODEOBJ. The message does not tell the
    // sign, so minus infinity needs a case of its own to show that it is caught.
    const Packet funcMinusInfinite =
        BuildPacket(FieldsWithout(funcFields, {"FUNCNAME0", "IDTHIS"}),
                    {{1.0, 1.0, 1.0, 1.0, std::string("F()"), std::monostate{}, std::string(),
                      std::string(), std::string(), std::string(), std::string()},
                     {2.0, 2.0, -HUGE_VAL, 1.0, std::string("G()"), std::monostate{}, std::string(),
                      std::string(), std::string(), std::string(), std::string()}});

    struct Case {
        const char* name;
        const Packet* top;
        const Packet* func;
        std::string error;
    };
    const Case cases[] = {
        {"a missing field", &topWithoutName, &good.func, "top: field NAMEMAX is missing"},
        {"a field of another kind", &topWrongKind, &good.func,
         "top: field CODE is String, expected Float"},
        {"a string longer than its field", &good.top, &funcTooLong,
         "func: record 1: field FUNCNAME is longer than 96 characters"},
        {"no packet", &good.top, &none, "func: no packet"},
        {"NaN", &topNaN, &good.func,
         "top: record 2: field NUMPP is NaN; a catalogue holds finite numbers only"},
        {"infinity", &topInfinite, &good.func,
         "top: record 1: field CODE is infinite; a catalogue holds finite numbers only"},
        {"minus infinity", &good.top, &funcMinusInfinite,
         "func: record 2: field CODEOBJ is infinite; a catalogue holds finite numbers only"},
    };
    for (const Case& c : cases) {
        // Reaching ADD_FAILURE means that the import returned normally. It records the failure
        // without leaving the loop, so the remaining cases still run.
        try {
            db.replaceCatalogue({c.top, &good.obj, c.func}, {"top", "obj", "func"});
            ADD_FAILURE() << c.name << ": imported";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
        const std::string after = Dump(db.readTable(CatalogueTable::Topics)) +
                                  Dump(db.readTable(CatalogueTable::Groups)) +
                                  Dump(db.readTable(CatalogueTable::Functions));
        EXPECT_EQ(after, before) << c.name;
    }
}

// Unlike an import refused by the checks, this one starts writing: the new topic is in the
// transaction when the function with CODE 1004 is refused. Topics equal to the earlier dump
// therefore show that finished writes were undone.
TEST_F(CatalogueDbTest, AFailureInTheMiddleOfTheWritesRollsBackEverything) {
    const SmallCatalogue good = MakeSmallCatalogue();
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, good);
    const std::string before = Dump(db.readTable(CatalogueTable::Topics));
    // The topics and groups are written before the functions; a trigger refuses one
    // function, as a full disk or a damaged file would refuse a write.
    sqlite3* raw = nullptr;
    // A separate connection to the same file. The trigger becomes part of the stored schema, and
    // SQLite makes an open connection reload a schema that has changed, so db meets it at its next
    // import.
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    // In SQLite, RAISE(ABORT) undoes the failed statement alone and leaves the transaction open
    // with its earlier writes. Going back to the old catalogue is thus left to replaceCatalogue,
    // which is the thing under test.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE INSERT ON functions WHEN NEW.CODE = 1004 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    SmallCatalogue changed = MakeSmallCatalogue();
    changed.top = BuildPacket(TableInfo(CatalogueTable::Topics).fields, {{1.0, 99.0, Cp("Новая")}});
    EXPECT_THROW(import(db, changed), Error);
    EXPECT_EQ(Dump(db.readTable(CatalogueTable::Topics)), before);
    EXPECT_EQ(codes(db, CatalogueTable::Functions), "1003 1004 1005 1001 1002 ");
}

// Goes through a file with tables but no mark, one with the mark of another program, and a missing
// one. The first two open without an error and are refused by checkSchema and createSchema; the
// last is refused by the constructor.
TEST_F(CatalogueDbTest, OnlyACatalogueDatabaseIsServed) {
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE other(a)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    CatalogueDb foreign(path_, Mode::ReadOnly);
    EXPECT_THROW(foreign.checkSchema(), Error);
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "PRAGMA application_id = 42", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    CatalogueDb otherProgram(path_, Mode::ReadWriteCreate);
    EXPECT_THROW(otherProgram.createSchema(), Error);  // never stamped as a catalogue
    EXPECT_THROW(CatalogueDb((dir_ / "missing.db").string(), Mode::ReadOnly), Error);
    CatalogueDb fresh((dir_ / "fresh.db").string(), Mode::ReadWriteCreate);
    fresh.createSchema();
    EXPECT_NO_THROW(fresh.checkSchema());
    EXPECT_EQ(fresh.readTable(CatalogueTable::Functions).recordCount(), 0u);
}

// admin imports and served reads, both over one file. A ServerObject is tied at construction to
// the catalogue of that moment, and the cache keeps the current catalogue and the one before it.
// The third import thus pushes out the first: `one` and `two` are refused, while `three`, made
// after the second, goes on with its single function.
TEST_F(CatalogueDbTest, EachConnectionKeepsTheCatalogueOfItsHandshake) {
    CatalogueDb admin(path_, Mode::ReadWriteCreate);
    admin.createSchema();
    CatalogueDb served(path_, Mode::ReadWrite);
    served.upgradeSchema();
    PacketCache cache(served);
    const RecordsRequest all{"DataSetProviderFunc", -1, true, false};
    // Gives the number of records as text, or the error text, so that both outcomes fit one
    // comparison. A null stream marks an error.
    auto records = [&](ServerObject& object) -> std::string {
        ServerObject::Answer a = object.getRecords(all);
        if (a.stream == nullptr) {
            return a.error;
        }
        return std::to_string(Packet::decode(ReadWholeStream(*a.stream)).recordCount());
    };
    ServerObject early(cache);  // its handshake found no catalogue
    EXPECT_EQ(records(early), "No catalogue has been imported");

    import(admin, MakeSmallCatalogue());  // generation 1: five functions
    ServerObject one(cache);
    ServerObject two(cache);
    // Pointers are compared below, not contents: later answers must give this very object. Holding
    // it also keeps the bytes alive past the third import, which the last check relies on.
    const ServedPacketPtr first = one.getRecords(all).shared;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(two.getRecords(all).shared, first);  // the same bytes, not a copy
    // N > 0 from the start of the set is the whole set: the same shared bytes again.
    EXPECT_EQ(two.getRecords({"DataSetProviderFunc", 2147483647, true, true}).shared, first);
    EXPECT_EQ(records(early), "The catalogue was replaced: connect again");

    SmallCatalogue changed = MakeSmallCatalogue();
    changed.func = BuildPacket(
        FieldsWithout(TableInfo(CatalogueTable::Functions).fields, {"FUNCNAME0", "IDTHIS"}),
        {{1.0, 1.0, 100.0, 10.0, Cp("Функция Одна()"), std::monostate{}, std::string(),
          std::string(), std::string(), std::string(), std::string()}});
    import(admin, changed);  // generation 2: one function
    ServerObject three(cache);
    EXPECT_EQ(records(one), "5");  // the catalogue of its handshake, now the previous one
    EXPECT_EQ(records(three), "1");
    EXPECT_EQ(first->recordCount, 5u);

    import(admin, MakeSmallCatalogue());  // generation 3: one's catalogue is let go
    EXPECT_EQ(records(one), "The catalogue was replaced: connect again");
    EXPECT_EQ(records(two), "The catalogue was replaced: connect again");
    EXPECT_EQ(records(three), "1");
    ServerObject four(cache);
    EXPECT_EQ(records(four), "5");
    EXPECT_EQ(first->recordCount, 5u);  // a request still sending the old bytes keeps them
}

TEST_F(CatalogueDbTest, ARangeOfRecordsIsStreamedOutOfTheSharedPacket) {
    // 21 functions with empty values at different strides, so that ranges start and end
    // inside a byte of the null bitmaps and texts of different lengths meet block edges.
    std::vector<test::Row> rows;
    for (int i = 0; i < 21; ++i) {
        // Null when the record number is a multiple of the stride: with stride 5, records 0, 5,
        // 10, 15 and 20. Record 0 is null in each field made this way.
        auto maybe = [&](int stride, test::Value v) {
            return i % stride == 0 ? test::Value{std::monostate{}} : v;
        };
        // The names count down from Ф100 to Ф80 but are sorted as text: Ф100 comes first because 1
        // is below 8, then Ф80, Ф81 and on to Ф99. The serving order is thus record 0, then 20, 19
        // and so on down to 1, so the nulls fall in other places than in the input.
        rows.push_back(
            {double(i), 5000.0 + i, 100.0, 10.0, Cp("Функция Ф" + std::to_string(100 - i) + "()"),
             maybe(3, DateDays{18000 + i}), maybe(2, std::string("1.0")), maybe(5, Cp("Автор")),
             std::string(), maybe(4, std::string(i * 7, 'x')), std::string()});
    }
    SmallCatalogue c = MakeSmallCatalogue();
    c.func = BuildPacket(
        FieldsWithout(TableInfo(CatalogueTable::Functions).fields, {"FUNCNAME0", "IDTHIS"}), rows);
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, c);
    const auto shared =
        std::make_shared<ServedPacket>(db.readTableBinary(CatalogueTable::Functions));
    const std::string wholeBytes = shared->joined();
    // Starts and counts lie on both sides of 8. From 8, a count of 13 reaches the last record
    // exactly; from 9 it is cut to 12 records; from 21, just past the end, none are left.
    for (std::uint64_t from : {0, 1, 7, 8, 9, 20, 21}) {
        for (std::uint64_t count : {1, 7, 8, 9, 13, 100}) {
            const auto stream = StreamRecordRange(shared, from, count);
            const Packet engine =
                db.readTable(CatalogueTable::Functions, static_cast<long long>(from),
                             static_cast<long long>(count));
            const std::string expected = EncodePacket(engine, PacketForm::Binary);
            EXPECT_EQ(stream->recordCount(), engine.recordCount()) << from << "+" << count;
            EXPECT_EQ(stream->size(), expected.size()) << from << "+" << count;
            // Chunks as small as 3 bytes: every cut through a made block must join up.
            std::string bytes;
            std::vector<std::string_view> views;
            while (true) {
                // next returns 0 when nothing is left. The views do not own their bytes, so they
                // are copied into `bytes` before the next call, and the list is emptied so that a
                // piece is not added twice.
                views.clear();
                if (stream->next(3, views) == 0) {
                    break;
                }
                for (std::string_view v : views) {
                    bytes.append(v);
                }
            }
            EXPECT_TRUE(bytes == expected) << from << "+" << count;
        }
    }
    // The shared packet's own bytes are untouched by the streams.
    EXPECT_TRUE(shared->joined() == wholeBytes);
}

// One ServerObject answers all the requests, so an answer depends on those before it. With
// functions in the order 1003 1004 1005 1001 1002, two requests for 2 move the position to 4, and
// a request for 5 then gets the one record left.
TEST_F(CatalogueDbTest, ServerObjectPositionsAndErrors) {
    {
        CatalogueDb admin(path_, Mode::ReadWriteCreate);
        import(admin, MakeSmallCatalogue());
    }
    CatalogueDb served(path_, Mode::ReadWrite);
    PacketCache cache(served);
    ServerObject object(cache);
    auto ask = [&](const char* provider, int count, bool reset) {
        const ServerObject::Answer a = object.getRecords({provider, count, true, reset});
        if (a.stream == nullptr) {
            return "error: " + a.error;
        }
        const Packet p = Packet::decode(ReadWholeStream(*a.stream));
        std::string out = std::to_string(p.fields().size()) + " fields:";
        const auto code = static_cast<std::size_t>(p.fieldIndex("CODE"));
        for (std::size_t r = 0; r < p.recordCount(); ++r) {
            out += " " + std::to_string(static_cast<long long>(p.floatValue(r, code)));
        }
        return out;
    };
    EXPECT_EQ(ask("DataSetProviderFunc", 2, false), "13 fields: 1003 1004");
    EXPECT_EQ(ask("DataSetProviderFunc", 2, false), "13 fields: 1005 1001");
    EXPECT_EQ(ask("DataSetProviderTop", 2, false), "3 fields: 10 20");  // its own position
    EXPECT_EQ(ask("DataSetProviderFunc", 5, false), "13 fields: 1002");
    EXPECT_EQ(ask("DataSetProviderFunc", 5, false), "13 fields:");
    // Reset goes back to the first record before the count is applied, so 1003 comes again. With a
    // count of 0 it goes back and takes nothing, but the packet still describes its 13 fields.
    EXPECT_EQ(ask("DataSetProviderFunc", 1, true), "13 fields: 1003");
    EXPECT_EQ(ask("DataSetProviderFunc", 0, true), "13 fields:");
    EXPECT_EQ(ask("datasetproviderobj", -1, false), "4 fields: 100 300 400 200");
    EXPECT_EQ(ask("DataSetProviderFunc", -1, false), "13 fields: 1003 1004 1005 1001 1002");
    EXPECT_EQ(ask("DataSetProviderX", -1, false),
              "error: Provider 'DataSetProviderX' is not offered by this server");
}

// A database as version 1 of the schema made it: the three tables, the marks, the rollback
// journal, and a catalogue imported (two topics, one group, and `functions` functions).
void MakeVersion1Database(const std::string& path, int functions) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // BEGIN opens a transaction that the COMMIT after the functions ends, so tables, marks and
    // rows arrive together. The definitions are a fixed record of version 1, written without
    // CatalogueDb, and must not follow later changes of the schema.
    const std::string sql =
        "BEGIN;"
        "CREATE TABLE IF NOT EXISTS \"topics\" (\"NUMPP\" REAL, \"CODE\" REAL, \"NAMEMAX\" TEXT);"
        "CREATE TABLE IF NOT EXISTS \"groups\" (\"NUMPP\" REAL, \"CODE\" REAL, \"CODETOP\" REAL, "
        "\"NAMEMAX\" TEXT);"
        "CREATE TABLE IF NOT EXISTS \"functions\" (\"NUMPP\" REAL, \"CODE\" REAL, \"CODEOBJ\" "
        "REAL, "
        "\"CODETOP\" REAL, \"IDTHIS\" TEXT, \"FUNCNAME\" TEXT, \"FUNCDATE\" TEXT, \"FUNCVERS\" "
        "TEXT, \"FUNCAUTHOR\" TEXT, \"PRIM\" TEXT, \"FUNCNAME0\" TEXT, \"FUNCTEXT\" TEXT, "
        "\"FUNCINFO\" TEXT);"
        "PRAGMA application_id = 1262768718;"
        "PRAGMA user_version = 1;"
        "INSERT INTO topics VALUES (1, 10, 'One'), (2, 20, 'Two');"
        "INSERT INTO groups VALUES (1, 100, 10, 'Group');";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < functions; ++i) {
        const std::string row = "INSERT INTO functions VALUES (" + std::to_string(i) + ", " +
                                std::to_string(1000 + i) +
                                ", 100, 10, 'ID', 'F()', '2020-01-02', NULL, NULL, NULL, 'F', "
                                "'text', NULL)";
        ASSERT_EQ(sqlite3_exec(raw, row.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

// Reads one number over a connection of its own, past CatalogueDb. It gives -1 when the statement
// cannot be prepared, for instance because a table is missing, or yields no row. Finalizing comes
// first because sqlite3_close refuses a connection with statements left.
long long RawInt(const std::string& path, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_stmt* stmt = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        v = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return v;
}

// The upgrade has to decide whether the old data counts as an import. With three functions the
// generation starts at 1 and the next import makes it 2; with none it is 0 and the next makes it
// 1.
TEST_F(CatalogueDbTest, AVersion1DatabaseIsBroughtUpToDateWithItsCatalogue) {
    struct Case {
        int functions;
        long long generation;  // a catalogue without functions counts as never imported
    };
    for (const Case c : {Case{3, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.functions);
        std::filesystem::remove(path_);
        MakeVersion1Database(path_, c.functions);
        {
            CatalogueDb db(path_, Mode::ReadWrite);
            db.upgradeSchema();
            EXPECT_NO_THROW(db.checkSchema());
            EXPECT_EQ(db.generation(), c.generation);
            const Packet top = db.readTable(CatalogueTable::Topics);
            EXPECT_EQ(Dump(top), Dump(BuildPacket(TableInfo(CatalogueTable::Topics).fields,
                                                  {{1.0, 10.0, std::string("One")},
                                                   {2.0, 20.0, std::string("Two")}})));
            const Packet func = db.readTable(CatalogueTable::Functions);
            ASSERT_EQ(func.recordCount(), static_cast<std::size_t>(c.functions));
            if (c.functions > 0) {
                // 2020-01-02 as a day number: 50 years of 365 days make 18250, the 12 leap days
                // from 1972 to 2016 bring 18262 for 1 January, and one more day gives 18263.
                EXPECT_EQ(func.dateValue(0, static_cast<std::size_t>(func.fieldIndex("FUNCDATE"))),
                          18263);
            }
            // The next import takes the generation on.
            const SmallCatalogue next = MakeSmallCatalogue();
            EXPECT_EQ(
                db.replaceCatalogue({&next.top, &next.obj, &next.func}, {"top", "obj", "func"}),
                c.generation + 1);
        }
        EXPECT_EQ(RawInt(path_, "PRAGMA user_version"), CatalogueDb::kSchemaVersion);
        sqlite3* raw = nullptr;
        sqlite3_open(path_.c_str(), &raw);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
    }
}

TEST_F(CatalogueDbTest, AnUpgradeThatFailsChangesNothingAndANewerDatabaseIsRefused) {
    // A version-1 file that already has a table of the name the upgrade creates: the step
    // fails after the earlier statements of the same transaction.
    MakeVersion1Database(path_, 2);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE catalogue(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    {
        CatalogueDb db(path_, Mode::ReadWrite);
        EXPECT_THROW(db.upgradeSchema(), Error);
    }
    EXPECT_EQ(RawInt(path_, "PRAGMA user_version"), 1);
    // A count of 0, not the -1 of a failed statement: the table made above is still there and got
    // no row.
    EXPECT_EQ(RawInt(path_, "SELECT count(*) FROM catalogue"), 0);
    EXPECT_EQ(RawInt(path_, "SELECT count(*) FROM functions"), 2);

    std::filesystem::remove(path_);
    MakeVersion1Database(path_, 2);
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // Opening succeeds; the refusal comes from upgradeSchema. A newer file must be left as it is,
    // hence the last check that its version is still 3.
    CatalogueDb newer(path_, Mode::ReadWrite);
    try {
        newer.upgradeSchema();
        ADD_FAILURE() << "a newer database was opened";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path_ + " is a catalogue database of version 3, newer than this program's 2");
    }
    EXPECT_EQ(RawInt(path_, "PRAGMA user_version"), 3);
}

TEST_F(CatalogueDbTest, MinusZeroIsStoredAsZeroAndItsIdThisIsThatOfZero) {
    SmallCatalogue c = MakeSmallCatalogue();
    c.func = BuildPacket(
        FieldsWithout(TableInfo(CatalogueTable::Functions).fields, {"FUNCNAME0", "IDTHIS"}),
        {{-0.0, -0.0, 100.0, 10.0, Cp("Функция Ноль()"), std::monostate{}, std::string(),
          std::string(), std::string(), std::string(), std::string()}});
    CatalogueDb db(path_, Mode::ReadWriteCreate);
    import(db, c);
    const Packet func = db.readTable(CatalogueTable::Functions);
    const double code = func.floatValue(0, static_cast<std::size_t>(func.fieldIndex("CODE")));
    // 0.0 and -0.0 compare equal, so this line would pass for either; signbit tells them apart.
    EXPECT_EQ(code, 0.0);
    EXPECT_FALSE(std::signbit(code));
    EXPECT_EQ(column(db, CatalogueTable::Functions, "IDTHIS"), IdThisFromCode(0) + ";");
}

// The right identifier passes even beside the name "other", and the name counts when no identifier
// is given. Both are compared without regard to letter case.
TEST(ServerObject, NamesTheServerByIdentifierOrByNameWhenTheIdentifierIsEmpty) {
    EXPECT_TRUE(ServerObject::Names("{B1AEC503-21E4-11D7-8222-0080AD91448C}", ""));
    EXPECT_TRUE(ServerObject::Names("{b1aec503-21e4-11d7-8222-0080ad91448c}", "other"));
    EXPECT_TRUE(ServerObject::Names("", "vizivozez.srv"));
    EXPECT_FALSE(ServerObject::Names("{00000000-0000-0000-0000-000000000000}", "Vizivozez.SRV"));
    EXPECT_FALSE(ServerObject::Names("", "Other.SRV"));
    EXPECT_FALSE(ServerObject::Names("", ""));
}

}  // namespace
}  // namespace kodrun::server
