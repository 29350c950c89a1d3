// `Vizivozez import-bsl`: a catalogue built from a tree of 1C modules in either layout, bad
// files reported and skipped, stable codes across imports, the refusal of an empty catalogue,
// the real modules of the shared sample (when present), and the imported catalogue fetched by
// the client's record sets from the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/CatalogueSets.h"
#include "catalogue/JsonlPacket.h"
#include "engine/ClientDataSet.h"
#include "server/BslImport.h"
#include "server/CatalogueDb.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VizivozezProcess.h"
#include "util/Cp1251.h"
#include "util/StringUtils.h"
#include "wire/SocketConnection.h"

namespace kodrun {
namespace {

namespace fs = std::filesystem;
using server::CatalogueDb;
using server::CatalogueTable;

// Three routines set among lines that only look like routine boundaries: an end keyword in a
// default value, and a declaration and an end keyword inside a multi-line string. The emoji and
// the CJK character are not in CP1251. Last stands after both regions have closed and uses the
// English keywords.
const char* const kCommonModule =
    "// Copyright (c) 2024 Кто-то\n"
    "\n"
    "#Область ПрограммныйИнтерфейс\n"
    "\n"
    "// Возвращает сумму.\n"
    "//\n"
    "// Параметры:\n"
    "//   А - Число\n"
    "&НаСервере\n"
    "Функция Сумма(А,\n"
    "\tБ = \"КонецФункции\") Экспорт\n"
    "\tТекст = \"Процедура 😀\n"
    "\t|КонецПроцедуры\"; // 中\n"
    "\tВозврат А + Б;\n"
    "КонецФункции\n"
    "\n"
    "#Если Сервер Тогда\n"
    "#Область Служебные\n"
    "Асинх Процедура Загрузить()\n"
    "\tЖдать Запрос.Выполнить();\n"
    "КонецПроцедуры\n"
    "#КонецОбласти\n"
    "#КонецЕсли\n"
    "\n"
    "#КонецОбласти\n"
    "\n"
    "Procedure Last() Export\n"
    "EndProcedure\n";

// CR line breaks and a byte-order mark, as some dumps have them.
const char* const kObjectModule =
    "\xEF\xBB\xBF"
    "Процедура ПередЗаписью(Отказ)\r"
    "\tЕсли Отказ Тогда Возврат; КонецЕсли;\r"
    "КонецПроцедуры\r"
    "\r"
    "Процедура ПриКопировании()\r"
    "КонецПроцедуры\r";

const char* const kFormModule =
    "&НаКлиенте\n"
    "Процедура ОК(Команда)\n"
    "\tЗакрыть();\n"
    "КонецПроцедуры\n";

const char* const kSessionModule =
    "Процедура УстановкаПараметровСеанса(ИменаПараметров)\n"
    "КонецПроцедуры\n";

// Makes the parent folders first, so a test can name a deep path straight away, and replaces a
// file that is already there. Binary mode keeps the CR and LF bytes as given, which the line break
// checks rely on.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The fixture tree in the layout with Ext/ or without it, with a file that is not UTF-8, a
// link to nothing and a file of another kind.
void WriteTree(const fs::path& root, bool ext) {
    const std::string e = ext ? "Ext/" : "";
    WriteFile(root / ("CommonModules/Общий/" + e + "Module.bsl"), kCommonModule);
    WriteFile(root / ("Catalogs/Товары/" + e + "ObjectModule.bsl"), kObjectModule);
    // The form module lies deeper in the Ext layout, under Ext/Form/, yet both paths must give the
    // group Товары.Forms.ФормаЭлемента.Module.
    WriteFile(
        root / ("Catalogs/Товары/Forms/ФормаЭлемента/" + e + (ext ? "Form/" : "") + "Module.bsl"),
        kFormModule);
    WriteFile(root / (ext ? "Ext/SessionModule.bsl" : "Configuration/SessionModule.bsl"),
              kSessionModule);
    // 0xFF never occurs in UTF-8. The line before it takes 24 bytes (ten Cyrillic letters of two
    // bytes each, a space, two parentheses and the line feed), so the importer, counting from 1,
    // reports byte 25.
    WriteFile(root / ("CommonModules/Плохой/" + e + "Module.bsl"),
              "Процедура А()\n\xFF\xFE\nКонецПроцедуры\n");
    WriteFile(root / "CommonModules/Общий/Readme.txt", "Процедура НеМодуль()\nКонецПроцедуры\n");
    // The link sits at the same path in both layouts, without Ext/, and it counts as a found file
    // that cannot be read.
    fs::create_directories(root / "CommonModules/Ссылка");
    fs::create_symlink(root / "nowhere", root / "CommonModules/Ссылка/Module.bsl");
}

// Outcome of one import: the exit status (in these tests 0 for done, 1 for a refused folder, 2 for
// bad arguments) and the messages the program wrote.
struct ImportRun {
    int status;
    std::string errors;
};

// Runs the import as a separate process, so the checks see what reached the database file. The
// arguments go through in the order given; the tests put options both before and after the folder.
ImportRun Import(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::VizivozezProgram(), "import-bsl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ImportRun run;
    run.status = test::RunProgram(argv, &run.errors);
    return run;
}

std::string TableJsonl(const std::string& db, CatalogueTable table) {
    CatalogueDb database(db, server::SqliteConnection::Mode::ReadOnly);
    std::ostringstream out;
    PacketToJsonl(database.readTable(table), out);
    return out.str();
}

std::string CatalogueJsonl(const std::string& db) {
    return TableJsonl(db, CatalogueTable::Topics) + TableJsonl(db, CatalogueTable::Groups) +
           TableJsonl(db, CatalogueTable::Functions);
}

// A table's records as field name -> UTF-8 text (numbers as JSON Lines writes them).
std::vector<std::map<std::string, std::string>> Records(const std::string& db,
                                                        CatalogueTable table) {
    CatalogueDb database(db, server::SqliteConnection::Mode::ReadOnly);
    const Packet p = database.readTable(table);
    std::vector<std::map<std::string, std::string>> out(p.recordCount());
    for (std::size_t r = 0; r < p.recordCount(); ++r) {
        for (std::size_t f = 0; f < p.fields().size(); ++f) {
            const FieldDef& def = p.fields()[f];
            std::string value;
            if (!p.isNull(r, f)) {
                // Text is held in CP1251 and turned into UTF-8, to compare with the literals in
                // this source; numbers and dates go through the JSON Lines formatters, so a date
                // reads 2024-05-01. A null stays an empty string.
                value = def.kind == FieldKind::Float  ? JsonlFloat(p.floatValue(r, f))
                        : def.kind == FieldKind::Date ? JsonlDate(p.dateValue(r, f))
                                                      : Utf8FromCp1251(p.textValue(r, f));
            }
            out[r][def.name] = value;
        }
    }
    return out;
}

class BslImportTest : public ::testing::Test {
  protected:
    std::string db(const char* name) const { return (dir_ / name).string(); }
    test::TempFolder folder_{"bsl"};
    // Initialised from folder_, which must therefore stay declared before it.
    const fs::path dir_{folder_.path()};
};

// The same tree goes through two imports with equal options. The flat result is then checked in
// detail, and this holds for the other one too because the two catalogues are equal.
TEST_F(BslImportTest, BothLayoutsGiveTheSameCatalogueAndBadFilesAreSkipped) {
    WriteTree(dir_ / "ext", true);
    WriteTree(dir_ / "flat", false);
    const ImportRun ext = Import({"--db", db("ext.db"), (dir_ / "ext").string(), "--date",
                                  "2024-05-01", "--version", "3.1.9", "--author", "Иванов"});
    ASSERT_EQ(ext.status, 0) << ext.errors;
    const ImportRun flat = Import({"--db", db("flat.db"), (dir_ / "flat").string(), "--date",
                                   "2024-05-01", "--version", "3.1.9", "--author", "Иванов"});
    ASSERT_EQ(flat.status, 0) << flat.errors;
    EXPECT_EQ(CatalogueJsonl(db("ext.db")), CatalogueJsonl(db("flat.db")));

    // What the operator is told: the skipped files, the replaced characters, the progress.
    for (const std::string& line : std::vector<std::string>{
             "Vizivozez: skipped CommonModules/Плохой/Module.bsl: not UTF-8 text (byte 25 of the "
             "file)\n",
             "Vizivozez: skipped CommonModules/Ссылка/Module.bsl: cannot read it",
             "Vizivozez: CommonModules/Общий/Module.bsl: 2 characters that CP1251 cannot hold "
             "became \"?\"\n",
             "Vizivozez: 0 of 6 files\n", "Vizivozez: 6 of 6 files\n",
             "Vizivozez: imported 3 topics, 4 groups and 7 functions from 4 of 6 files into " +
                 db("flat.db") + "; 2 characters that CP1251 cannot hold became \"?\"\n"}) {
        EXPECT_NE(flat.errors.find(line), std::string::npos) << line << "\n" << flat.errors;
    }

    const auto topics = Records(db("flat.db"), CatalogueTable::Topics);
    const auto groups = Records(db("flat.db"), CatalogueTable::Groups);
    const auto functions = Records(db("flat.db"), CatalogueTable::Functions);
    // Codes are looked up rather than written into the expected lists, so these depend on names
    // and numbers only; at() throws when a group or function refers to a code that is not there.
    std::map<std::string, std::string> topicOf, groupOf;  // code -> name
    std::vector<std::string> topicNames, groupNames;
    for (const auto& t : topics) {
        topicOf[t.at("CODE")] = t.at("NAMEMAX");
        topicNames.push_back(t.at("NUMPP") + " " + t.at("NAMEMAX"));
    }
    for (const auto& g : groups) {
        groupOf[g.at("CODE")] = g.at("NAMEMAX");
        groupNames.push_back(topicOf.at(g.at("CODETOP")) + " " + g.at("NUMPP") + " " +
                             g.at("NAMEMAX"));
    }
    std::sort(groupNames.begin(), groupNames.end());  // served by NUMPP, which counts per topic
    EXPECT_EQ(topicNames,
              (std::vector<std::string>{"1 Catalogs", "2 CommonModules", "3 Configuration"}));
    EXPECT_EQ(groupNames,
              (std::vector<std::string>{
                  "Catalogs 1 Товары.Forms.ФормаЭлемента.Module", "Catalogs 2 Товары.ObjectModule",
                  "CommonModules 1 Общий.Module", "Configuration 1 SessionModule"}));
    // The functions in serving order (FUNCNAME0), each with its group, topic and number.
    std::vector<std::string> placed;
    for (const auto& f : functions) {
        placed.push_back(f.at("FUNCNAME0") + " " + topicOf.at(f.at("CODETOP")) + "/" +
                         groupOf.at(f.at("CODEOBJ")) + " " + f.at("NUMPP"));
        EXPECT_EQ(f.at("FUNCDATE"), "2024-05-01");
        EXPECT_EQ(f.at("FUNCVERS"), "3.1.9");
        EXPECT_EQ(f.at("FUNCAUTHOR"), "Иванов");
        EXPECT_EQ(f.at("IDTHIS").size(), 16u);
    }
    // NUMPP follows the place in the module, while the records come sorted by upper-case name:
    // Last is third in its module yet first here, as Latin letters sort before Cyrillic ones.
    EXPECT_EQ(placed, (std::vector<std::string>{
                          "LAST CommonModules/Общий.Module 3",
                          "ЗАГРУЗИТЬ CommonModules/Общий.Module 2",
                          "ОК Catalogs/Товары.Forms.ФормаЭлемента.Module 1",
                          "ПЕРЕДЗАПИСЬЮ Catalogs/Товары.ObjectModule 1",
                          "ПРИКОПИРОВАНИИ Catalogs/Товары.ObjectModule 2",
                          "СУММА CommonModules/Общий.Module 1",
                          "УСТАНОВКАПАРАМЕТРОВСЕАНСА Configuration/SessionModule 1",
                      }));
    const auto& sum = functions[5];
    // The declaration spans two lines in the source; the line break and tab between the parameters
    // become one space.
    EXPECT_EQ(sum.at("FUNCNAME"), "Функция Сумма(А, Б = \"КонецФункции\") Экспорт");
    EXPECT_EQ(sum.at("PRIM"), "ПрограммныйИнтерфейс");
    EXPECT_EQ(sum.at("FUNCINFO"), "Возвращает сумму.\r\n\r\nПараметры:\r\n  А - Число");
    // The text starts at the directive and runs to the real end keyword, past the ones in strings.
    // The emoji and the CJK character each leave one question mark, which makes the 2 characters
    // reported above.
    EXPECT_EQ(sum.at("FUNCTEXT"),
              "&НаСервере\r\nФункция Сумма(А,\r\n\tБ = \"КонецФункции\") Экспорт\r\n\tТекст = "
              "\"Процедура ?\r\n\t|КонецПроцедуры\"; // ?\r\n\tВозврат А + Б;\r\nКонецФункции");
    // Of two nested regions the inner one counts.
    EXPECT_EQ(functions[1].at("PRIM"), "Служебные");
    EXPECT_EQ(functions[1].at("FUNCNAME"), "Асинх Процедура Загрузить()");
    EXPECT_EQ(functions[0].at("PRIM"), "");
    // The source has lone CR breaks, stored as CR LF, and КонецЕсли inside the body does not end
    // the routine.
    EXPECT_EQ(functions[3].at("FUNCTEXT"),
              "Процедура ПередЗаписью(Отказ)\r\n\tЕсли Отказ Тогда Возврат; "
              "КонецЕсли;\r\nКонецПроцедуры");
}

// Whole records are compared, codes included, so codes must survive a new import. The fixture's
// object module ends with a line break, so a routine appended to it starts on a line of its own.
TEST_F(BslImportTest, ReimportChangesNoFieldAndCodesFollowTheRoutines) {
    WriteTree(dir_ / "tree", false);
    const std::string tree = (dir_ / "tree").string();
    ASSERT_EQ(Import({"--db", db("a.db"), tree}).status, 0);
    const std::string first = CatalogueJsonl(db("a.db"));
    ASSERT_EQ(Import({"--db", db("a.db"), tree}).status, 0);
    EXPECT_EQ(CatalogueJsonl(db("a.db")), first);

    // A routine added at the end of a module, a new module, and a module of the same name in
    // another topic: every function there was keeps every field.
    std::ofstream(dir_ / "tree/Catalogs/Товары/ObjectModule.bsl", std::ios::app)
        << "Функция Новая()\nКонецФункции\n";
    WriteFile(dir_ / "tree/CommonModules/Второй/Module.bsl", "Процедура Сумма()\nКонецПроцедуры\n");
    WriteFile(dir_ / "tree/Documents/Общий/ObjectModule.bsl", kCommonModule);
    ASSERT_EQ(Import({"--db", db("a.db"), tree}).status, 0);
    // Collects the first import's lines in a set, so the later comparison does not depend on where
    // new functions fall in the serving order.
    const auto before = [&] {
        std::set<std::string> lines;
        std::istringstream in(first);
        for (std::string line; std::getline(in, line);) {
            lines.insert(line);
        }
        return lines;
    }();
    std::istringstream after(TableJsonl(db("a.db"), CatalogueTable::Functions));
    std::size_t kept = 0, added = 0;
    std::set<std::string> codes;
    for (std::string line; std::getline(after, line);) {
        (before.count(line) ? kept : added)++;
        codes.insert(line.substr(0, line.find(",\"CODEOBJ\"")));
    }
    // A line counts as kept only when it is identical, so a changed code, number or text would
    // show up as an addition.
    EXPECT_EQ(kept, 7u);
    EXPECT_EQ(added, 5u);  // Новая, the other Сумма, and the three of Documents/Общий
    EXPECT_EQ(codes.size(), 12u);
}

// An import replaces the earlier catalogue, so a wrong folder could wipe it; the refusal must
// leave every table as it was.
TEST_F(BslImportTest, ACatalogueWithoutFunctionsIsRefusedUnlessAllowed) {
    WriteTree(dir_ / "tree", false);
    ASSERT_EQ(Import({"--db", db("c.db"), (dir_ / "tree").string()}).status, 0);
    const std::string kept = CatalogueJsonl(db("c.db"));
    WriteFile(dir_ / "empty/CommonModules/Пустой/Module.bsl", "Перем А;\n// Процедура Б()\n");
    const std::string empty = (dir_ / "empty").string();
    const ImportRun refused = Import({"--db", db("c.db"), empty});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("Vizivozez: " + empty + " holds no functions"), std::string::npos)
        << refused.errors;
    EXPECT_EQ(CatalogueJsonl(db("c.db")), kept);

