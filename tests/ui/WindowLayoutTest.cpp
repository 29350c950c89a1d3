// The window as a user meets it: the panes keep their sizes whatever function is current, the
// lists show whole dates, the keyboard starts in the topics list, and the function's name can
// be selected and copied.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "exchange/UserText.h"
#include "tests/support/WindowFixture.h"
#include "util/AtomicFile.h"

namespace kodrun::test {
namespace {

// Names of 20 to 96 characters (as long as FUNCNAME holds), with blanks and without.
std::vector<TestFunction> LongNamedFunctions() {
    const QString word = QStringLiteral(u"ГрупповоеИзменениеРеквизитов");  // 28 letters
    const QString names[] = {
        QStringLiteral(u"Функция Короткое(Парам)"),
        QStringLiteral(u"Процедура ") + word + QStringLiteral(u"(Объект, Реквизит)"),
        QStringLiteral(u"Функция ") + word + word + QStringLiteral(u"(Объект) Экспорт"),
        (QStringLiteral(u"Процедура ") + word + word + word).left(96),
        (word + word + word + word).left(96),  // one word as long as the field
        QStringLiteral(u"Функция А(Б)"),
    };
    std::vector<TestFunction> functions;
    double code = 1001;
    for (const QString& name : names) {
        functions.push_back({code++, 100, 10, name, name.toUpper(), name, QString()});
    }
    return functions;
}

// The topics of the test catalogue (their groups and functions stay), the first named as long
// as NAMEMAX holds: the groups box takes the current topic's name as its caption.
std::vector<TestTopic> LongNamedTopics() {
    return {
        {1, 10, QStringLiteral(u"Обмен данными с внешними информационными системами предприятия")},
        {2, 20, QStringLiteral(u"Даты")},
        {3, 30, QString(64, QChar(u'Ж'))}};
}

class WindowLayout : public WindowTest {
  protected:
    // The window shown with the long-named topics and functions, its layout settled.
    TForm1& startWithLongNames() {
        WriteTestCatalogue(folder_);
        WriteFileAtomically(path("Top.cds"), TopicsPacketBytes(LongNamedTopics()));
        WriteFileAtomically(path("Func.cds"), FunctionsPacketBytes(LongNamedFunctions()));
        TForm1& form = start();
        settle();
        return form;
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Where a control sits in the window.
    QRect placeOf(const QWidget* w) const {
        return QRect(w->mapTo(form_.get(), QPoint(0, 0)), w->size());
    }
};

TEST_F(WindowLayout, PanesAndButtonsStayPutFromFunctionToFunction) {
    TForm1& form = startWithLongNames();
    ClientDataSet& functions = *form.ClientDataSetFunc;
    ASSERT_EQ(functions.recordCount(), LongNamedFunctions().size());
    const QList<int> columns = form.Splitter1->sizes();
    const QList<int> panes = form.Splitter3->sizes();
    const QList<int> details = form.Splitter4->sizes();
    const QRect toFile = placeOf(form.SpeedButton5);
    const QRect toClipboard = placeOf(form.SpeedButton6);

    auto expectUnmoved = [&](const QString& shown) {
        settle();
        const std::string name = shown.left(30).toStdString();
        EXPECT_EQ(form.Splitter1->sizes(), columns) << name;
        EXPECT_EQ(form.Splitter3->sizes(), panes) << name;
        EXPECT_EQ(form.Splitter4->sizes(), details) << name;
        EXPECT_EQ(placeOf(form.SpeedButton5), toFile) << name;
        EXPECT_EQ(placeOf(form.SpeedButton6), toClipboard) << name;
    };
    for (std::size_t row = 0; row < functions.recordCount(); ++row) {
        functions.moveTo(row);
        EXPECT_EQ(ToCp1251(form.DBText1->text()), form.ClientDataSetFuncFUNCNAME->AsString());
        expectUnmoved(form.DBText1->text());
    }
    // A name of 300 characters, longer than the catalogue holds, breaks inside its words too.
    const QString longest = QString(300, QChar(u'Ш'));
    form.DBText1->setPlainText(longest);
    expectUnmoved(longest);
    EXPECT_GT(form.DBText1->document()->lineCount(), 1);

    // The groups box's caption is the topic's name: a long one does not widen the left column.
    for (std::size_t row = 0; row < form.ClientDataSetTop->recordCount(); ++row) {
        form.ClientDataSetTop->moveTo(row);
        const QString caption = form.GroupBox1->title();
        EXPECT_EQ(ToCp1251(caption), form.ClientDataSetTopNAMEMAX->AsString());
        expectUnmoved(caption);
    }
    form.ClientDataSetTop->first();

    // The user's drag moves the pane, and the new width stays as the functions change.
    QList<int> dragged = panes;
    dragged[0] += 40;
    dragged[1] -= 40;
    form.Splitter3->setSizes(dragged);
    settle();
    const QList<int> afterDrag = form.Splitter3->sizes();
    EXPECT_EQ(afterDrag[0], panes[0] + 40);
    for (std::size_t row = 0; row < functions.recordCount(); ++row) {
        functions.moveTo(row);
        settle();
        EXPECT_EQ(form.Splitter3->sizes(), afterDrag) << row;
    }
}

TEST_F(WindowLayout, DateColumnShowsWholeDatesInEitherLocale) {
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        form_.reset();
        locale_ = locale;
        TForm1& form = startWithLongNames();
        DBGrid& grid = *form.DBGrid2;
        const DBGridModel& model = *grid.gridModel();
        int dateColumn = -1;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (form.ClientDataSetFunc->field(model.fieldOfColumn(column)).spec().name ==
                "FUNCDATE")
                dateColumn = column;
        }
        ASSERT_GE(dateColumn, 0);
        const int margin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, dateColumn);
            const QString shown = index.data().toString();
            const QDate date =
                QDate(1970, 1, 1)
                    .addDays(form.ClientDataSetFunc->dateValue(static_cast<std::size_t>(row),
                                                               model.fieldOfColumn(dateColumn)));
            EXPECT_EQ(shown, locale.toString(date, QLocale::ShortFormat));
            EXPECT_LE(grid.fontMetrics().horizontalAdvance(shown),
                      grid.visualRect(index).width() - 2 * margin)
                << shown.toStdString();
            EXPECT_FALSE(grid.isTextCut(index)) << shown.toStdString();
        }
        // The edit bound to the date shows it in the same regional formats.
        EXPECT_EQ(form.DBEdit1->text(),
                  model.index(form.ClientDataSetFunc->recNo(), dateColumn).data().toString());
    }
}

