// The three lists kept in step: the groups follow the topic, the functions follow the group
// while the binding box is ticked, with the groups box caption and the description's tool-tip.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "tests/support/WindowFixture.h"

namespace kodrun::test {
namespace {

using Linking = WindowTest;

QString TipFor(const QString& functionName) {
    return QStringLiteral(u"Описание функции (процедуры): ") + functionName;
}

// A code that no test function has gives an empty name. The steps below rely on this with code 0:
// the expected tool-tip is then the prefix alone, ending in a colon and a space.
QString FunctionName(long long code) {
    for (const TestFunction& f : TestFunctions()) {
        if (static_cast<long long>(f.code) == code)
            return f.name;
    }
    return QString();
}

TEST_F(Linking, OpeningLinksTheListsAndNamesTheCurrentFunction) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    // "&" in a topic's name is shown as it is.
    EXPECT_EQ(form.GroupBox1->title(), QStringLiteral(u"Строки && текст"));
    EXPECT_EQ(form.ClientDataSetObj->filter(), "CODETOP=10");
    // With this filter the first function is 1002, whereas the unfiltered list starts with 2002,
    // so the tool-tip tells the two states apart.
    EXPECT_EQ(form.ClientDataSetFunc->filter(), "CODEOBJ=100");
    // The function current once the list is narrowed, not the first of the whole catalogue.
    EXPECT_EQ(form.FuncInfo->toolTip(), TipFor(FunctionName(1002)));
}

TEST_F(Linking, TopicAndGroupChangesNarrowTheLists) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    struct Step {
        const char* what;
        std::function<void(TForm1&)> move;
        QString caption;
        std::vector<long long> groups;
        std::vector<long long> functions;
        long long named;  // the function in the tool-tip; 0: none
        int groupRow;     // the current group's row; -1: none
    };
    // The steps build on each other and must stay in this order. "second group" reaches 101
    // because the step before it went back to the first topic, whose groups are 100 and 101; under
    // the second topic, with group 200 alone, next() would have no group to move to.
    const Step steps[] = {
        {"second topic",
         [](TForm1& f) { f.ClientDataSetTop->next(); },
         QStringLiteral(u"Даты"),
         {200},
         {2002, 2001},
         2002,
         0},
        {"topic without groups",
         [](TForm1& f) { f.ClientDataSetTop->last(); },
         QStringLiteral(u"Пустая тема"),
         {},
         {},
         0,
         -1},
        {"first topic again",
         [](TForm1& f) { f.ClientDataSetTop->first(); },
         QStringLiteral(u"Строки && текст"),
         {100, 101},
         {1002, 1001},
         1002,
         0},
        {"second group",
         [](TForm1& f) { f.ClientDataSetObj->next(); },
         QStringLiteral(u"Строки && текст"),
         {100, 101},
         {1003},
         1003,
         1},
        {"moved to a row",
         [](TForm1& f) { f.ClientDataSetTop->moveTo(1); },
         QStringLiteral(u"Даты"),
         {200},
         {2002, 2001},
         2002,
         0},
    };
    for (const Step& s : steps) {
        s.move(form);
        EXPECT_EQ(form.GroupBox1->title(), s.caption) << s.what;
        EXPECT_EQ(Codes(*form.ClientDataSetObj), s.groups) << s.what;
        EXPECT_EQ(Codes(*form.ClientDataSetFunc), s.functions) << s.what;
        EXPECT_EQ(form.FuncInfo->toolTip(), TipFor(FunctionName(s.named))) << s.what;
        // recNo() counts from 0: group 101, the second of {100, 101}, is row 1.
        EXPECT_EQ(form.ClientDataSetObj->recNo(), s.groupRow) << s.what;
    }
    // A topic without groups filters the functions by the CODE of no group, read as 0.
    form.ClientDataSetTop->last();
    EXPECT_EQ(form.ClientDataSetFunc->filter(), "CODEOBJ=0");
    EXPECT_TRUE(user_.errors.empty());
}

