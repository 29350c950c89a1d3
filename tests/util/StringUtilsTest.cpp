#include <gtest/gtest.h>

#include <string>

#include "tests/support/Cp1251Text.h"
#include "util/StringUtils.h"

namespace {

// One input with its expected result for trimming at both ends, at the right only and at the left
// only.
struct TrimCase {
    std::string in, both, right, left;
};

TEST(StringUtils, TrimRemovesOnlyBlanks) {
    const TrimCase cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"  server ", "server", "  server", "server "},
        {"two words", "two words", "two words", "two words"},
        {" a  b ", "a  b", " a  b", "a  b "},
        // Tab, CR, LF and the no-break space (0xA0) are ordinary characters.
        {"\tabc ", "\tabc", "\tabc", "\tabc "},
        {" abc\t", "abc\t", " abc\t", "abc\t"},
        {" abc\r\n", "abc\r\n", " abc\r\n", "abc\r\n"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const auto& c : cases) {
        // Each function changes its argument, so each needs its own copy. With a shared one, the
        // later trims would find the blanks already gone.
        std::string both = c.in, right = c.in, left = c.in;
        TrimInPlace(both);
        TrimRightInPlace(right);
        TrimLeftInPlace(left);
        EXPECT_EQ(both, c.both) << '"' << c.in << '"';
        EXPECT_EQ(right, c.right) << '"' << c.in << '"';
        EXPECT_EQ(left, c.left) << '"' << c.in << '"';
    }
}

TEST(StringUtils, UpperCaseTable) {
    // Letters outside the table stay small even inside a word, so the Ukrainian and Belarusian
    // samples come out in mixed case.
    const struct {
        std::string in, out;
    } cases[] = {
        {Cp1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"), Cp1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
        {Cp1251("ёлка"), Cp1251("ЁЛКА")},
        {"c:\\program files\\", "C:\\PROGRAM FILES\\"},
        {"abcxyz 0123456789 .,;:!?()[]{}-_=+/\\", "ABCXYZ 0123456789 .,;:!?()[]{}-_=+/\\"},
        // Capitals stay capitals.
        {Cp1251("АЯЁ AZ"), Cp1251("АЯЁ AZ")},
        // Ukrainian, Belarusian and other lower-case letters and the micro sign stay.
        {Cp1251("іїєґўѓђљњќћџјѕµ"), Cp1251("іїєґўѓђљњќћџјѕµ")},
        {Cp1251("Київ, ґанок, Мінск, вуліца"), Cp1251("КИїВ, ґАНОК, МіНСК, ВУЛіЦА")},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        UpperInPlace(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(StringUtils, UpperCharChangesOnlyTableBytes) {
    int changed = 0;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        UpperCharCp1251(c);
        // char may be signed, in which case byte 0xE0 would read as -32 and never equal b, so the
        // result is taken as unsigned.
        const auto out = static_cast<unsigned char>(c);
        if (out == b)
            continue;
        ++changed;
        // Small Russian letters lie 0x20 above their capitals: 0xE0 becomes 0xC0 and 0xFF becomes
        // 0xDF.
        const bool russian = b >= 0xE0 && out == b - 0x20;
        // This letter lies outside that block and is only 0x10 away from its capital, so it needs
        // a rule of its own.
        const bool yo = b == 0xB8 && out == 0xA8;
        const bool latin = b >= 'a' && b <= 'z' && out == b - 0x20;
        EXPECT_TRUE(russian || yo || latin) << "byte " << b << " became " << int(out);
        // No output byte is converted again.
        char again = c;
        UpperCharCp1251(again);
        EXPECT_EQ(again, c) << "byte " << b;
    }
    // The loop rejects wrong changes but not missing ones. The total of 59 shows that every letter
    // of the three groups was converted.
    EXPECT_EQ(changed, 32 + 1 + 26);
}

TEST(StringUtils, CopyingFormsLeaveTheSourceAlone) {
    const std::string source = Cp1251("  ёлка ");
    std::string upper, trimmed;
    UpperCopy(source, upper);
    TrimCopy(source, trimmed);
    EXPECT_EQ(upper, Cp1251("  ЁЛКА "));
    EXPECT_EQ(trimmed, Cp1251("ёлка"));
    EXPECT_EQ(source, Cp1251("  ёлка "));

    // The output may be the source's own variable.
    std::string same = " x ";
    // A copying form that cleared its output before reading the source would return an empty
    // string here.
    TrimCopy(same, same);
    EXPECT_EQ(same, "x");
    UpperCopy(same, same);
    EXPECT_EQ(same, "X");
}

}  // namespace