TEST_F(WindowLayout, KeyboardStartsInTheTopicsListSoNoClickIsLost) {
    TForm1& form = startWithLongNames();
    ASSERT_EQ(form.EditNetComp->text(), QString());  // no server name stored
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.DBGrid3);
    // The first click elsewhere does what it says, and nothing asks for a server name.
    const QRect cell = form.DBGrid2->visualRect(form.DBGrid2->gridModel()->index(2, 0));
    QTest::mouseClick(form.DBGrid2->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(form.ClientDataSetFunc->recNo(), 2);
    EXPECT_TRUE(user_.messages.empty());
    EXPECT_TRUE(user_.errors.empty());
}

TEST_F(WindowLayout, FunctionNameCanBeSelectedWithTheMouseAndCopied) {
    TForm1& form = startWithLongNames();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ClientDataSetFunc->moveTo(0);
    const QString name = form.DBText1->text();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(form.DBText1->font().bold());

    // A drag across the first line selects, Ctrl+C copies what is selected.
    QWidget* area = form.DBText1->viewport();
    const QRect line = form.DBText1->cursorRect(QTextCursor(form.DBText1->document()));
    const QPoint from(1, line.center().y());
    const QPoint to(area->width() - 2, line.center().y());
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    const QString selected = form.DBText1->textCursor().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_TRUE(name.startsWith(selected)) << selected.toStdString();
    QTest::keyClick(form.DBText1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    // The text stays as the field gives it: selecting never edits it.
    QTest::keyClick(form.DBText1, Qt::Key_X);
    EXPECT_EQ(form.DBText1->text(), name);
}

}  // namespace
}  // namespace kodrun::test
