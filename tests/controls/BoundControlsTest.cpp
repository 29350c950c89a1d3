// The single-field controls: DBEdit, DBText and DBMemo.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include "controls/DBEdit.h"
#include "controls/DBMemo.h"
#include "controls/DBText.h"
#include "controls/DataSource.h"
#include "tests/support/TestDataSet.h"
#include "util/Error.h"

namespace kodrun {
namespace {

class BoundControlsTest : public ::testing::Test {
  protected:
    // The controls format dates by the default locale, and the expected texts such as 07.01.2003
    // are Russian. Setting it here keeps the tests independent of the machine's own settings.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // The default locale is shared by the whole process, so it is set to the C locale for the
    // tests that run after these.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(BoundControlsTest, ShowTheCurrentRecordAndFollowIt) {
    // The day 12059, counted from 1 January 1970, is 7 January 2003. The false in the second
    // record makes its day empty, so the 0 beside it is not shown as a date. The names are stored
    // one byte a letter: six bytes here become twelve in the UTF-8 text expected below.
    test::TestDataSet data({{1, 0, "\xCF\xE5\xF0\xE2\xFB\xE9", 12059, true, "one"},
                            {2, 0, "<b>&amp; two</b>", 0, false, ""}});
    ClientDataSet& set = data.set();
    DataSource source(&set);
    DBEdit date;
    DBEdit name;
    DBText label;
    DBMemo memo;
    date.setDataSource(&source, "DAY");
    name.setDataSource(&source, "name");  // field names ignore letter case
    label.setDataSource(&source, "NAME");
    memo.setDataSource(&source, "NOTE");

    EXPECT_EQ(date.text(), QStringLiteral("07.01.2003"));
    EXPECT_EQ(name.text(), QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x80\xD0\xB2\xD1\x8B\xD0\xB9"));
    EXPECT_EQ(label.text(), name.text());
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("one"));

    set.next();
    EXPECT_EQ(date.text(), QString());  // an empty date
    // The text must appear as stored: the tags stay visible and "&amp;" is not turned into "&".
    EXPECT_EQ(label.text(), QStringLiteral("<b>&amp; two</b>"));
    EXPECT_EQ(memo.toPlainText(), QString());

    // Closing clears the controls but keeps their bindings. After open() they fill again without
    // another setDataSource(), and from the first record, although the second was current before.
    set.close();
    for (const QString& text : {date.text(), name.text(), label.text(), memo.toPlainText()}) {
        EXPECT_EQ(text, QString());
    }
    set.open();
    EXPECT_EQ(date.text(), QStringLiteral("07.01.2003"));
}

TEST_F(BoundControlsTest, EditsAreReadOnlyAndSilver) {
    DBEdit edit;
    DBMemo memo;
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_TRUE(memo.isReadOnly());
}

TEST_F(BoundControlsTest, RefreshOncePerEvent) {
    test::TestDataSet data(test::TestDataSet::Numbered(6));
    ClientDataSet& set = data.set();
    DataSource source(&set);
    QSignalSpy dataEvents(&source, &DataSource::dataChanged);
    QSignalSpy moveEvents(&source, qOverload<>(&DataSource::currentChanged));
    DBMemo memo;
    memo.setDataSource(&source, "NAME");
    // The spy is created after the binding, so the first filling of the memo is not counted.
    QSignalSpy refreshes(&memo, &QPlainTextEdit::textChanged);

    set.next();
    EXPECT_EQ(moveEvents.count(), 1);
    EXPECT_EQ(dataEvents.count(), 0);
    EXPECT_EQ(refreshes.count(), 1);

    set.setFilter("CODE=1");
    // Setting the filter text while the switch is off changes nothing, so this line causes the
    // single event. It may be of either kind, hence the sum: one from next() and one from here.
    set.setFiltered(true);
    EXPECT_EQ(moveEvents.count() + dataEvents.count(), 2);
    EXPECT_EQ(refreshes.count(), 2);
    EXPECT_EQ(memo.toPlainText(),
              QString::fromUtf8("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C 1"));

    // The filtered list still has a later record to go to, so the first call is a real move and
    // brings the count to 3.
    set.last();
    set.last();  // already there: no event, no refresh
    EXPECT_EQ(refreshes.count(), 3);
}

TEST_F(BoundControlsTest, AnUnknownFieldIsRefused) {
    test::TestDataSet data(test::TestDataSet::Numbered(1));
    DataSource source(&data.set());
    DBEdit edit;
    edit.setObjectName(QStringLiteral("DBEdit9"));
    try {
        edit.setDataSource(&source, "NOSUCH");
        // FAIL() returns from the test and throws nothing, so the handler below sees what
        // setDataSource() threw.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "DBEdit9: Field 'NOSUCH' not found");
    }
}

TEST_F(BoundControlsTest, ForgetADataSourceThatIsDestroyed) {
    test::TestDataSet data(test::TestDataSet::Numbered(2));
    // The source is on the heap so that it can be destroyed while the three controls still live.
    auto* source = new DataSource(&data.set());
    DBEdit edit;
    DBText label;
    DBMemo memo;
    edit.setDataSource(source, "NAME");
    label.setDataSource(source, "NAME");
    memo.setDataSource(source, "NAME");
    ASSERT_FALSE(edit.text().isEmpty());
    delete source;
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    // A move after the source has gone would reach a dead object if the data set still held it as
    // a listener.
    data.set().next();
}

TEST_F(BoundControlsTest, MemoLineBreaks) {
    struct Case {
        const char* stored;  // CP1251
        int lines;           // lines in the pane
        const char* crlf;    // textCrLfCp1251()
    };
    // In "a\n\rb" the LF ends the line "a" and the lone CR ends an empty line, so "b" is the
    // third. A text that ends with a break has an empty last line, which is why "a\r\n" counts as
    // 2, and an empty document still has one line.
    const Case cases[] = {
        {"", 1, ""},
        {"one line", 1, "one line"},
        {"a\nb", 2, "a\r\nb"},
        {"a\rb", 2, "a\r\nb"},
        {"a\r\nb", 2, "a\r\nb"},      // CR LF is one break, not two
        {"a\n\rb", 3, "a\r\n\r\nb"},  // LF then CR: two breaks
        {"a\r\n", 2, "a\r\n"},        // a break at the end is kept
        {"a\r\n\r\n", 3, "a\r\n\r\n"},
        {"\r\n", 2, "\r\n"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2\xA0\xEC\xE8\xF0\n\tx", 2,
         "\xCF\xF0\xE8\xE2\xE5\xF2\xA0\xEC\xE8\xF0\r\n\tx"},  // no-break space and tab kept
    };
    std::vector<test::TestRecord> records;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // An empty note would be stored as null; the first case covers that.
        records.push_back({static_cast<double>(i), 0, "x", 0, true, cases[i].stored});
    }
    test::TestDataSet data(records);
    DataSource source(&data.set());
    DBMemo memo;
    memo.setDataSource(&source, "NOTE");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Rows count from 0 and keep the order in which the records were added, so the row number
        // is also the case number.
        data.set().moveTo(i);
        EXPECT_EQ(memo.document()->blockCount(), cases[i].lines) << "case " << i;
        // Whatever break was stored, CR LF comes out. The byte A0 must also survive:
        // QTextDocument::toPlainText() turns a no-break space into an ordinary one, so its result
        // alone would not do here.
        EXPECT_EQ(memo.textCrLfCp1251(), cases[i].crlf) << "case " << i;
    }
}

}  // namespace
}  // namespace kodrun
