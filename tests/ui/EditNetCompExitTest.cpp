// The server name box's exit runs when the keyboard focus moves from it to another control of
// the window, and not when the focus goes to another window or nowhere.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "controls/DataControls.h"
#include "tests/support/WindowFixture.h"

namespace kodrun::test {
namespace {

using EditNetCompExit = WindowTest;

bool Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([w] { return w->hasFocus(); }, 2000);
}

TEST_F(EditNetCompExit, RunsWhenTheFocusMovesToAnotherControlOfTheWindow) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The focus goes to another window (a box opens) and comes back: no exit.
    ASSERT_TRUE(Focus(form.EditNetComp));
    form.EditNetComp->setText(QStringLiteral("   "));
    {
        QDialog box;
        auto* edit = new QLineEdit(&box);
        (new QVBoxLayout(&box))->addWidget(edit);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        ASSERT_TRUE(Focus(edit));
    }
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(Focus(form.EditNetComp));
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_EQ(form.EditNetComp->text(), "   ");

    // The focus moves to the grid: the exit trims the name, and an empty name is reported.
    ASSERT_TRUE(Focus(form.DBGrid2));
    EXPECT_EQ(form.EditNetComp->text(), "");
    ASSERT_EQ(user_.messages.size(), 1u);

    ASSERT_TRUE(Focus(form.EditNetComp));
    form.EditNetComp->setText(QStringLiteral("  host-4  "));
    ASSERT_TRUE(Focus(form.CheckBox1));
    EXPECT_EQ(form.EditNetComp->text(), "host-4");
    EXPECT_EQ(user_.messages.size(), 1u);
}

}  // namespace
}  // namespace kodrun::test
