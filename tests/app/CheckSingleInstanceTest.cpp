// The single-instance guard and its two warnings, on program file names of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>

#include "app/CheckSingleInstance.h"
#include "tests/support/MarkerCleanup.h"
#include "tests/support/ScriptedUserSeam.h"

namespace {

kodrun::MarkerCleanup g_markers;  // the markers stay held until the process ends

QString UniqueName(const char* tag) {
    const QString name =
        QStringLiteral("Dezezivav-%1-%2.exe").arg(QString::fromLatin1(tag)).arg(getpid());
    g_markers.add(name.toStdString());
    return name;
}

TEST(CheckSingleInstance, TheSecondCallWithTheSameNameWarns) {
    kodrun::ScriptedUserSeam user;
    const QString name = UniqueName("twice");
    EXPECT_TRUE(CheckSingleInstanceNamed(name, true));
    EXPECT_TRUE(user.messages.empty());
    EXPECT_FALSE(CheckSingleInstanceNamed(name, true));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], QStringLiteral("Одна копия приложения : \"") + name +
                                    QStringLiteral("\" - уже работает"));
    EXPECT_TRUE(user.errors.empty());

    EXPECT_FALSE(CheckSingleInstanceNamed(name, false));  // no warning asked: none shown
    EXPECT_EQ(user.messages.size(), 1u);
}

TEST(CheckSingleInstance, AnotherFileNameIsAnotherProgram) {
    kodrun::ScriptedUserSeam user;
    EXPECT_TRUE(CheckSingleInstanceNamed(UniqueName("first"), true));
    EXPECT_TRUE(CheckSingleInstanceNamed(UniqueName("second"), true));
    EXPECT_TRUE(user.messages.empty());
}

TEST(CheckSingleInstance, AMarkerThatCannotBeMadeIsAnAllocationError) {
    kodrun::ScriptedUserSeam user;
    const QString tooLong = QString(300, u'x');  // longer than any file name may be
    EXPECT_FALSE(CheckSingleInstanceNamed(tooLong, true));
    EXPECT_EQ(user.messages, std::vector<QString>{QStringLiteral("Ошибка выделения памяти")});
    EXPECT_FALSE(CheckSingleInstanceNamed(tooLong, false));
    EXPECT_EQ(user.messages.size(), 1u);
}

}  // namespace
