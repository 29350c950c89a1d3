/*
 * Checks the conversions between CP1251 bytes and QString in both directions, and the reading of
 * error bytes that arrive without a stated encoding. The first tests fix the decoding byte by
 * byte, the next what the encoder does with characters the page lacks, and the last covers error
 * texts, which may be CP1251 or UTF-8. The tests share no state, and the table-driven ones print
 * the failing byte, text or case name.
 */
#include "exchange/UserText.h"

#include <gtest/gtest.h>

namespace kodrun {
namespace {

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    // An int counter reaches 256 and ends the loop; an unsigned char would wrap from 255 to 0.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const QString text = FromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1251(text), all);
}

TEST(Cp1251, DecodesTheCyrillicPage) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x41, u'A'},      {0xC0, u'\u0410'}, {0xFF, u'\u044F'}, {0xA8, u'\u0401'},
        {0xB8, u'\u0451'}, {0xB9, u'\u2116'}, {0x88, u'\u20AC'}, {0xA0, u'\u00A0'},
        {0x98, u'\u0098'},  // unassigned in the code page: kept as the C1 character
        {0x1A, u'\u001A'},
    };
    for (const Case& c : cases) {
        const QString text = FromCp1251(std::string(1, static_cast<char>(c.byte)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), c.unit) << "byte " << int(c.byte);
    }
}

// The encoder replaces whole characters, not UTF-16 units: the emoji and '!' are three units and
// come out as two bytes.
TEST(Cp1251, CharactersOutsideThePageBecomeQuestionMarks) {
    struct Case {
        QString text;
        std::string bytes;
    };
    const Case cases[] = {
        {QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80"),  // Пример
         "\xCF\xF0\xE8\xEC\xE5\xF0"},
        {QString::fromUtf8("a\xE6\xBC\xA2z"), "a?z"},       // a CJK character
        {QString::fromUtf8("\xF0\x9F\x98\x80!"), "?!"},     // outside the BMP: one '?'
        {QString(QChar(0xD800)) + QLatin1Char('x'), "?x"},  // a lone surrogate
        {QString::fromUtf8("\xC3\xA9"), "?"},               // é is not in the page
        {QString(QChar(0x1A)), "\x1A"},                     // not confused with '?'
        {QString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCp1251(c.text), c.bytes) << c.text.toStdString();
    }
}

TEST(Cp1251, ErrorTextsShowTheirWordsAndTheirFileNames) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    };
    // 0xEF opens a three-byte UTF-8 sequence, but '/' cannot continue it, so the second case has
    // to be read as CP1251.
    const Case cases[] = {
        {"ascii", "Cannot open file /tmp/Top.cds", QStringLiteral("Cannot open file /tmp/Top.cds")},
        {"cp1251 words", "ClientDataSetTop: Field 'N\xEF/\xEF' not found",
         QStringLiteral(u"ClientDataSetTop: Field 'Nп/п' not found")},
        {"utf-8 file name",
         "Cannot create file /home/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/Top.cds",
         QStringLiteral(u"Cannot create file /home/Папка/Top.cds")},
        {"cp1251 server text", "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xE5\xF0\xE2\xE5\xF0\xE0",
         QStringLiteral(u"Ошибка сервера")},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromErrorBytes(c.bytes), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace kodrun
