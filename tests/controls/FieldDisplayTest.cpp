/*
 * Checks how field values become the texts and column widths a user sees, given a QLocale for the
 * regional formats. Numbers and dates are formatted under two process locales in turn, because the
 * result must follow the QLocale passed in and not the C library's setting. Further tests cover
 * strings, missing values, rows past the end, a closed set and the default widths of the field
 * kinds.
 */
#include "controls/FieldDisplay.h"

#include <gtest/gtest.h>

#include <QDate>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The C library's locale of the process for the life of the object (the application object
// has already switched it to the environment's): the shown texts must not depend on it.
class ProcessLocale {
  public:
    // Called with a null name, setlocale() only reports the current locale. The returned text may
    // be overwritten by a later call, so it is copied into previous_ before the body switches the
    // locale.
    explicit ProcessLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        // A null result means that the locale is not installed and nothing was changed, so callers
        // must check set() before they trust a comparison.
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    // The locale belongs to the whole process, so it is put back even when an ASSERT leaves the
    // test early; otherwise later tests would run under it.
    ~ProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool set() const { return set_; }

  private:
    std::string previous_;
    bool set_ = false;
};

// The process locales every shown text is checked in: a Russian desktop's and the C one.
const char* const kProcessLocales[] = {"ru_RU.UTF-8", "C"};

TEST(FormatFloatForDisplay, GeneralFormatWithFifteenDigits) {
    struct Case {
        double value;
        const char* russian;
        const char* english;
    };
    // The fixed form holds up to 15 digits before the separator: 123456789012345 stays as it is,
    // while 999999999999999.9 rounds to a 16-digit number and turns into 1E15. Small values stay
    // fixed down to 0.00001, and 0.0000015 becomes 1.5E-6. The exponent has no plus sign and no
    // leading zeros, and negative zero loses its sign.
    const Case cases[] = {
        {12, "12", "12"},
        {2.5, "2,5", "2.5"},
        {-0.125, "-0,125", "-0.125"},
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {12345.678, "12345,678", "12345.678"},  // no group separators
        {0.1 + 0.2, "0,3", "0.3"},              // rounded to 15 significant digits
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
        {123456789012345, "123456789012345", "123456789012345"},
        {999999999999999.9, "1E15", "1E15"},  // rounds up into the exponent form
        {1.5e20, "1,5E20", "1.5E20"},
        {0.00001, "0,00001", "0.00001"},
        {0.0000015, "1,5E-6", "1.5E-6"},
        {-2e-7, "-2E-7", "-2E-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
    };
    for (const char* processLocale : kProcessLocales) {
        const ProcessLocale in(processLocale);
        ASSERT_TRUE(in.set()) << processLocale << " is not generated on this machine";
        for (const Case& c : cases) {
            EXPECT_EQ(FormatFloatForDisplay(c.value, kRussian).toStdString(), c.russian)
                << c.value << " in " << processLocale;
            EXPECT_EQ(FormatFloatForDisplay(c.value, kEnglish).toStdString(), c.english)
                << c.value << " in " << processLocale;
        }
    }
}

TEST(FieldDisplayText, DependsOnTheRegionalFormatsAloneNotOnTheProcessLocale) {
    // Each record shows one number and one date, under Russian and under C regional formats.
    struct Case {
        double number;
        QDate date;
        const char* russianNumber;
        const char* cNumber;
        const char* russianDate;
        const char* cDate;
    };
    // The dates reach both sides of 1970-01-01 and include a leap day and the last day of year
    // 9999. In the last row, a 16-digit number is rounded to 15 digits, so 1234567890123456 ends
    // in 346 before the exponent.
    const Case cases[] = {
        {1, QDate(2003, 1, 7), "1", "1", "07.01.2003", "7 Jan 2003"},
        {10, QDate(2000, 12, 28), "10", "10", "28.12.2000", "28 Dec 2000"},
        {11, QDate(1970, 1, 1), "11", "11", "01.01.1970", "1 Jan 1970"},
        {3.5, QDate(1969, 12, 31), "3,5", "3.5", "31.12.1969", "31 Dec 1969"},
        {-1234.0625, QDate(2026, 7, 14), "-1234,0625", "-1234.0625", "14.07.2026", "14 Jul 2026"},
        {123456789012345, QDate(1899, 12, 30), "123456789012345", "123456789012345", "30.12.1899",
         "30 Dec 1899"},
        {98765.4321012345, QDate(9999, 12, 31), "98765,4321012345", "98765.4321012345",
         "31.12.9999", "31 Dec 9999"},
        {1234567890123456, QDate(2004, 2, 29), "1,23456789012346E15", "1.23456789012346E15",
         "29.02.2004", "29 Feb 2004"},
    };
    std::vector<test::TestRecord> records;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The number goes in CODE; NUM keeps the table's order (the set is sorted on it).
        records.push_back({static_cast<double>(i), cases[i].number, "", 0, true, ""});
        // Dates before 1970-01-01 give negative day numbers: 1969-12-31 is -1 and 1899-12-30 is
        // -25569.
        records.back().day = static_cast<int>(QDate(1970, 1, 1).daysTo(cases[i].date));
    }
    test::TestDataSet data(records);
    const ClientDataSet& set = data.set();
    for (const char* processLocale : kProcessLocales) {
        const ProcessLocale in(processLocale);
        ASSERT_TRUE(in.set()) << processLocale << " is not generated on this machine";
        for (std::size_t row = 0; row < std::size(cases); ++row) {
            const Case& c = cases[row];
            // The row is passed in, so any record can be read without moving the set's current
            // one.
            EXPECT_EQ(FieldDisplayText(set, row, test::kCode, kRussian).toStdString(),
                      c.russianNumber)
                << row << " in " << processLocale;
            EXPECT_EQ(FieldDisplayText(set, row, test::kCode, QLocale::c()).toStdString(),
                      c.cNumber)
                << row << " in " << processLocale;
            EXPECT_EQ(FieldDisplayText(set, row, test::kDay, kRussian).toStdString(), c.russianDate)
                << row << " in " << processLocale;
            EXPECT_EQ(FieldDisplayText(set, row, test::kDay, QLocale::c()).toStdString(), c.cDate)
                << row << " in " << processLocale;
        }
    }
}

