#include "controls/DBGrid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

class DBGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.resize(300, 200);
        grid.setDataSource(&source);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Clicks the middle of a row's first cell.
    void clickRow(int row) {
        const QRect cell = grid.visualRect(grid.gridModel()->index(row, 1));
        ASSERT_TRUE(grid.viewport()->rect().contains(cell.center())) << "row " << row;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    bool rowIsVisible(int row) const {
        const QRect cell = grid.visualRect(grid.gridModel()->index(row, 0));
        return grid.viewport()->rect().intersects(cell);
    }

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

TEST_F(DBGridTest, ColumnsAreSizedByTheirDisplayWidths) {
    const int charWidth = grid.fontMetrics().averageCharWidth();
    // NAME is 16 characters wide, NUM 4 (but never narrower than its title).
    EXPECT_GE(grid.columnWidth(1), 16 * charWidth);
    EXPECT_LT(grid.columnWidth(1), 17 * charWidth + 8);
    EXPECT_GE(grid.columnWidth(0), grid.fontMetrics().horizontalAdvance(
                                       grid.gridModel()->headerData(0, Qt::Horizontal).toString()));
    EXPECT_LT(grid.columnWidth(0), grid.columnWidth(1));
}

TEST_F(DBGridTest, ARefilterKeepsDraggedWidthsAndALocaleChangeResizes) {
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
    EXPECT_LT(data.set().recNo(), 199);
    EXPECT_EQ(data.afterScrollCalls, 4);
    EXPECT_EQ(grid.currentIndex().row(), data.set().recNo());
}

TEST_F(DBGridTest, ANewDataSourceReplacesTheModel) {
    test::TestDataSet other(test::TestDataSet::Numbered(4));
    DataSource otherSource(&other.set());
    grid.setDataSource(&otherSource);
    EXPECT_EQ(grid.gridModel()->rowCount(), 4);
    data.set().last();  // the old source no longer moves the grid
    EXPECT_EQ(grid.currentIndex().row(), 0);
    clickRow(2);
    EXPECT_EQ(other.set().recNo(), 2);
    EXPECT_EQ(data.set().recNo(), 199);
}

}  // namespace
}  // namespace kodrun
