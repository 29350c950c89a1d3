// cds search and cds diff as processes: their JSON lines, best first for the search, the three
// lists of the comparison, and their errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/CdsProcess.h"

using namespace kodrun::test;

namespace {

// Builds small functions files from JSON records, runs the search and diff commands on them and
// parses what they print, one JSON object per line. Four shared records are arranged so that a
// single query meets a routine name, part of a name, a description and an author. Other tests
// damage a good file byte by byte, scan thousands of functions, or alter copies of the shared
// records to compare two files. Build overwrites in.jsonl on each call, and its ASSERT ends only
// Build itself, so a caller goes on after a failed build.
void Build(const ScratchFolder& dir, const std::string& lines, const std::string& name) {
    WriteBytes(dir.file("in.jsonl"), lines);
    const CdsResult r =
        RunCds({"from-jsonl", "--set", "functions", dir.file("in.jsonl"), dir.file(name)});
    ASSERT_EQ(r.status, 0) << r.err;
}

// Empty output gives an empty vector. A line that is not JSON makes parse throw, which fails the
// test.
std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

using Json = nlohmann::json;

// dump without an indent writes a record on one line and escapes line breaks inside strings, so a
// routine text with \r\n stays a single JSON line.
std::string JsonLines(const std::vector<Json>& records) {
    std::string out;
    for (const Json& r : records)
        out += r.dump() + "\n";
    return out;
}

// Holds only codes and a name; a test adds other fields through With or by key.
Json Function(int code, int top, int obj, const char* name) {
    return Json{{"CODE", code}, {"CODETOP", top}, {"CODEOBJ", obj}, {"FUNCNAME", name}};
}

// Takes the record by value, so the shared records stay as they were. A key that is already
// present gets the new value.
Json With(Json record, const char* key, const char* value) {
    record[key] = value;
    return record;
}

const std::vector<Json>& Functions() {
    // Built on the first call and then shared. For the query "запрос" function 3 has the exact
    // name, 1 has it inside the name, 2 in the description and the text, and 4 in the author.
    static const std::vector<Json> functions = {
        With(Function(1, 1, 10, "Функция ВыполнитьЗапрос()"), "FUNCTEXT", "Возврат 1;"),
        With(With(Function(2, 1, 10, "Процедура Обработать()"), "FUNCTEXT",
                  "А = 1;\r\n\tЗапрос = Новый ЗАПРОС;\r\nКонецПроцедуры"),
             "FUNCINFO", "Без \"запроса\""),
        With(Function(3, 2, 20, "Функция Запрос()"), "FUNCAUTHOR", "Семёнов"),
        With(Function(4, 2, 20, "Функция ОбщегоНазначения()"), "FUNCAUTHOR", "Запросов"),
    };
    return functions;
}

const std::string kFunctionLines = JsonLines(Functions());

TEST(CdsSearch, PrintsOneLinePerFunctionBestFirst) {
    ScratchFolder dir;
    Build(dir, kFunctionLines, "Func.cds");
    const CdsResult r = RunCds({"search", "запрос", dir.file("Func.cds")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    // Function 2 matches in both its description and its text but gives one line, for the
    // description.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // The exact name, a name holding it, the description, the author.
    EXPECT_EQ(lines[0], nlohmann::json::parse(
                            R"j({"CODE":3,"FUNCNAME":"Функция Запрос()","field":"FUNCNAME",
                                "offset":8,"rank":"name","line":"Функция Запрос()"
})j"));
    EXPECT_EQ(lines[1]["CODE"], 1);
    EXPECT_EQ(lines[1]["field"], "FUNCNAME");
    // Offsets count characters from 0, not UTF-8 bytes: "Функция " is 8 and "Выполнить" is 9, so
    // the match starts at 17.
    EXPECT_EQ(lines[1]["offset"], 17);
    EXPECT_EQ(lines[2]["CODE"], 2);
    EXPECT_EQ(lines[2]["field"], "FUNCINFO");
    EXPECT_EQ(lines[2]["offset"], 5);
    EXPECT_EQ(lines[2]["line"], "Без \"запроса\"");
    EXPECT_EQ(lines[3]["CODE"], 4);
    EXPECT_EQ(lines[3]["field"], "FUNCAUTHOR");

    // Only the text: the line of the match, without its line break.
    const CdsResult text = RunCds({"search", "--scope", "text", "ЗАПРОС", dir.file("Func.cds")});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto textLines = Lines(text.out);
    ASSERT_EQ(textLines.size(), 1u) << text.out;
    EXPECT_EQ(textLines[0]["CODE"], 2);
    // Counted from the start of the whole text and not of the line: "А = 1;" is 6 characters, the
    // line break 2 and the tab 1. The second match on the same line adds no output.
    EXPECT_EQ(textLines[0]["offset"], 9);
    EXPECT_EQ(textLines[0]["line"], "\tЗапрос = Новый ЗАПРОС;");

    // ё as е, and an abbreviation.
    const auto author =
        Lines(RunCds({"search", "--scope=author", "семенов", dir.file("Func.cds")}).out);
    ASSERT_EQ(author.size(), 1u);
    EXPECT_EQ(author[0]["CODE"], 3);
    const auto abbreviation = Lines(RunCds({"search", "ОбщНазн", dir.file("Func.cds")}).out);
    ASSERT_EQ(abbreviation.size(), 1u);
    // The query is made of the beginnings of two words in the name, Общ from "Общего" and Назн
    // from "Назначения".
    EXPECT_EQ(abbreviation[0]["rank"], "abbreviation");

    // Found nowhere: no line, status 0.
    const CdsResult none = RunCds({"search", "нет такого", dir.file("Func.cds")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

TEST(CdsSearch, RefusesBadArgumentsAndFiles) {
    ScratchFolder dir;
    Build(dir, kFunctionLines, "Func.cds");
    // Status 2 stands for a command line that cannot be used, status 1 for a file that cannot be.
    // The expected text is only a part of the message.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {{"search", "--scope", "body", "x", dir.file("Func.cds")}, 2, "unknown scope body"},
        {{"search", "x"}, 2, "missing arguments"},
        {{"search", "中", dir.file("Func.cds")}, 2, "U+4E2D"},
        {{"search", "x", dir.file("none.cds")}, 1, "Cannot open file"},
    };
    for (const Case& c : cases) {
        const CdsResult r = RunCds(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A file of another set is no functions file.
    WriteBytes(dir.file("top.jsonl"), "{\"CODE\":1,\"NAMEMAX\":\"x\"}\n");
    ASSERT_EQ(RunCds({"from-jsonl", "--set", "topics", dir.file("top.jsonl"), dir.file("Top.cds")})
                  .status,
              0);
    const CdsResult topics = RunCds({"search", "x", dir.file("Top.cds")});
    // The arguments are well formed here and the content of the file is wrong, hence 1 and not 2.
    EXPECT_EQ(topics.status, 1);
    EXPECT_NE(topics.err.find("not a functions file"), std::string::npos) << topics.err;
}

TEST(CdsSearch, PrintsNothingFromADamagedFile) {
    ScratchFolder dir;
    Build(dir, kFunctionLines, "Func.cds");
    const std::string good = ReadBytes(dir.file("Func.cds"));
    // The search finds "Семёнов" in any of these copies; a letter of another function's
    // name ("Общего", CP1251) is what is damaged.
    const std::size_t other = good.find("\xCE\xE1\xF9\xE5\xE3\xEE");
    // Must hold before other + 1 is used below, since npos + 1 would wrap round to 0.
    ASSERT_NE(other, std::string::npos);
    // One changed byte at a given position; the file keeps its length, so none of these cases
    // looks truncated.
    struct Case {
        const char* what;
        std::size_t at;  // the byte changed
        char value;
    };
    const Case cases[] = {
        {"a letter of another function", other + 1, 'x'},
        {"a reserved header byte", 40, 1},
        {"the kind of the first field", 64, 9},
        {"the stored checksum", good.size() - 1, static_cast<char>(good.back() ^ 1)},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes again, so the damage of one case does not add to the next.
        std::string bad = good;
        bad[c.at] = c.value;
        WriteBytes(dir.file("bad.cds"), bad);
        const CdsResult r = RunCds({"search", "семенов", dir.file("bad.cds")});
        EXPECT_EQ(r.status, 1) << c.what;
        // The four cases give the same message, even the one that spoils a field's kind, so the
        // checksum has to be reported ahead of any complaint about the content.
        EXPECT_EQ(r.err, "cds search: " + dir.file("bad.cds") + ": Packet checksum mismatch\n")
            << c.what;
        // The wanted author is intact in these copies, so a search that printed hits before
        // checking the whole file would fail here.
        EXPECT_EQ(r.out, "") << c.what;
    }
    // A file cut short gets a message of its own and not the checksum one.
    WriteBytes(dir.file("cut.cds"), good.substr(0, 100));
    const CdsResult cut = RunCds({"search", "x", dir.file("cut.cds")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "cds search: " + dir.file("cut.cds") + ": Packet is truncated\n");
    EXPECT_EQ(cut.out, "");
    WriteBytes(dir.file("empty.cds"), "");
    const CdsResult empty = RunCds({"search", "x", dir.file("empty.cds")});
    EXPECT_EQ(empty.status, 1);
    // An empty file is told apart from a truncated one.
    EXPECT_EQ(empty.err,
              "cds search: " + dir.file("empty.cds") + ": holds no packet (0-byte file)\n");
}

TEST(CdsSearch, KeepsEveryHitOfALargeFileInOrder) {
    // Enough functions and hits that the scan and the output are split over threads.
    std::vector<Json> functions;
    constexpr int kCount = 9000;
    for (int i = 0; i < kCount; ++i) {
        // 7919 and 9000 share no factor, so the remainders are a permutation of 0 to 8999 and the
        // names are unique. i = 1 gives F107919 and i = 2 gives F106838, so the order of names is
        // not the order in the file. With six digits throughout, text order equals number order.
        const std::string name = "Function F" + std::to_string(100000 + (i * 7919) % kCount) + "()";
        Json f = Function(i + 1, 1, 10, name.c_str());
        if (i % 3 == 0)
            f["FUNCTEXT"] = "Return Query" + std::to_string(i) + ";";
        functions.push_back(f);
    }
    ScratchFolder dir;
    Build(dir, JsonLines(functions), "Func.cds");
    // The odd casing shows that letter case is ignored. The word stands only in the texts, not in
    // the names.
    const CdsResult r = RunCds({"search", "qUERY", dir.file("Func.cds")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount / 3));
    // Best first within one rank: by routine name; each line holds its own function's text.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // CODE was set to i + 1, so this recovers the index that the text was made from.
        const int i = lines[k]["CODE"].get<int>() - 1;
        EXPECT_EQ(i % 3, 0);
        // Catches a line joined with another function's text when the work is split.
        EXPECT_EQ(lines[k]["line"], "Return Query" + std::to_string(i) + ";");
        if (k > 0) {
            // Strictly less, because the names are unique; a hit printed twice would fail as well.
            EXPECT_LT(lines[k - 1]["FUNCNAME"].get<std::string>(),
                      lines[k]["FUNCNAME"].get<std::string>());
        }
    }
}

TEST(CdsDiff, PrintsTheNewThenTheChangedThenTheRemoved) {
    ScratchFolder dir;
    Build(dir, kFunctionLines, "old.cds");
    // 1 as it was (with an IDTHIS now), 2 with another text, 3 gone, 4 moved to another group,
    // 5 new.
    std::vector<Json> fresh = {Function(5, 2, 20, "Функция Новая()"),
                               With(Functions()[0], "IDTHIS", "0000000000000001"),
                               With(Functions()[1], "FUNCTEXT", "А = 2;"), Functions()[3]};
    // Changes the copy of function 4 only; its group was 20 in the old file.
    fresh[3]["CODEOBJ"] = 21;
    Build(dir, JsonLines(fresh), "new.cds");
    const CdsResult r = RunCds({"diff", dir.file("old.cds"), dir.file("new.cds")});
    // Status 0 although the files differ: differences are a normal result here, not a failure.
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // Function 1 gives no line, so a newly added IDTHIS does not count as a change.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"j({"change":"new","CODE":5,
        "FUNCNAME":"Функция Новая()","CODETOP":2,"CODEOBJ":20
    })j"));
    EXPECT_EQ(lines[1]["change"], "changed");
    EXPECT_EQ(lines[1]["CODE"], 2);
    EXPECT_EQ(lines[2]["change"], "changed");
    EXPECT_EQ(lines[2]["CODE"], 4);
    // A changed function is printed with the group it has in the new file, 21 and not 20.
    EXPECT_EQ(lines[2]["CODEOBJ"], 21);
    // A removed function exists only in the old file, so its name and codes come from there.
    EXPECT_EQ(lines[3], nlohmann::json::parse(R"j({"change":"removed","CODE":3,
        "FUNCNAME":"Функция Запрос()","CODETOP":2,"CODEOBJ":20
    })j"));

    // A file against itself: nothing.
    const CdsResult same = RunCds({"diff", dir.file("new.cds"), dir.file("new.cds")});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");

    const CdsResult missing = RunCds({"diff", dir.file("old.cds"), dir.file("none.cds")});
    // As with the search, an unreadable file gives 1 and a missing argument, below, gives 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(RunCds({"diff", dir.file("old.cds")}).status, 2);
}

}  // namespace
