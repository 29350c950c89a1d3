// The CP1251 <-> UTF-8 table and the JSON forms of floats and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "catalogue/JsonlPacket.h"
#include "tools/SplitMix64.h"
#include "util/Cp1251.h"

using namespace kodrun;

// The string includes the zero byte and 0x98, so the conversion must go by length and give every
// one of the 256 bytes a character of its own. A table with two equal entries would fail on the
// way back.
TEST(Cp1251, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = Utf8FromCp1251(all);
    std::string back;
    ASSERT_TRUE(Cp1251FromUtf8(utf8, back));
    EXPECT_EQ(back, all);
}

TEST(Cp1251, KnownCharacters) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0xC0, "\xD0\x90"},
        {0xFF, "\xD1\x8F"},  // А я
        {0xA8, "\xD0\x81"},
        {0xB8, "\xD1\x91"},
        {0xB9, "\xE2\x84\x96"},  // Ё ё №
        {0x88, "\xE2\x82\xAC"},
        {0x80, "\xD0\x82"},
        {0x96, "\xE2\x80\x93"},  // € Ђ –
        {0xA0, "\xC2\xA0"},
        {0x98, "\xC2\x98"},
        {0xA5, "\xD2\x90"},  // nbsp, 0x98, Ґ
    };
    // The round trip above would also pass with two entries swapped in both directions; these
    // fixed pairs tie the table to the real characters. For example 0xC0 is U+0410, in UTF-8 D0
    // 90.
    for (const Case& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        // The byte is cast to int because a stream would print an unsigned char as a character,
        // not as a number.
        EXPECT_EQ(Utf8FromCp1251(byte), c.utf8) << std::hex << int(c.byte);
        std::string back;
        ASSERT_TRUE(Cp1251FromUtf8(c.utf8, back));
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp1251, RefusesWhatItCannotHold) {
    struct Case {
        const char* utf8;
        Cp1251Failure::Kind kind;
        std::size_t offset;
        char32_t codePoint;
    };
    // The offset is where the refused sequence begins, counted in bytes: 2 after "ab". A
    // well-formed character outside the code page is kept apart from broken UTF-8, and only the
    // former reports its code point.
    const Case cases[] = {
        {"ab\xE4\xB8\xAD", Cp1251Failure::Kind::NotInCodePage, 2, 0x4E2D},     // 中
        {"\xF0\x9F\x98\x80", Cp1251Failure::Kind::NotInCodePage, 0, 0x1F600},  // emoji
        {"x\xC3\xA9", Cp1251Failure::Kind::NotInCodePage, 1, 0xE9},            // é
        {"\xC0\x80", Cp1251Failure::Kind::InvalidUtf8, 0, 0},                  // overlong
        {"a\xED\xA0\x80", Cp1251Failure::Kind::InvalidUtf8, 1, 0},             // surrogate
        {"\xD0", Cp1251Failure::Kind::InvalidUtf8, 0, 0},                      // cut short
        {"\xF4\x90\x80\x80", Cp1251Failure::Kind::InvalidUtf8, 0, 0},          // > U+10FFFF
        {"\xFF", Cp1251Failure::Kind::InvalidUtf8, 0, 0},
    };
    for (const Case& c : cases) {
        std::string out;
        Cp1251Failure f;
        EXPECT_FALSE(Cp1251FromUtf8(c.utf8, out, &f)) << c.utf8;
        EXPECT_EQ(f.kind, c.kind) << c.utf8;
        EXPECT_EQ(f.offset, c.offset) << c.utf8;
        if (c.kind == Cp1251Failure::Kind::NotInCodePage) {
            EXPECT_EQ(f.codePoint, c.codePoint);
        }
    }
    // The lossy form never refuses. D0 AF becomes the single byte DF, the three bytes of one
    // foreign character become one "?", and the stray FF becomes another.
    EXPECT_EQ(Cp1251FromUtf8Lossy("\xD0\xAF-\xE4\xB8\xAD-\xFF"), "\xDF-?-?");
}

TEST(JsonlValues, FloatForms) {
    struct Case {
        double value;
        const char* text;
    };
    // The texts are short forms that still read back exactly: whole numbers have no point, and an
    // exponent appears where it is shorter, as in 1e+16 and 1e-04. Negative zero keeps its sign.
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {-7, "-7"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e300, "1e+300"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {1e16, "1e+16"},
        {0.0001, "1e-04"},
        {123456.789, "123456.789"},
        {4503599627370495.5, "4503599627370495.5"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonlFloat(c.value), c.text) << c.text;
    // JSON has no number for NaN or infinity, so these raise.
    EXPECT_THROW(JsonlFloat(std::nan("")), Error);
    EXPECT_THROW(JsonlFloat(std::numeric_limits<double>::infinity()), Error);
}

TEST(JsonlValues, FloatsReadBackExactly) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    SplitMix64 rng(2024);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng.next();
        // Half of them whole numbers of every size.
        double v;
        // Odd rounds shift the random integer right by 0 to 63 bits, which spreads the whole
        // numbers over every magnitude; a shift of 63 leaves 0 or -1. Even rounds take the bits as
        // a double directly, which also reaches very small and very large values.
        if (i % 2) {
            v = static_cast<double>(static_cast<std::int64_t>(bits) >> (bits % 64));
        } else {
            std::memcpy(&v, &bits, sizeof v);
        }
        // Random bits can form NaN or infinity, which JsonlFloat refuses by raising.
        if (!std::isfinite(v))
            continue;
        const double back = nlohmann::json::parse(JsonlFloat(v)).get<double>();
        // The bytes are compared because == would take -0.0 and 0.0 for equal.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << JsonlFloat(v);
    }
}

TEST(JsonlValues, Dates) {
    struct Case {
        DateDays days;
        const char* text;
    };
    // Days count from 1970-01-01. Day -719528 is the first of year 0 and the day before it falls
    // in year -1, so there is a year 0 between them. Years above 9999 take a plus sign.
    const Case cases[] = {
        {0, "1970-01-01"},         {-1, "1969-12-31"},       {19782, "2024-02-29"},
        {-25569, "1899-12-30"},    {-719162, "0001-01-01"},  {2932896, "9999-12-31"},
        {2932897, "+10000-01-01"}, {-719529, "-0001-12-31"}, {-719528, "0000-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonlDate(c.days), c.text);
        // No row has the value 12345, so a parse that returned true without storing a result would
        // show.
        DateDays back = 12345;
        EXPECT_TRUE(ParseJsonlDate(c.text, back)) << c.text;
        EXPECT_EQ(back, c.days) << c.text;
    }
    // The ends of the day count must survive too, where the arithmetic on years could overflow.
    for (DateDays d :
         {std::numeric_limits<DateDays>::min(), std::numeric_limits<DateDays>::max()}) {
        DateDays back = 0;
        ASSERT_TRUE(ParseJsonlDate(JsonlDate(d), back)) << JsonlDate(d);
        EXPECT_EQ(back, d);
    }
    // Each text breaks one rule: a day or month that does not exist, too few digits, other
    // separators or order, extra characters at the end, no text at all, or a year too large for
    // the day count.
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-00-10", "2024-01-32", "24-01-01", "2024-1-01",
          "2024/01/01", "01.02.2024", "+2024-01-01x", "2024-01-01 ", "", "+99999999999-01-01"}) {
        DateDays back = 0;
        EXPECT_FALSE(ParseJsonlDate(bad, back)) << bad;
    }
}
