// The function search on a small fixture: letter case and ё, abbreviations of identifiers,
// the fields searched, the current topic, the order of the hits; the index and the search
// straight over a packet agree; a cancelled search stops.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "catalogue/FunctionSearch.h"
#include "tests/support/CatalogueFixture.h"
#include "tools/CatalogueGenerator.h"

namespace kodrun::test {
namespace {

// Checks the function search on a fixture of eight rows and on generated catalogues. The helper
// Search runs each query twice, through a prebuilt index and straight over the packet, requires
// equal results and hands them to the table test, which compares code, rank, field, offset and
// order. Other tests cover finding the routine name, cancelling, building the index in steps and
// cutting out the line around a match. Text is written in UTF-8 and goes through Cp before it
// reaches the search, so offsets count CP1251 bytes, one per letter.
const std::vector<FieldDef>& Fields() {
    static const std::vector<FieldDef> fields = {
        {"CODE", FieldKind::Float, 0},         {"CODEOBJ", FieldKind::Float, 0},
        {"CODETOP", FieldKind::Float, 0},      {"FUNCNAME", FieldKind::String, 96},
        {"FUNCAUTHOR", FieldKind::String, 32}, {"FUNCTEXT", FieldKind::Memo, 0},
        {"FUNCINFO", FieldKind::Memo, 0}};
    return fields;
}

// The values must follow the order of Fields(). CODEOBJ is filled with ten times the code, so the
// two cannot be mistaken for each other.
Row Function(double code, double top, const char* name, const char* author, const char* text,
             const char* info) {
    return Row{code, code * 10, top, Cp(name), Cp(author), Cp(text), Cp(info)};
}

// Built once and shared by the tests. The expected offsets are positions in these strings:
// "Процедура " takes 10 characters, so the name of function 5 starts at 10, and "Функция " puts
// others at 8. Any edit to a name, text or description can move them.
const Packet& Fixture() {
    static const Packet packet = BuildPacket(
        Fields(), {Function(1, 1, "Функция ОбщегоНазначения() Экспорт", "Иванов", "Возврат Истина;",
                            "Общие процедуры"),
                   Function(2, 1, "Функция ЗначенияРеквизитовОбъекта(Ссылка, Реквизиты) Экспорт",
                            "Петров", "Запрос = Новый Запрос;\r\n\tЗапрос.Текст = \"ВЫБРАТЬ\";",
                            "Значения реквизитов из базы"),
                   Function(3, 2, "Процедура ЗаполнитьЁмкость(Объект)", "Семёнов",
                            "// Тара\r\nОбъект.Емкость = 0;", ""),
                   Function(4, 2, "Function GetQuery() Export", "Smith",
                            "Query = New Query;\r\nReturn Query;", "Builds the query"),
                   Function(5, 3, "Процедура Запрос()", "", "", ""),
                   Function(6, 3, "Функция ЗапросКБазе()", "", "", ""),
                   Function(7, 3, "Функция ВыполнитьЗапрос()", "", "", ""),
                   Function(8, 3, "Функция HTTPСоединение(Адрес)", "", "", "")});
    return packet;
}

// A hit in a form that does not depend on which search produced it: the function is named by its
// CODE instead of an index. The defaulted comparison is what lets whole vectors be checked with
// EXPECT_EQ.
struct Found {
    double code;
    SearchRank rank;
    SearchField field;
    std::size_t offset;
    bool operator==(const Found&) const = default;
};

// googletest finds this by argument lookup and uses it in failure messages; without it a mismatch
// would show up as raw bytes.
void PrintTo(const Found& f, std::ostream* out) {
    *out << "{" << f.code << ", rank " << int(f.rank) << ", field " << SearchFieldName(f.field)
         << ", offset " << f.offset << "}";
}

// A topic of 0 means no topic filter, so a search limited to topic 0 cannot be asked for through
// this helper. The index is static and built on the first call only, which works because the
// fixture never changes.
std::vector<Found> Search(const std::string& utf8, SearchScope scope = kScopeAll,
                          double topic = 0) {
    static const auto index = FunctionSearchIndex::build(Fixture());
    SearchQuery query{Cp(utf8), scope, topic != 0, topic};
    std::vector<Found> found;
    for (const SearchHit& h : FunctionSearch::run(*index, query))
        found.push_back(Found{index->function(h.function).code, h.rank, h.field, h.offset});
    // The search without an index gives the very same.
    std::vector<Found> direct;
    // On this path h.function is a row of the packet, not an index entry, so the code is read from
    // column 0. CODE therefore has to stay first in Fields().
    for (const SearchHit& h : FunctionSearch::runOnPacket(Fixture(), query))
        direct.push_back(Found{Fixture().floatValue(h.function, 0), h.rank, h.field, h.offset});
    EXPECT_EQ(found, direct) << utf8;
    return found;
}

using R = SearchRank;
using F = SearchField;

TEST(FunctionSearch, FindsAndOrdersAsTheTableSays) {
    // A topic of 0 searches all topics. The order of expected matters, since the vectors are
    // compared element by element.
    struct Case {
        const char* query;
        SearchScope scope;
        double topic;
        std::vector<Found> expected;
    };
    // A function gives at most one hit, with its best rank: "query" also occurs in the description
    // and text of function 4, but only the name is reported until the scope leaves it out. Where
    // several ranks fit, the cases fix which one wins: "HTTPСоед" is a prefix and not an
    // abbreviation, while "TTPСоед", though a plain substring of the name, counts as an
    // abbreviation. It starts at 9, so each capital of HTTP opens a part of its own.
    const Case cases[] = {
        // Exact name, name prefix, name substring, then the text; any letter case.
        {"запрос",
         kScopeAll,
         0,
         {{5, R::ExactName, F::Name, 10},
          {6, R::NamePrefix, F::Name, 8},
          {7, R::NameSubstring, F::Name, 17},
          {2, R::Text, F::Text, 0}}},
        {"ЗАПРОС",
         kScopeName,
         0,
         {{5, R::ExactName, F::Name, 10},
          {6, R::NamePrefix, F::Name, 8},
          {7, R::NameSubstring, F::Name, 17}}},
        // Only the current topic.
        {"запрос", kScopeAll, 1, {{2, R::Text, F::Text, 0}}},
        // Latin letters, and the description before the text.
        {"GETQUERY", kScopeAll, 0, {{4, R::ExactName, F::Name, 9}}},
        {"query", kScopeAll, 0, {{4, R::NameSubstring, F::Name, 12}}},
        {"query", kScopeInfo | kScopeText, 0, {{4, R::Description, F::Info, 11}}},
        {"new query", kScopeAll, 0, {{4, R::Text, F::Text, 8}}},
        // ё and е are one letter, both ways, in every field.
        {"емкость", kScopeAll, 0, {{3, R::NameSubstring, F::Name, 19}}},
        {"ЁМКОСТЬ", kScopeText, 0, {{3, R::Text, F::Text, 16}}},
        {"семенов", kScopeAll, 0, {{3, R::Author, F::Author, 0}}},
        {"Семёнов", kScopeName | kScopeInfo | kScopeText, 0, {}},
        // Abbreviations: successive capitalised parts of one identifier, from any part on.
        {"ОбщНазн", kScopeAll, 0, {{1, R::Abbreviation, F::Name, 8}}},
        {"ЗначРекО", kScopeAll, 0, {{2, R::Abbreviation, F::Name, 8}}},
        {"РекОбъ", kScopeAll, 0, {{2, R::Abbreviation, F::Name, 16}}},
        {"HTTPСоед", kScopeAll, 0, {{8, R::NamePrefix, F::Name, 8}}},
        {"TTPСоед", kScopeAll, 0, {{8, R::Abbreviation, F::Name, 9}}},
        {"НазнОбщ", kScopeAll, 0, {}},  // parts out of order
        {"ЗначОбъ", kScopeAll, 0, {}},  // a part skipped
        {"ОбщНазн", kScopeText | kScopeInfo, 0, {}},
        // The fields a scope leaves out are not searched.
        {"иванов", kScopeName, 0, {}},
        {"иванов", kScopeAuthor, 0, {{1, R::Author, F::Author, 0}}},
        {"истина", kScopeInfo, 0, {}},
        {"истина", kScopeText, 0, {{1, R::Text, F::Text, 8}}},
        // Nothing to look for, and text that is nowhere.
        {"", kScopeAll, 0, {}},
        {"нигде нет", kScopeAll, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.query, c.scope, c.topic), c.expected) << c.query;
}

TEST(FunctionSearch, RoutineNameIsTheWordAfterTheKeyword) {
    struct Case {
        const char* funcName;
        const char* name;
    };
    // The keyword may be in any letter case, may follow Асинх and may have several spaces after
    // it, and a space before the bracket is not part of the name. It has to be a separate word, so
    // ФункцияБезПробела stays whole. Text with neither keyword nor bracket is taken as the name in
    // full.
    const Case cases[] = {
        {"Функция ОбщегоНазначения() Экспорт", "ОбщегоНазначения"},
        {"процедура  Заполнить ( Объект )", "Заполнить"},
        {"Асинх Функция Загрузить()", "Загрузить"},
        {"Function GetQuery() Export", "GetQuery"},
        {"ФункцияБезПробела()", "ФункцияБезПробела"},
        {"Просто текст", "Просто текст"},
    };
    for (const Case& c : cases) {
        const std::string name = Cp(c.funcName);
        const TextSpan span = RoutineNameSpan(name);
        EXPECT_EQ(name.substr(span.offset, span.length), Cp(c.name)) << c.funcName;
    }
}

// Repeats the comparison of the two paths on many more functions, with queries that range from a
// single letter to an abbreviation.
TEST(FunctionSearch, IndexAndPacketSearchAgreeOnAGeneratedCatalogue) {
    const GeneratedCatalogue catalogue = CatalogueGenerator(3000, 7).generate();
    const auto index = FunctionSearchIndex::build(catalogue.functions);
    for (const char* q : {"Получить", "запрос", "QUERY", "ПолЗнач", "Return", "е", "Экспорт", "Ё",
                          "\xD0\xBD\xD0\xB5 \xD0\xB1"}) {
        SearchQuery query{Cp(q), kScopeAll, false, 0};
        const auto a = FunctionSearch::run(*index, query);
        const auto b = FunctionSearch::runOnPacket(catalogue.functions, query);
        // Has to stop the test on a mismatch, because the loop below reads both lists with one
        // index.
        ASSERT_EQ(a.size(), b.size()) << q;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The index numbers its own entries, so the entry's record is what matches the row
            // number from the packet search.
            EXPECT_EQ(index->function(a[i].function).record, b[i].function) << q << " #" << i;
            EXPECT_EQ(a[i].rank, b[i].rank) << q << " #" << i;
            EXPECT_EQ(a[i].field, b[i].field) << q << " #" << i;
            EXPECT_EQ(a[i].offset, b[i].offset) << q << " #" << i;
        }
        // Each hit really holds the query where it says.
        const std::string needle = SearchFolded(query.text);
        for (const SearchHit& h : a) {
            // An abbreviation need not occur as one piece: "ОбщНазн" finds ОбщегоНазначения, where
            // the query's letters are not side by side. Such hits cannot be checked by cutting out
            // a substring.
            if (h.rank == SearchRank::Abbreviation)
                continue;
            // The needle is folded as well, so letter case and ё cannot cause a false mismatch.
            EXPECT_EQ(index->folded(h.function, h.field).substr(h.offset, needle.size()), needle)
                << q;
        }
    }
}

TEST(FunctionSearch, CancelledSearchStopsWithNoHits) {
    const auto index = FunctionSearchIndex::build(Fixture());
    std::atomic<bool> cancel{true};
    // Starts with one entry, so that the empty list after the cancelled run shows that old hits
    // are cleared, not merely that none were added.
    std::vector<SearchHit> hits{SearchHit{}};
    EXPECT_FALSE(FunctionSearch::run(*index, SearchQuery{Cp("запрос")}, hits, &cancel));
    EXPECT_TRUE(hits.empty());
    cancel = false;
    EXPECT_TRUE(FunctionSearch::run(*index, SearchQuery{Cp("запрос")}, hits, &cancel));
    // The same four functions as in the first row of the table above. The query sets only its
    // text, so the defaults cover all fields and topics.
    EXPECT_EQ(hits.size(), 4u);
}

TEST(FunctionSearch, IndexBuiltInStepsIsTheWholeIndex) {
    const GeneratedCatalogue catalogue = CatalogueGenerator(500, 3).generate();
    FunctionSearchIndex::Builder builder(catalogue.functions);
    int steps = 0;
    // step returns true once the work is complete, and finish is called only after that. The last
    // call is not counted.
    while (!builder.step(4096))
        ++steps;
    // Guards the test itself: if one step did all the work, the comparison below would say nothing
    // about stopping and going on.
    EXPECT_GT(steps, 10);
    const auto stepped = builder.finish();
    const auto whole = FunctionSearchIndex::build(catalogue.functions);
    ASSERT_EQ(stepped->size(), whole->size());
    for (std::size_t i = 0; i < whole->size(); ++i) {
        // Compares the folded text of each field, so a piece lost or doubled at a step boundary
        // would show.
        for (std::size_t f = 0; f < kSearchFieldCount; ++f)
            ASSERT_EQ(stepped->folded(i, SearchField(f)), whole->folded(i, SearchField(f)));
    }
}

TEST(FunctionSearch, LineAroundAMatch) {
    const std::string text = "first\r\nsecond line\nthird";
    // Offset 10 is inside the second line, which runs from 7 up to the line feed at 18. The first
    // line ends in CR LF and the second in a bare LF, and neither break may be part of the result.
    const TextSpan line = LineAround(text, 10);
    EXPECT_EQ(text.substr(line.offset, line.length), "second line");
    // An offset equal to the size, one past the last character, is allowed and gives the last
    // line, which has no break after it.
    const TextSpan last = LineAround(text, text.size());
    EXPECT_EQ(text.substr(last.offset, last.length), "third");
}

}  // namespace
}  // namespace kodrun::test