    ASSERT_EQ(Import({"--db", db("c.db"), empty, "--allow-empty"}).status, 0);
    EXPECT_EQ(TableJsonl(db("c.db"), CatalogueTable::Functions), "");
    // The one group is the empty module itself; the four groups of the earlier import are gone.
    EXPECT_EQ(Records(db("c.db"), CatalogueTable::Groups).size(), 1u);
}

TEST_F(BslImportTest, BadArgumentsChangeNothing) {
    WriteTree(dir_ / "tree", false);
    const std::string tree = (dir_ / "tree").string();
    ASSERT_EQ(Import({"--db", db("d.db"), tree}).status, 0);
    const std::string kept = CatalogueJsonl(db("d.db"));
    // The date has the right shape but names a day February does not have, and the version is 13
    // characters long, one over the limit.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{tree, "--date", "2024-02-30"}, 2, "--date wants a date YYYY-MM-DD, not '2024-02-30'"},
        {{tree, "--version", "1234567890123"}, 2, "--version is longer than 12 characters"},
        {{tree, "--author", "中"}, 2, "--author holds a character that CP1251 cannot hold"},
        {{tree, "--top", "x"}, 2, "unknown option --top"},
        {{}, 2, "import-bsl needs one folder"},
        {{(dir_ / "none").string()}, 1, (dir_ / "none").string() + " is not a folder"},
    };
    for (Case& c : cases) {
        // The database option goes in front of every case, even the one without arguments, so that
        // a run that wrongly went ahead would hit the catalogue compared below.
        c.args.insert(c.args.begin(), {"--db", db("d.db")});
        const ImportRun run = Import(c.args);
        EXPECT_EQ(run.status, c.status) << c.error;
        // rfind with position 0 tests for a prefix: the error must be the first line of the
        // messages, and other text may follow it.
        EXPECT_EQ(run.errors.rfind("Vizivozez: " + c.error + "\n", 0), 0u) << run.errors;
    }
    EXPECT_EQ(CatalogueJsonl(db("d.db")), kept);
}

