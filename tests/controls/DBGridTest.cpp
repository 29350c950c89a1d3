/*
 * Checks a DBGrid against a test data set reached through a DataSource, in both directions: a move
 * of the set has to move the grid's current row, and a click or key in the grid has to move the
 * set. The set's afterScrollCalls counter shows whether one action caused just one move. The
 * fixture tests share a shown grid over 200 records, while the DBGridFit tests build their own
 * grids to measure column widths, locale texts and tool-tips.
 */
#include "controls/DBGrid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "controls/PlainToolTip.h"
#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

class DBGridTest : public ::testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, so no test clicks into a window
    // that never came up. The small fixed height keeps the 200 rows from fitting at once, which
    // gives the visibility checks something to prove.
    void SetUp() override {
        grid.resize(300, 200);
        grid.setDataSource(&source);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Clicks the middle of a row's first cell.
    void clickRow(int row) {
        const QRect cell = grid.visualRect(grid.gridModel()->index(row, 1));
        // A click outside the viewport would not hit the row, so the row must already be scrolled
        // into view. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(grid.viewport()->rect().contains(cell.center())) << "row " << row;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    bool rowIsVisible(int row) const {
        const QRect cell = grid.visualRect(grid.gridModel()->index(row, 0));
        // A partly visible row counts as visible, since the two rectangles only have to overlap.
        return grid.viewport()->rect().intersects(cell);
    }

    // Declared in order of dependence: the source points to the set and the grid to the source.
    // Members are destroyed in reverse order, so the grid goes first and the set last.
    test::TestDataSet data{test::TestDataSet::Numbered(200)};
    DataSource source{&data.set()};
    DBGrid grid;
};

TEST_F(DBGridTest, IsReadOnlySingleRowAndSilver) {
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(grid.horizontalHeader()->count(), 3);
}

// The pixels of a cell the text can use: the cell without its grid line and the item
// delegate's margin on either side.
int TextRoom(const DBGrid& grid, const QModelIndex& index) {
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return grid.visualRect(index).width() - 2 * margin;
}

TEST(DBGridFit, AValueOfItsDisplayWidthFitsInEveryLocale) {
    // NUM is 4 characters wide, NAME 16, DAY the locale's short date; the longest date of a
    // year has two-digit days and months. A digit is wider than the font's average character.
    const std::string sixteenDigits(16, '0');
    // Day values are counted from 1970-01-01, so 2000-12-28 is day 11319.
    const int lastWeek = static_cast<int>(QDate(1970, 1, 1).daysTo(QDate(2000, 12, 28)));
    test::TestDataSet data(
        {{8888, 0, sixteenDigits, lastWeek, true, ""}, {-1.5, 0, "", lastWeek, true, ""}});
    DataSource source(&data.set());
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        DBGrid grid;
        grid.setLocale(locale);
        grid.setDataSource(&source);
        grid.resize(600, 200);
        DBGridModel& model = *grid.gridModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                const QString text = index.data().toString();
                // The text is measured apart from isTextCut(), so a wrong column width and a wrong
                // answer from isTextCut() show up as separate failures.
                EXPECT_LE(grid.fontMetrics().horizontalAdvance(text), TextRoom(grid, index))
                    << locale.name().toStdString() << " " << text.toStdString();
                EXPECT_FALSE(grid.isTextCut(index)) << text.toStdString();
            }
        }
        // The grid shows the values in its own locale.
        EXPECT_EQ(model.index(0, 2).data().toString(),
                  locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat));
    }
}

TEST(DBGridFit, ACutCellShowsItsWholeTextAsAPlainToolTip) {
    const std::string name = "<b>" + std::string(29, 'W');  // 32 characters: wider than 16
    test::TestDataSet data({{1, 0, name, 0, false, ""}, {2, 0, "short", 0, false, ""}});
    DataSource source(&data.set());
    DBGrid grid;
    grid.setDataSource(&source);
    grid.resize(600, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex cut = grid.gridModel()->index(0, 1);
    const QModelIndex whole = grid.gridModel()->index(1, 1);
    ASSERT_TRUE(grid.isTextCut(cut));
    ASSERT_FALSE(grid.isTextCut(whole));

    // The tool-tip that a rest of the mouse over the cell shows (after the last one has gone).
    auto tipAt = [&grid](const QModelIndex& index) {
        // QToolTip hides its label with a delay. Without the wait, the tip of the previous cell
        // could still be visible and be taken for this cell's.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at = grid.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        // sendEvent() delivers the event before it returns, so the tool-tip can be read on the
        // next line without waiting for the mouse to rest.
        QCoreApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(whole), QString());
    const QString tip = tipAt(cut);
    EXPECT_EQ(tip, PlainToolTip(QString::fromLatin1(name.c_str())));
    // What the tool-tip shows is the text itself, not its markup.
    QTextDocument shown;
    // Parsing the tip as HTML has to give back the literal "<b>". If the tip held the raw name,
    // the parser would take those three characters as a tag and only the 29 letters would remain.
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), QString::fromLatin1(name.c_str()));
    // Widened by the user, the cell is no longer cut.
    grid.setColumnWidth(
        1, grid.fontMetrics().horizontalAdvance(QString::fromLatin1(name.c_str())) + 20);
    EXPECT_FALSE(grid.isTextCut(cut));
    EXPECT_EQ(tipAt(cut), QString());
}

