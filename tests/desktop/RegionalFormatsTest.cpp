#include "desktop/RegionalFormats.h"

#include <gtest/gtest.h>

namespace {

using kodrun::DateTimeText;
using kodrun::WithoutTimeZoneTokens;

TEST(RegionalFormats, TimeZoneTokensAreLeftOut) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},          // zone after the time
        {"h:mm:ss AP t", "h:mm:ss AP"},      // after the day half
        {"t HH:mm:ss", "HH:mm:ss"},          // zone first
        {"HH:mm:ss tttt", "HH:mm:ss"},       // long zone names of later releases
        {"HH:mm t:ss", "HH:mm:ss"},          // in the middle: the blank before it goes
        {"HH:mm:ss", "HH:mm:ss"},            // nothing to remove
        {"HH 'it is' mm", "HH 'it is' mm"},  // a quoted 't' is text, not a token
        {"HH 'o''t' mm t", "HH 'o''t' mm"},  // doubled quote inside a literal
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutTimeZoneTokens(QString::fromLatin1(c.format)).toStdString(), c.expected)
            << c.format;
}

TEST(RegionalFormats, ShortDateBlankLongTimeAndMidnightWithoutTime) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale cn(QLocale::Chinese, QLocale::China);
    const QDate day(2026, 3, 5);
    struct Case {
        QLocale locale;
        QTime time;
        const char* expected;
    };
    const Case cases[] = {
        {ru, QTime(7, 8, 9), "05.03.2026 07:08:09"},
        {ru, QTime(23, 59, 59), "05.03.2026 23:59:59"},
        {ru, QTime(0, 0, 0), "05.03.2026"},              // exactly midnight: date alone
        {ru, QTime(0, 0, 0, 1), "05.03.2026 00:00:00"},  // a millisecond later: with time
        {ru, QTime(0, 0, 1), "05.03.2026 00:00:01"},
        {us, QTime(19, 8, 9), "3/5/26 7:08:09 PM"},
        {us, QTime(0, 0), "3/5/26"},
        {cn, QTime(7, 8, 9), "2026/3/5 07:08:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeText(QDateTime(day, c.time), c.locale).toStdString(), c.expected)
            << c.locale.name().toStdString() << " " << c.time.toString().toStdString();
    }
}

}  // namespace