TEST_F(Linking, BindingBoxShowsEveryFunctionSortedAndNarrowsAgain) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    // Leaving the first group matters for the end of the test: ticking the box again must give
    // {1003}. From group 100 a correct result would look the same as a jump back to the first
    // group.
    form.ClientDataSetObj->next();  // group 101

    form.CheckBox1->setChecked(false);
    EXPECT_FALSE(form.ClientDataSetFunc->filtered());
    EXPECT_EQ(Codes(*form.ClientDataSetFunc),
              (std::vector<long long>{2002, 1002, 2001, 1003, 1001}));
    // The tool-tip changes from 1003 to 2002, the first row of the full list, although group 101
    // is still the current group.
    EXPECT_EQ(form.FuncInfo->toolTip(), TipFor(FunctionName(2002)));
    // The groups are not touched.
    EXPECT_EQ(Codes(*form.ClientDataSetObj), (std::vector<long long>{100, 101}));
    EXPECT_EQ(form.ClientDataSetObj->recNo(), 1);

    form.CheckBox1->setChecked(true);
    EXPECT_EQ(Codes(*form.ClientDataSetFunc), (std::vector<long long>{1003}));
    EXPECT_EQ(form.FuncInfo->toolTip(), TipFor(FunctionName(1003)));
}

TEST_F(Linking, MovingAmongTheFunctionsKeepsTheToolTip) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    const QString tip = form.FuncInfo->toolTip();
    // The tool-tip changes with the contents of the list, not with moves inside it. Here the
    // current function becomes 1001 while the tool-tip goes on naming 1002.
    form.ClientDataSetFunc->next();
    EXPECT_EQ(form.ClientDataSetFuncCODE->AsInteger(), 1001);
    EXPECT_EQ(form.FuncInfo->toolTip(), tip);
    form.DBGrid2->setCurrentIndex(form.DBGrid2->model()->index(0, 0));
    EXPECT_EQ(form.ClientDataSetFuncCODE->AsInteger(), 1002);
    EXPECT_EQ(form.FuncInfo->toolTip(), tip);
}

TEST_F(Linking, ToolTipShowsAFunctionNameAsPlainText) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    form.ClientDataSetTop->next();  // the first function of the group: 2002
    const QString tip = TipFor(QStringLiteral("Function <b>Bold</b>(x) & more"));
    ASSERT_EQ(form.FuncInfo->toolTip(), tip);

    // The event is sent straight to the control, so the test needs no mouse pointer and no wait
    // for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form.FuncInfo->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(form.FuncInfo, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    // Reading the shown text as HTML and turning it back into plain text must give the name
    // unchanged, which needs "<" and "&" to be escaped. Taken as markup, "<b>Bold</b>" would come
    // back as "Bold".
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), tip);
    QToolTip::hideText();
}

TEST_F(Linking, ClosedFunctionsSetOnlyResetsTheToolTip) {
    WriteTestCatalogue(folder_, {"Func.cds"});
    server_.failConnectWith("no server");
    TForm1& form = start();
    ASSERT_FALSE(form.ClientDataSetFunc->active());
    form.ClientDataSetTop->next();
    // A closed set gives the bare caption, without the colon that an open but empty list leaves in
    // the tool-tip.
    EXPECT_EQ(form.FuncInfo->toolTip(), QStringLiteral(u"Описание функции (процедуры)"));
    EXPECT_EQ(Codes(*form.ClientDataSetObj), (std::vector<long long>{200}));
}

TEST_F(Linking, GridModelStaysConsistentThroughOpenFilterAndClose) {
    WriteTestCatalogue(folder_);
    // create() and runFormCreate() are called apart so that the testers are attached in between
    // and also check what the models signal while the form opens its data.
    create();
    QAbstractItemModelTester grid2(form_->DBGrid2->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester grid1(form_->DBGrid1->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    runFormCreate();
    form_->show();
    waitForFirstTick();
    form_->ClientDataSetTop->next();
    form_->ClientDataSetTop->last();
    form_->CheckBox1->setChecked(false);
    // The topic changes while the box is unticked. Ticking it must then filter by the group
    // current at that moment, 100, with its two functions 1002 and 1001; a filter left from the
    // empty topic would give no rows.
    form_->ClientDataSetTop->first();
    form_->CheckBox1->setChecked(true);
    EXPECT_EQ(form_->DBGrid2->model()->rowCount(), 2);
    EXPECT_TRUE(form_->close());
    // The form object outlives close(), so its grid can still be asked for its rows.
    EXPECT_EQ(form_->DBGrid2->model()->rowCount(), 0);
}

}  // namespace
}  // namespace kodrun::test
