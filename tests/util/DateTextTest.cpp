// The one date codec: its two forms agree on four-digit years and differ only beyond them.
#include "util/DateText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "util/CivilDate.h"

namespace {

using kodrun::DateTextForm;

// The result is narrowed to 32 bits, so it holds only for dates within that day count.
constexpr std::int32_t Days(std::int64_t y, unsigned m, unsigned d) {
    return static_cast<std::int32_t>(kodrun::DaysFromCivil(y, m, d));
}

// Each row is written and read back in both forms. The two texts differ only from year 10000 on,
// where JSON Lines puts a plus sign in front; negative years have the same minus sign and at least
// four digits in both.
TEST(DateText, BothFormsWriteAndReadEachDate) {
    struct Case {
        std::int32_t days;
        const char* packet;
        const char* jsonLines;
    };
    const Case cases[] = {
        {0, "1970-01-01", "1970-01-01"},
        {-1, "1969-12-31", "1969-12-31"},
        {Days(2024, 2, 29), "2024-02-29", "2024-02-29"},
        {Days(1, 1, 1), "0001-01-01", "0001-01-01"},
        {Days(0, 3, 1), "0000-03-01", "0000-03-01"},
        {Days(-44, 3, 15), "-0044-03-15", "-0044-03-15"},
        {Days(9999, 12, 31), "9999-12-31", "9999-12-31"},
        {Days(10000, 1, 1), "10000-01-01", "+10000-01-01"},
        {std::numeric_limits<std::int32_t>::max(), "5881580-07-11", "+5881580-07-11"},
        {std::numeric_limits<std::int32_t>::min(), "-5877641-06-23", "-5877641-06-23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet);
        EXPECT_EQ(kodrun::DateText(c.days, DateTextForm::Packet), c.packet);
        EXPECT_EQ(kodrun::DateText(c.days, DateTextForm::JsonLines), c.jsonLines);
        std::int32_t back = 12345;
        ASSERT_TRUE(kodrun::ParseDateText(c.packet, DateTextForm::Packet, back));
        EXPECT_EQ(back, c.days);
        // Reset so that the second parse cannot pass on the value the first one stored.
        back = 12345;
        ASSERT_TRUE(kodrun::ParseDateText(c.jsonLines, DateTextForm::JsonLines, back));
        EXPECT_EQ(back, c.days);
    }
}

TEST(DateText, EachFormRefusesWhatItDoesNotWrite) {
    struct Case {
        const char* text;
        bool packet;     // read by the packet form
        bool jsonLines;  // read by the JSON Lines form
    };
    // The two flags are separate because the forms differ in the plus sign: the packet form reads
    // none, while JSON Lines requires it for a year of five digits and also accepts it on four.
    const Case cases[] = {
        {"+10000-01-01", false, true},  // the packet form has no "+"
        {"10000-01-01", true, false},   // the JSON Lines form needs one there
        {"+2024-01-01", false, true},      {"-2024-01-01", true, true},
        {"2023-02-29", false, false},      {"2024-13-01", false, false},
        {"2024-00-10", false, false},      {"2024-1-01", false, false},
        {"999-01-01", false, false},       {"24-01-01", false, false},
        {"2024/01/01", false, false},      {" 2024-01-01", false, false},
        {"2024-01-01 ", false, false},     {"29.02.2024", false, false},
        {"5881580-07-12", false, false},  // one day past the 32-bit count
        {"123456789-01-01", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t days = 777;
        EXPECT_EQ(kodrun::ParseDateText(c.text, DateTextForm::Packet, days), c.packet);
        EXPECT_EQ(kodrun::ParseDateText(c.text, DateTextForm::JsonLines, days), c.jsonLines);
        // A refused text must leave the caller's value alone, so 777 is still there. Rows that one
        // form accepts are left out, since that parse stores a result.
        if (!c.packet && !c.jsonLines) {
            EXPECT_EQ(days, 777);
        }
    }
}

}  // namespace
