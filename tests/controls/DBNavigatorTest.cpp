/*
 * Checks that the four buttons of a DBNavigator move the data set behind its DataSource and are
 * enabled only where a move is possible. One test clicks from chosen records and compares the new
 * position and the count of scroll notifications. Another changes the set directly, by moving,
 * filtering, closing and reopening it, and reads the enabled states after each step.
 */
#include "controls/DBNavigator.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include "controls/DataSource.h"
#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

// The pointers refer to children of the navigator, so they are valid only while it lives.
struct Buttons {
    QToolButton* first;
    QToolButton* prior;
    QToolButton* next;
    QToolButton* last;
};

Buttons ButtonsOf(DBNavigator& navigator) {
    auto find = [&](const char* name) {
        // The buttons are found by object name, so these four names are part of what the navigator
        // has to keep.
        auto* button = navigator.findChild<QToolButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    };
    return {find("First"), find("Prior"), find("Next"), find("Last")};
}

// "FPNL": which of First, Prior, Next, Last are enabled, '-' for a disabled one.
std::string EnabledButtons(const Buttons& b) {
    std::string s;
    s += b.first->isEnabled() ? 'F' : '-';
    s += b.prior->isEnabled() ? 'P' : '-';
    s += b.next->isEnabled() ? 'N' : '-';
    s += b.last->isEnabled() ? 'L' : '-';
    return s;
}

TEST(DBNavigator, EachButtonMovesOnceAndNeverPastTheEnds) {
    // The values 0 to 3 index the button array in the loop below, so both must keep the same
    // order.
    enum Press { First, Prior, Next, Last };
    struct Case {
        int from;
        Press press;
        int to;
        int afterScrolls;
    };
    // A jump over several records is still one scroll: Last from 2 ends at 4 with a count of 1. At
    // an end the button is disabled and click() does nothing, so Prior from 0 stays at 0 with a
    // count of 0.
    const Case cases[] = {
        {2, First, 0, 1}, {2, Prior, 1, 1}, {2, Next, 3, 1}, {2, Last, 4, 1}, {0, First, 0, 0},
        {0, Prior, 0, 0}, {4, Next, 4, 0},  {4, Last, 4, 0}, {0, Next, 1, 1}, {4, Prior, 3, 1},
    };
    test::TestDataSet data(test::TestDataSet::Numbered(5));
    DataSource source(&data.set());
    DBNavigator navigator;
    navigator.setDataSource(&source);
    const Buttons b = ButtonsOf(navigator);
    for (const Case& c : cases) {
        data.set().moveTo(static_cast<std::size_t>(c.from));
        // Cleared after the positioning move, so the count holds only what the click causes.
        data.afterScrollCalls = 0;
        QToolButton* button[] = {b.first, b.prior, b.next, b.last};
        button[c.press]->click();
        EXPECT_EQ(data.set().recNo(), c.to) << "from " << c.from << " press " << c.press;
        EXPECT_EQ(data.afterScrollCalls, c.afterScrolls)
            << "from " << c.from << " press " << c.press;
    }
}

TEST(DBNavigator, ButtonsAreEnabledWhereAMoveIsPossible) {
    test::TestDataSet data(test::TestDataSet::Numbered(5));
    ClientDataSet& set = data.set();
    DataSource source(&set);
    DBNavigator navigator;
    const Buttons b = ButtonsOf(navigator);
    EXPECT_EQ(EnabledButtons(b), "----");  // no data source yet
    navigator.setDataSource(&source);
    EXPECT_EQ(EnabledButtons(b), "--NL");  // at the first record
    set.moveTo(2);
    EXPECT_EQ(EnabledButtons(b), "FPNL");
    set.last();
    EXPECT_EQ(EnabledButtons(b), "FP--");
    set.setFilter("CODE=1");
    set.setFiltered(true);  // records 1 and 4; the first is current
    EXPECT_EQ(EnabledButtons(b), "--NL");
    // The filter is already on, so the new text takes effect at once.
    set.setFilter("CODE=9");  // no record
    EXPECT_EQ(EnabledButtons(b), "----");
    set.setFilter("CODE=0");  // record 3 alone
    EXPECT_EQ(set.recordCount(), 1u);
    // A single record is first and last at the same time, so no button has anywhere to go.
    EXPECT_EQ(EnabledButtons(b), "----");
    set.setFiltered(false);
    EXPECT_EQ(EnabledButtons(b), "--NL");
    set.close();
    EXPECT_EQ(EnabledButtons(b), "----");
    set.open();
    EXPECT_EQ(EnabledButtons(b), "--NL");
}

TEST(DBNavigator, ButtonsHaveIconsAndTakeNoFocus) {
    DBNavigator navigator;
    const Buttons b = ButtonsOf(navigator);
    for (QToolButton* button : {b.first, b.prior, b.next, b.last}) {
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        // Without a focus policy, a click on a button leaves the keyboard focus where it was.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

}  // namespace
}  // namespace kodrun