TEST_F(BslImportTest, HelpIsAnAnswerAndAnEmptyDbNameIsTheDefaultDatabase) {
    std::string errors, output;
    EXPECT_EQ(
        test::RunProgram({test::VizivozezProgram(), "import-bsl", "--help"}, &errors, &output), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output.rfind("Usage:\n  Vizivozez import-bsl [--db FILE] DIR", 0), 0u) << output;

    // A copy of the program, so that its default database (beside it) is this test's own.
    const fs::path program = dir_ / "bin" / "Vizivozez";
    fs::create_directories(program.parent_path());
    fs::copy_file(test::VizivozezProgram(), program);
    WriteTree(dir_ / "tree", false);
    const std::string tree = (dir_ / "tree").string();
    // An empty name counts as no name at all, so the catalogue goes to Vizivozez.db beside the
    // copied program.
    ASSERT_EQ(test::RunProgram({program.string(), "import-bsl", "--db", "", tree}, &errors), 0)
        << errors;
    const std::string byDefault = (dir_ / "bin" / "Vizivozez.db").string();
    EXPECT_NE(errors.find(" into " + byDefault + ";"), std::string::npos) << errors;
    EXPECT_FALSE(Records(byDefault, CatalogueTable::Functions).empty());
}

// A line that declares a routine, by a plain look at its first word (the sample has no
// declaration inside a string or a comment at the start of a line).
bool StartsDeclaration(std::string line) {
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) {
        return false;
    }
    line = Uppered(line.substr(p));
    for (const char* word : {"ПРОЦЕДУРА", "ФУНКЦИЯ", "АСИНХ", "PROCEDURE", "FUNCTION", "ASYNC"}) {
        // The line is CP1251, so the keyword must be too; its size is then a count of letters and
        // serves as the index of the character after it.
        const std::string w = Cp1251FromUtf8Lossy(word);
        // A blank must follow, so a longer name that begins with a keyword does not count; the
        // size test keeps the index inside the line.
        if (line.compare(0, w.size(), w) == 0 && line.size() > w.size() &&
            (line[w.size()] == ' ' || line[w.size()] == '\t')) {
            return true;
        }
    }
    return false;
}