TEST(FieldDisplayText, ShowsEachKindAndEmptyValues) {
    // 2003-01-07 is day 12059 from 1970-01-01.
    test::TestDataSet data({{2.5, 1, "\xCF\xF0\xE8\xEC\xE5\xF0 &<b>", 12059, true, "a\r\nb"},
                            {7, 2, "", 0, false, ""}});
    const ClientDataSet& set = data.set();
    ASSERT_EQ(set.recordCount(), 2u);
    EXPECT_EQ(FieldDisplayText(set, 0, test::kNum, kRussian), QStringLiteral("2,5"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kNum, kEnglish), QStringLiteral("2.5"));
    // The name is stored with one byte for each letter and comes back as Unicode, here written as
    // two UTF-8 bytes for each. The "&<b>" after it is not escaped; this text is plain, not
    // markup.
    EXPECT_EQ(FieldDisplayText(set, 0, test::kName, kRussian),
              QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80 &<b>"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kDay, kRussian), QStringLiteral("07.01.2003"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kDay, kEnglish), QStringLiteral("1/7/03"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kNote, kRussian), QStringLiteral("a\r\nb"));
    // The second record's day number is 0 but marked as absent, so it must show nothing and not
    // 01.01.1970. QString compares null and empty as equal, so either result passes.
    for (std::size_t field : {test::kName, test::kDay, test::kNote}) {
        EXPECT_EQ(FieldDisplayText(set, 1, field, kRussian), QString()) << field;
    }
    // The set has two records, rows 0 and 1, so row 2 is the first one past the end.
    EXPECT_EQ(FieldDisplayText(set, 2, test::kNum, kRussian), QString());  // past the end
}

TEST(FieldDisplayText, ClosedSetShowsNothing) {
    test::TestDataSet data(test::TestDataSet::Numbered(3));
    data.set().close();
    EXPECT_EQ(FieldDisplayText(data.set(), 0, test::kNum, kRussian), QString());
    EXPECT_EQ(CurrentFieldDisplayText(data.set(), test::kNum, kRussian), QString());
}

TEST(FieldDisplayWidth, OwnWidthElseTheKindsDefault) {
    // The field's own width of 4 wins over the 10 that a number gets when its width is 0, as the
    // third check shows.
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Float, 0, "", 4, true}, kRussian), 4);
    // With no width of its own, a string field is as wide as its size, here 12.
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::String, 12, "", 0, true}, kRussian), 12);
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Float, 0, "", 0, true}, kRussian), 10);
    // A date is as wide as the locale's short date text: 28.12.2000 and 12/28/00.
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Date, 0, "", 0, true}, kRussian), 10);
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Date, 0, "", 0, true}, kEnglish), 8);
}

}  // namespace
}  // namespace kodrun
