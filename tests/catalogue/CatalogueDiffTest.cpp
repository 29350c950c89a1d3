// The comparison of two catalogues' functions by CODE: new, changed (any field but IDTHIS)
// and removed, whatever the order of the fields.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/CatalogueDiff.h"
#include "tests/support/CatalogueFixture.h"

namespace kodrun::test {
namespace {

// Builds two small catalogues as packets and checks how CompareFunctions sorts their functions
// into added, changed and removed. The earlier catalogue goes in as a FunctionsSnapshot, the later
// one as the packet itself. Two lambdas take the same arguments and lay them out in the field
// order of their own packet, so that only the values can make a difference. The result lists are
// reduced to their codes, which checks content and order at once.
std::vector<double> Codes(const std::vector<FunctionSummary>& list) {
    std::vector<double> codes;
    for (const FunctionSummary& f : list)
        codes.push_back(f.code);
    return codes;
}

TEST(CatalogueDiff, TellsNewChangedAndRemovedFunctions) {
    // A Row carries no field names: its values go by position in this list, so a change here needs
    // the same change in the lambda that fills the rows.
    const std::vector<FieldDef> before = {
        {"NUMPP", FieldKind::Float, 0},    {"CODE", FieldKind::Float, 0},
        {"CODEOBJ", FieldKind::Float, 0},  {"CODETOP", FieldKind::Float, 0},
        {"IDTHIS", FieldKind::String, 20}, {"FUNCNAME", FieldKind::String, 96},
        {"FUNCDATE", FieldKind::Date, 0},  {"FUNCTEXT", FieldKind::Memo, 0}};
    // The same fields in another order, and without IDTHIS.
    const std::vector<FieldDef> after = {
        {"FUNCTEXT", FieldKind::Memo, 0},    {"FUNCDATE", FieldKind::Date, 0},
        {"FUNCNAME", FieldKind::String, 96}, {"CODETOP", FieldKind::Float, 0},
        {"CODEOBJ", FieldKind::Float, 0},    {"CODE", FieldKind::Float, 0},
        {"NUMPP", FieldKind::Float, 0}};
    // IDTHIS is derived from the code and exists on this side only. Codes 1 and 8 are otherwise
    // equal and must land in no list, which shows that the field is ignored.
    auto old = [](double numpp, double code, double obj, double top, const char* name, Value date,
                  const char* text) {
        return Row{numpp,    code, obj,     top, std::string("ID") + std::to_string(int(code)),
                   Cp(name), date, Cp(text)};
    };
    auto fresh = [](double numpp, double code, double obj, double top, const char* name, Value date,
                    const char* text) {
        return Row{Cp(text), date, Cp(name), top, obj, code, numpp};
    };
    const Packet a =
        BuildPacket(before, {old(1, 1, 10, 1, "Функция Один()", DateDays(100), "Возврат 1;"),
                             old(2, 2, 10, 1, "Функция Два()", DateDays(100), "Возврат 2;"),
                             old(3, 3, 10, 1, "Функция Три()", DateDays(100), "Возврат 3;"),
                             old(4, 4, 10, 1, "Функция Четыре()", DateDays(100), "Возврат 4;"),
                             old(5, 5, 10, 1, "Функция Пять()", DateDays(100), "Возврат 5;"),
                             old(6, 6, 10, 1, "Функция Шесть()", DateDays(100), ""),
                             old(7, 7, 10, 1, "Функция Семь()", std::monostate{}, "Возврат 7;"),
                             old(8, 8, 10, 1, "Функция Восемь()", DateDays(100), "Возврат 8;")});
    // Code 6 keeps its code while NUMPP goes from 6 to 9, so it is one changed function, not one
    // removed and one added. Code 7 goes from no value to DateDays(0), and the two count as
    // different.
    const Packet b = BuildPacket(
        after, {fresh(1, 1, 10, 1, "Функция Один()", DateDays(100), "Возврат 1;"),     // same
                fresh(2, 2, 10, 1, "Функция Два()", DateDays(100), "Возврат 22;"),     // text
                fresh(4, 4, 10, 1, "Функция Четыре(П)", DateDays(100), "Возврат 4;"),  // name
                fresh(5, 5, 11, 1, "Функция Пять()", DateDays(100), "Возврат 5;"),     // group
                fresh(9, 6, 10, 1, "Функция Шесть()", DateDays(100), ""),              // NUMPP
                fresh(7, 7, 10, 1, "Функция Семь()", DateDays(0), "Возврат 7;"),       // empty date
                fresh(8, 8, 10, 1, "Функция Восемь()", DateDays(100), "Возврат 8;"),   // same
                fresh(10, 10, 12, 2, "Функция Десять()", DateDays(100), "")});         // new
    const CatalogueChanges changes = CompareFunctions(FunctionsSnapshot(a), b);
    EXPECT_EQ(Codes(changes.added), (std::vector<double>{10}));
    EXPECT_EQ(Codes(changes.changed), (std::vector<double>{2, 4, 5, 6, 7}));
    EXPECT_EQ(Codes(changes.removed), (std::vector<double>{3}));
    // What each list keeps of a function: the fresh one's for new and changed, the old one's
    // for removed.
    ASSERT_EQ(changes.added.size(), 1u);
    EXPECT_EQ(changes.added[0].funcName, Cp("Функция Десять()"));
    // CODEOBJ is the fifth field in this packet and the third in the other, so the right value
    // here shows that it is not read from the old position.
    EXPECT_EQ(changes.added[0].codeObj, 12);
    EXPECT_EQ(changes.added[0].codeTop, 2);
    // Index 1 is code 4, the second in the list above; the parameter П exists only in the later
    // catalogue.
    EXPECT_EQ(changes.changed[1].funcName, Cp("Функция Четыре(П)"));
    EXPECT_EQ(changes.removed[0].funcName, Cp("Функция Три()"));

    // Compared with itself, nothing changed.
    EXPECT_TRUE(CompareFunctions(FunctionsSnapshot(a), a).empty());
    // Here neither side has IDTHIS, so the comparison must work without the field altogether.
    EXPECT_TRUE(CompareFunctions(FunctionsSnapshot(b), b).empty());
    // Against no catalogue, every function is new.
    EXPECT_EQ(CompareFunctions(FunctionsSnapshot(), b).added.size(), 8u);
}

}  // namespace
}  // namespace kodrun::test
