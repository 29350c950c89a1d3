/*
 * Checks the table model that shows a data set through a DataSource, without a grid widget. The
 * tests change the data set by opening, filtering, moving or closing it, then compare the model's
 * rows, columns, texts and signals with the new state. A change of contents or locale must reset
 * the model once, while a move of the current record must touch the row header alone. One test
 * lets Qt's model tester watch the signals and collects its complaints through a message handler
 * for the whole process.
 */
#include "controls/DBGridModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

// Collects what QAbstractItemModelTester reports, so that a broken model fails the test
// with the tester's own words instead of ending the process.
class ModelTesterMessages {
  public:
    ModelTesterMessages() {
        // The list is set before the handler is installed, so a message that arrives at once has
        // somewhere to go. The pointer is shared by all objects of the class, so two of them must
        // not be alive together.
        messages_ = &list_;
        previous_ = qInstallMessageHandler(&Handler);
    }
    ~ModelTesterMessages() {
        // The earlier handler is put back first; the null pointer then keeps Handler() from
        // writing to a list that is being destroyed.
        qInstallMessageHandler(previous_);
        messages_ = nullptr;
    }
    const QStringList& list() const { return list_; }

  private:
    // Qt takes a plain function pointer without user data, so the handler is static and finds the
    // list through messages_. Messages of other categories are dropped while it is installed, not
    // passed on to the earlier handler.
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (messages_ != nullptr && context.category != nullptr &&
            QByteArray(context.category).startsWith("qt.modeltest")) {
            messages_->append(text);
        }
    }
    static inline QStringList* messages_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList list_;
};

TEST(DBGridModel, StaysConsistentThroughOpenFilterAndClose) {
    test::TestDataSet data(test::TestDataSet::Numbered(30));
    ClientDataSet& set = data.set();
    // The set starts closed so that the tester also sees the model go from no rows to 30.
    set.close();
    DataSource source(&set);
    DBGridModel model(&source);
    // Declared before the tester, so it is already collecting when the tester makes its first
    // checks and is destroyed after it.
    ModelTesterMessages messages;
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    EXPECT_EQ(model.rowCount(), 0);
    set.open();
    EXPECT_EQ(model.rowCount(), 30);
    set.setFilter("CODE=1");
    set.setFiltered(true);
    EXPECT_EQ(model.rowCount(), 10);
    // With the switch on, a new filter text takes effect at once; the 10 rows go to 0 without
    // another setFiltered().
    set.setFilter("CODE=7");  // nothing matches
    EXPECT_EQ(model.rowCount(), 0);
    set.setFiltered(false);
    EXPECT_EQ(model.rowCount(), 30);
    // The current record is the last one when the set closes, so the model has to drop a current
    // row far from the top.
    set.last();
    set.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(messages.list().isEmpty()) << messages.list().join('\n').toStdString();
}

TEST(DBGridModel, ColumnsAreTheVisibleFieldsTitledWithTheirLabels) {
    test::TestDataSet data({{1, 0, "\xC0\xE1\xE2", 12059, true, ""}});
    DataSource source(&data.set());
    DBGridModel model(&source);
    model.setLocale(QLocale(QLocale::Russian, QLocale::Russia));

    ASSERT_EQ(model.columnCount(), 3);  // NUM, NAME, DAY; CODE and NOTE are hidden
    // A column number is not a field number: hidden fields take no column, so fieldOfColumn() has
    // to translate.
    const std::size_t fields[] = {test::kNum, test::kName, test::kDay};
    const char* titles[] = {"N\xD0\xBF/\xD0\xBF", "\xD0\x98\xD0\xBC\xD1\x8F",
                            "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0"};  // Nп/п, Имя, Дата
    const int widths[] = {4, 16, 10};
    const char* values[] = {"1", "\xD0\x90\xD0\xB1\xD0\xB2", "07.01.2003"};  // 1, Абв, date
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(model.fieldOfColumn(c), fields[c]);
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        EXPECT_EQ(model.displayWidthOfColumn(c), widths[c]);
        EXPECT_EQ(model.data(model.index(0, c)).toString(), QString::fromUtf8(values[c]));
    }
    // Numbers are right-aligned, texts left-aligned; nothing is editable.
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsSelectable);
}

TEST(DBGridModel, LocaleChangesTheShownValues) {
    test::TestDataSet data({{2.5, 0, "", 12059, true, ""}});
    DataSource source(&data.set());
    DBGridModel model(&source);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2.5"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("1/7/03"));
    // The width follows the locale's date format and not the value: "1/7/03" has six characters,
    // yet the column is 8 wide. In the Russian locale the same column is 10 wide.
    EXPECT_EQ(model.displayWidthOfColumn(2), 8);
    model.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2,5"));
}

TEST(DBGridModel, ResetsOncePerDataEventAndOnlyMarksTheRowOnAMove) {
    test::TestDataSet data(test::TestDataSet::Numbered(5));
    ClientDataSet& set = data.set();
    DataSource source(&set);
    DBGridModel model(&source);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);

    // A reset would make a view lose its selection, so a move must be told through the header
    // alone. The mark leaves row 0, current until now, and appears on row 3.
    set.moveTo(3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(headers.isEmpty());
    EXPECT_FALSE(model.headerData(3, Qt::Vertical, Qt::DecorationRole).isNull());
    EXPECT_TRUE(model.headerData(0, Qt::Vertical, Qt::DecorationRole).isNull());

    set.setFilter("CODE=1");  // the switch is off: only stored
    EXPECT_EQ(resets.count(), 0);
    set.setFiltered(true);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(DBGridModel, ForgetsADataSourceThatIsDestroyed) {
    test::TestDataSet data(test::TestDataSet::Numbered(5));
    auto* source = new DataSource(&data.set());
    DBGridModel model(source);
    ASSERT_EQ(model.rowCount(), 5);
    // The model outlives its source here. It must then report an empty table, columns included,
    // and not ask the destroyed object.
    delete source;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    data.set().next();  // nothing is listening any more
}

}  // namespace
}  // namespace kodrun