// Builds the expected text of each module without the importer's parser, then checks that every
// stored routine is found in it whole.
TEST_F(BslImportTest, TheSampleModulesLoseNoRoutineAndTearNone) {
    const fs::path sample = "/work/shared/data/bsl-sample";
    if (!fs::is_directory(sample)) {
        GTEST_SKIP() << sample << " is not on this machine";
    }
    const ImportRun run = Import({"--db", db("sample.db"), sample.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("skipped"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("no end keyword"), std::string::npos) << run.errors;

    // Each module's text with CR LF breaks, keyed by its group.
    std::map<std::string, std::string> moduleOfGroup;
    std::map<std::string, std::size_t> declarations;
    for (const auto& entry : fs::recursive_directory_iterator(sample)) {
        if (entry.path().extension() != ".bsl") {
            continue;
        }
        std::string bytes = test::ReadBytes(entry.path().string());
        // The byte-order mark is not part of the text and would otherwise hide a declaration in
        // the first line.
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
            bytes.erase(0, 3);
        }
        std::string text = Cp1251FromUtf8Lossy(bytes), crlf;
        std::size_t count = 0;
        std::string line;
        // Runs one step past the last character, so a last line without a break is counted and
        // copied too; no break is added for it.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
                count += StartsDeclaration(line) ? 1 : 0;
                crlf += line;
                if (i < text.size()) {
                    crlf += "\r\n";
                    // Steps over the LF of a CR LF pair, so it makes one break: in a, CR, LF, b
                    // the CR at index 1 moves i to 2, and the loop goes on with b at 3.
                    i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
                }
                line.clear();
            } else {
                line += text[i];
            }
        }
        const server::BslModulePlace place =
            server::PlaceOfModule(fs::relative(entry.path(), sample).generic_string());
        // Group names are cut to the 64 characters of NAMEMAX.
        const std::string key = place.topic + "/" + Cp1251FromUtf8Lossy(place.group).substr(0, 64);
        moduleOfGroup[key] = crlf;
        declarations[key] = count;
    }

    CatalogueDb database(db("sample.db"), server::SqliteConnection::Mode::ReadOnly);
    const Packet top = database.readTable(CatalogueTable::Topics);
    const Packet obj = database.readTable(CatalogueTable::Groups);
    const Packet func = database.readTable(CatalogueTable::Functions);
    std::map<double, std::string> topicName, groupKey;
    // In the topics column 1 is the code and column 2 the name; a group has its topic's code in
    // column 2 and its name in column 3.
    for (std::size_t r = 0; r < top.recordCount(); ++r) {
        topicName[top.floatValue(r, 1)] = std::string(top.textValue(r, 2));
    }
    for (std::size_t r = 0; r < obj.recordCount(); ++r) {
        groupKey[obj.floatValue(r, 1)] =
            topicName.at(obj.floatValue(r, 2)) + "/" + std::string(obj.textValue(r, 3));
    }
    // Per group: the functions in NUMPP order.
    std::map<std::string, std::map<double, std::string>> textsOfGroup;
    const int iObj = func.fieldIndex("CODEOBJ"), iNum = func.fieldIndex("NUMPP"),
              iText = func.fieldIndex("FUNCTEXT");
    for (std::size_t r = 0; r < func.recordCount(); ++r) {
        // The inner map sorts by NUMPP, which gives the order in the module. Two functions with
        // one number would overwrite each other and show up as a lower count below.
        textsOfGroup[groupKey.at(func.floatValue(r, static_cast<std::size_t>(iObj)))]
                    [func.floatValue(r, static_cast<std::size_t>(iNum))] =
                        std::string(func.textValue(r, static_cast<std::size_t>(iText)));
    }
    std::size_t total = 0;
    for (const auto& [key, module] : moduleOfGroup) {
        SCOPED_TRACE(Utf8FromCp1251(key));
        // operator[] makes an empty entry for a module without routines, which then matches its
        // count of 0.
        const auto& texts = textsOfGroup[key];
        EXPECT_EQ(texts.size(), declarations.at(key));
        total += texts.size();
        std::size_t at = 0;
        for (const auto& [number, text] : texts) {
            // Whole lines of the module, in order, not overlapping, ending with the end keyword.
            const std::size_t found = module.find(text, at);
            ASSERT_NE(found, std::string::npos) << Utf8FromCp1251(text.substr(0, 200));
            EXPECT_TRUE(found == 0 || module[found - 1] == '\n');
            at = found + text.size();
            // For a text of one line rfind gives npos, and adding 1 wraps it to 0: the whole text
            // is the last line.
            const std::string last = Uppered(text.substr(text.rfind('\n') + 1));
            const std::size_t word = last.find_first_not_of(" \t");
            // The sixth letter tells КонецПроцедуры and КонецФункции from КонецЕсли or КонецЦикла,
            // which a torn routine could end with.
            EXPECT_TRUE(last.compare(word, 6, Cp1251FromUtf8Lossy("КОНЕЦП")) == 0 ||
                        last.compare(word, 6, Cp1251FromUtf8Lossy("КОНЕЦФ")) == 0 ||
                        last.compare(word, 3, "END") == 0)
                << Utf8FromCp1251(last);
        }
    }
    // Every stored function must belong to a module seen on disk; one filed under another group
    // would be missing from the total.
    EXPECT_EQ(total, func.recordCount());
    EXPECT_GT(total, 500u);
}