TEST_F(DBGridTest, ARefilterKeepsDraggedWidthsAndALocaleChangeResizes) {
    // 250 stands for a width dragged by the user. The filter must leave it alone, but a change of
    // locale sizes the columns anew, even column 1, whose names do not depend on the locale.
    grid.setColumnWidth(1, 250);
    data.set().setFilter("CODE=1");
    data.set().setFiltered(true);
    EXPECT_EQ(grid.columnWidth(1), 250);
    grid.gridModel()->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // 10 characters
    const int russianDateWidth = grid.columnWidth(2);
    grid.gridModel()->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));  // 8
    EXPECT_LT(grid.columnWidth(2), russianDateWidth);
    EXPECT_NE(grid.columnWidth(1), 250);
}

TEST_F(DBGridTest, CurrentRowFollowsTheSet) {
    EXPECT_EQ(grid.currentIndex().row(), 0);
    data.set().last();
    EXPECT_EQ(grid.currentIndex().row(), 199);
    EXPECT_TRUE(rowIsVisible(199));
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(199, {}));
    data.set().first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(rowIsVisible(0));
    // A re-filter makes the first visible record current.
    data.set().moveTo(50);
    data.set().setFilter("CODE=2");
    data.set().setFiltered(true);
    EXPECT_EQ(grid.gridModel()->rowCount(), 67);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(rowIsVisible(0));
    data.set().close();
    EXPECT_FALSE(grid.currentIndex().isValid());
    EXPECT_EQ(grid.gridModel()->rowCount(), 0);
}

// The grid moves the set, and the set's move in turn sets the grid's current row. A count of 1
// after the first click shows that this answer does not set off a second move.
TEST_F(DBGridTest, AClickOnAnotherRowMovesTheSetOnce) {
    clickRow(3);
    EXPECT_EQ(data.set().recNo(), 3);
    EXPECT_EQ(data.afterScrollCalls, 1);
    clickRow(3);  // the current row: nothing happens
    EXPECT_EQ(data.afterScrollCalls, 1);
    clickRow(1);
    EXPECT_EQ(data.set().recNo(), 1);
    EXPECT_EQ(data.afterScrollCalls, 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

// The counter goes 1, 2, 2, 3, 3, 4: a key that changes the record adds one, however many records
// it passes, and a key pressed at either end adds nothing.
TEST_F(DBGridTest, KeyboardMovesTheSetAndStopsAtTheEnds) {
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(data.set().recNo(), 1);
    EXPECT_EQ(data.afterScrollCalls, 1);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(data.set().recNo(), 0);
    EXPECT_EQ(data.afterScrollCalls, 2);
    QTest::keyClick(&grid, Qt::Key_Up);  // already at the first record
    EXPECT_EQ(data.afterScrollCalls, 2);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(data.set().recNo(), 199);
    EXPECT_EQ(data.afterScrollCalls, 3);
    EXPECT_TRUE(rowIsVisible(199));
    QTest::keyClick(&grid, Qt::Key_Down);  // already at the last record
    EXPECT_EQ(data.afterScrollCalls, 3);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    // How far Page Up goes depends on how many rows fit in the view, so only the direction is
    // checked, and below that the grid and the set agree.
    EXPECT_LT(data.set().recNo(), 199);
    EXPECT_EQ(data.afterScrollCalls, 4);
    EXPECT_EQ(grid.currentIndex().row(), data.set().recNo());
}

TEST_F(DBGridTest, ANewDataSourceReplacesTheModel) {
    test::TestDataSet other(test::TestDataSet::Numbered(4));
    DataSource otherSource(&other.set());
    grid.setDataSource(&otherSource);
    EXPECT_EQ(grid.gridModel()->rowCount(), 4);
    // This leaves the old set at record 199, so the last check also proves that the click in row 2
    // moved only the new set.
    data.set().last();  // the old source no longer moves the grid
    EXPECT_EQ(grid.currentIndex().row(), 0);
    clickRow(2);
    EXPECT_EQ(other.set().recNo(), 2);
    EXPECT_EQ(data.set().recNo(), 199);
}

}  // namespace
}  // namespace kodrun
