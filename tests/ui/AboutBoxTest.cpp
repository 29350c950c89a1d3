// The about box: its objects, texts and geometry, the picture, and closing with Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "ui/BevelPanel.h"
#include "ui/TAboutBox.h"

namespace {

TEST(TAboutBox, HasItsObjectsAtTheirPlaces) {
    TAboutBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.size(), QSize(298, 284));
    // Equal limits pin the size: neither the user nor a layout can change it.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());  // not resizable
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(box.isVisible());

    // A widget's pos() is relative to its parent, so a position means something only together with
    // the parent it is measured from.
    struct Place {
        const char* name;
        QWidget* parent;
        QPoint position;
    };
    // ProductName and Label1 lie one pixel apart, at y 17 and 16, so the two titles overlap almost
    // wholly; TitleHasAGreyCopyOverTheDarkOne relies on that.
    const Place places[] = {
        {"Panel1", &box, {8, 8}},
        {"ProgramIcon", box.Panel1, {8, 8}},
        {"ProductName", box.Panel1, {72, 17}},
        {"Label1", box.Panel1, {72, 16}},
        {"Version", box.Panel1, {88, 64}},
        {"Copyright", box.Panel1, {8, 96}},
        {"Label3", box.Panel1, {8, 112}},
        {"Label4", box.Panel1, {8, 128}},
        {"OKButton", &box, {111, 236}},
    };
    for (const Place& p : places) {
        // findChild searches the whole tree below the box, so finding a name does not show where
        // it hangs. That is why the parent is checked separately.
        auto* widget = box.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->parentWidget(), p.parent) << p.name;
        EXPECT_EQ(widget->pos(), p.position) << p.name;
    }
    EXPECT_EQ(box.Panel1->size(), QSize(281, 225));
    EXPECT_EQ(box.ProgramIcon->size(), QSize(49, 81));
    EXPECT_EQ(box.OKButton->size(), QSize(75, 25));
    // The memo lies along the bottom of the panel, inside its bevels.
    const int border = kodrun::BevelPanel::kBorderWidth;
    // The panel is 281 by 225 and the memo 79 high. With a border of 2, for example, the memo
    // would start at x 2 and y 225 - 2 - 79 = 144 and be 277 wide.
    EXPECT_EQ(box.Memo1->geometry(), QRect(border, 225 - border - 79, 281 - 2 * border, 79));
}

TEST(TAboutBox, ShowsTheTextsOfTheProgram) {
    TAboutBox box;
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Dezezivav"));
    EXPECT_EQ(box.Label1->text(), QStringLiteral("Dezezivav"));
    EXPECT_EQ(box.Version->text(), QStringLiteral("Версия  1.00 от 07.01.2003"));
    EXPECT_EQ(box.Copyright->text(), QStringLiteral("(c) 2003-2026 Kodrun team"));
    EXPECT_EQ(box.Label3->text(), QStringLiteral("kodrun.example.org"));
    EXPECT_EQ(box.Label4->text(), QStringLiteral("e-mail: team@kodrun.example.org"));
    EXPECT_EQ(box.OKButton->text(), QStringLiteral("OK"));
    // In a QDialog the Enter key presses the default button; EnterClosesItWithOk depends on this.
    EXPECT_TRUE(box.OKButton->isDefault());

    box.setVersionText(QStringLiteral("Версия: 1.01  (07.01.2003)"));
    EXPECT_EQ(box.Version->text(), QStringLiteral("Версия: 1.01  (07.01.2003)"));
    // A QLabel cuts off text that is wider than itself, so the label must have room for the new
    // text, which replaces one of another length.
    EXPECT_GE(box.Version->width(),
              box.Version->fontMetrics().horizontalAdvance(box.Version->text()));
}

TEST(TAboutBox, TitleHasAGreyCopyOverTheDarkOne) {
    TAboutBox box;
    // Both titles need the same bold font, or the grey copy would not follow the letters beneath
    // it.
    for (QLabel* title : {box.ProductName, box.Label1}) {
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(title->font().pointSize(), 24);
    }
    EXPECT_EQ(box.Label1->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    EXPECT_NE(box.ProductName->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    // A filled background would paint over the title below and leave only the upper one to be
    // seen.
    EXPECT_FALSE(box.ProductName->autoFillBackground());
    EXPECT_FALSE(box.Label1->autoFillBackground());
    // Drawn later means drawn over: Label1 comes after ProductName among the panel's children.
    const QObjectList& children = box.Panel1->children();
    // Qt paints overlapping siblings in the order of the children list, so creating the labels in
    // the other order, or calling raise() on ProductName, would turn the effect round.
    EXPECT_GT(children.indexOf(box.Label1), children.indexOf(box.ProductName));
}

TEST(TAboutBox, MemoHoldsTheThirteenLines) {
    TAboutBox box;
    // The blanks at the end of the third and fourth lines are part of the text. The empty last
    // entry stands for the block that follows the final line break.
    const QStringList expected = {
        QStringLiteral("Программа Dezezivav.exe"),
        QStringLiteral("=================="),
        QStringLiteral("Программа-клиент для сервера приложений "),
        QStringLiteral("Vizivozez.exe "),
        QStringLiteral("(см. Readme.txt)"),
        QString(),
        QStringLiteral("Входит в комплекс программ :"),
        QString(),
        QStringLiteral("Kodrun.exe"),
        QStringLiteral("Zedezoruvezu.exe"),
        QStringLiteral("Vizivozez.exe"),
        QStringLiteral("Dezezivav.exe"),
        QString(),
    };
    const QTextDocument* document = box.Memo1->document();
    // The count is asserted first so that a wrong number of lines is told apart from a wrong text.
    ASSERT_EQ(document->blockCount(), 13);
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines << block.text();
    }
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(box.Memo1->isReadOnly());
    EXPECT_EQ(document->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(box.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box.Memo1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
}

TEST(TAboutBox, ShowsThePicture) {
    TAboutBox box;
    const QPixmap picture = box.ProgramIcon->pixmap();
    ASSERT_FALSE(picture.isNull());
    // Scaled contents stretch any picture to the label, so a picture of the wrong size would still
    // fill it. The pixmap's own size is therefore checked below.
    EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
    EXPECT_EQ(picture.size(), QSize(49, 81));  // our picture, decoded
}

TEST(TAboutBox, EnterClosesItWithOk) {
    TAboutBox box;
    // The key press is queued before exec(), because exec() blocks until the box closes. The timer
    // fires inside its event loop; if Enter did not close the box, the test would hang here.
    QTimer::singleShot(0, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace
