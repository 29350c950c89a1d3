// The pure rules of the seam: the full-stop rule of the error display and the default title.
#include <gtest/gtest.h>

#include "exchange/UserSeam.h"

namespace kodrun {
namespace {

struct FullStopCase {
    const char16_t* text;
    const char16_t* shown;
};

TEST(WithFullStop, AddsAStopOnlyAfterCharactersAboveTheStop) {
    const FullStopCase cases[] = {
        {u"", u""},
        {u"File not found", u"File not found."},
        {u"I/O error 5", u"I/O error 5."},         // digit
        {u"Disk full.", u"Disk full."},            // the stop itself
        {u"Stop!", u"Stop!"},                      // below the stop
        {u"(closed)", u"(closed)"},                // ')' is below the stop
        {u"trailing blank ", u"trailing blank "},  // blank
        {u"a,", u"a,"},                            // ',' is 0x2C
        {u"a-", u"a-"},                            // '-' is 0x2D
        {u"path/", u"path/."},                     // '/' is 0x2F, just above
        {u"Ошибка", u"Ошибка."},                   // Cyrillic letters are far above
        {u"Нет связи\n", u"Нет связи\n"},          // a line break is below
        {u"x:", u"x:."},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(WithFullStop(text), QString::fromUtf16(c.shown)) << text.toStdString();
    }
}

struct TitleCase {
    const char16_t* programFileName;
    const char16_t* title;
};

TEST(DefaultTitleFromProgramName, CutsAtTheFirstStopAndLowersTheRest) {
    const TitleCase cases[] = {
        {u"Dezezivav", u"Dezezivav"},
        {u"Dezezivav.exe", u"Dezezivav"},
        {u"DEZEZIVAV.EXE", u"Dezezivav"},
        {u"dezezivav", u"dezezivav"},  // the first character stays as it is
        {u"a.b.c", u"a"},              // cut at the first stop, not the last
        {u"Dezezivav.p1234", u"Dezezivav"},
        {u"MyApp2_X.bin", u"Myapp2_x"},
        {u"/opt/kodrun/KODRUN.exe", u"Kodrun"},  // the folder is not part of the name
        {u"КЛИЕНТ.exe", u"Клиент"},              // Cyrillic letters lower too
        {u".hidden", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.programFileName);
        EXPECT_EQ(DefaultTitleFromProgramName(name), QString::fromUtf16(c.title))
            << name.toStdString();
    }
}

TEST(ApplicationTitle, IsTheDefaultTitleUntilSet) {
    SetApplicationTitle(QString());
    const QString programTitle = ApplicationTitle();
    EXPECT_FALSE(programTitle.isEmpty());
    EXPECT_FALSE(programTitle.contains(u'/'));

    SetApplicationTitle(QStringLiteral("Kodrun-client"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Kodrun-client"));

    SetApplicationTitle(QString());
    EXPECT_EQ(ApplicationTitle(), programTitle);
}

}  // namespace
}  // namespace kodrun
