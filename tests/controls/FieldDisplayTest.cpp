#include "controls/FieldDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(FormatFloatForDisplay, GeneralFormatWithFifteenDigits) {
    struct Case {
        double value;
        const char* russian;
        const char* english;
    };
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
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloatForDisplay(c.value, kRussian).toStdString(), c.russian) << c.value;
        EXPECT_EQ(FormatFloatForDisplay(c.value, kEnglish).toStdString(), c.english) << c.value;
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
    EXPECT_EQ(FieldDisplayText(set, 0, test::kName, kRussian),
              QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80 &<b>"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kDay, kRussian), QStringLiteral("07.01.2003"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kDay, kEnglish), QStringLiteral("1/7/03"));
    EXPECT_EQ(FieldDisplayText(set, 0, test::kNote, kRussian), QStringLiteral("a\r\nb"));
    for (std::size_t field : {test::kName, test::kDay, test::kNote}) {
        EXPECT_EQ(FieldDisplayText(set, 1, field, kRussian), QString()) << field;
    }
    EXPECT_EQ(FieldDisplayText(set, 2, test::kNum, kRussian), QString());  // past the end
}

TEST(FieldDisplayText, ClosedSetShowsNothing) {
    test::TestDataSet data(test::TestDataSet::Numbered(3));
    data.set().close();
    EXPECT_EQ(FieldDisplayText(data.set(), 0, test::kNum, kRussian), QString());
    EXPECT_EQ(CurrentFieldDisplayText(data.set(), test::kNum, kRussian), QString());
}

TEST(FieldDisplayWidth, OwnWidthElseTheKindsDefault) {
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Float, 0, "", 4, true}, kRussian), 4);
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::String, 12, "", 0, true}, kRussian), 12);
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Float, 0, "", 0, true}, kRussian), 10);
    // A date is as wide as the locale's short date text: 28.12.2000 and 12/28/00.
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Date, 0, "", 0, true}, kRussian), 10);
    EXPECT_EQ(FieldDisplayWidth(FieldSpec{"A", FieldKind::Date, 0, "", 0, true}, kEnglish), 8);
}

}  // namespace
}  // namespace kodrun