TEST_F(BslImportTest, TheImportedCatalogueIsServedAndFetchedByTheClient) {
    WriteTree(dir_ / "tree", true);
    ASSERT_EQ(Import({"--db", db("e.db"), (dir_ / "tree").string(), "--author", "Петров"}).status,
              0);
    test::VizivozezProcess server(db("e.db"));
    ASSERT_TRUE(server.start()) << server.log();
    // Declared before the record sets, which are given its address, so it is destroyed after them.
    SocketConnection connection;
    connection.setHost(server.host());
    ClientDataSet top(TopicsSetSpec());
    ClientDataSet obj(GroupsSetSpec());
    ClientDataSet func(FunctionsSetSpec());
    for (ClientDataSet* set : {&top, &obj, &func}) {
        set->setRemoteServer(&connection);
        set->open();
    }
    EXPECT_EQ(top.recordCount(), 3u);
    EXPECT_EQ(obj.recordCount(), 4u);
    // A different count must stop the test here, as the loop below indexes the stored records by
    // the same number.
    ASSERT_EQ(func.recordCount(), 7u);
    const auto stored = Records(db("e.db"), CatalogueTable::Functions);
    for (std::size_t r = 0; r < func.recordCount(); ++r) {
        func.moveTo(r);
        EXPECT_EQ(Utf8FromCp1251(func.fieldByName("FUNCTEXT").AsString()),
                  stored[r].at("FUNCTEXT"));
        EXPECT_EQ(Utf8FromCp1251(func.fieldByName("FUNCINFO").AsString()),
                  stored[r].at("FUNCINFO"));
        EXPECT_EQ(Utf8FromCp1251(func.fieldByName("FUNCAUTHOR").AsString()), "Петров");
        EXPECT_EQ(JsonlFloat(func.fieldByName("CODE").AsFloat()), stored[r].at("CODE"));
    }
    // The client lets go before the server is stopped, and the stop must report 0.
    connection.disconnect();
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace kodrun
