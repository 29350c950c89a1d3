// The search box of the real window: what it finds in the current topic or the whole
// catalogue, Enter making a function current with the binding on and off, the mark in the
// text pane and F3, Escape, the box during an exchange run, and typing on a large catalogue
// while searches run. Searching itself moves no record, sets no filter and writes no file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "controls/DBMemo.h"
#include "engine/ClientDataSet.h"
#include "tests/support/CatalogueFixture.h"
#include "tests/support/WindowFixture.h"
#include "tools/CatalogueGenerator.h"
#include "ui/SearchPanel.h"

namespace kodrun::test {
namespace {

// Types one character as the keyboard does (QTest's key clicks know ASCII only).
void TypeChar(QWidget* widget, QChar c) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        TypeChar(widget, c);
}

class SearchPanelTest : public WindowTest {
  protected:
    SearchPanel& panel() { return *form_->searchPanel; }

    // Types the text into the box and waits until its hits are listed.
    void search(const QString& text) {
        panel().box()->setFocus();
        panel().box()->clear();
        TypeText(panel().box(), text);
        QTRY_VERIFY_WITH_TIMEOUT(!panel().busy() && panel().listedText() == text, 30000);
    }
    std::vector<long long> hitCodes() {
        std::vector<long long> codes;
        for (const SearchHit& h : panel().hits())
            codes.push_back(static_cast<long long>(panel().index()->function(h.function).code));
        return codes;
    }
    long long current(ClientDataSet& set) {
        return set.isEmpty() ? -1 : set.fieldByName("CODE").AsInteger();
    }

    struct State {
        std::string topicsFilter, groupsFilter, functionsFilter;
        bool groupsFiltered, functionsFiltered;
        long long topic, group, function;
        std::string files;
        bool operator==(const State&) const = default;
    };
    State state() {
        TForm1& f = *form_;
        return State{f.ClientDataSetTop->filter(),
                     f.ClientDataSetObj->filter(),
                     f.ClientDataSetFunc->filter(),
                     f.ClientDataSetObj->filtered(),
                     f.ClientDataSetFunc->filtered(),
                     current(*f.ClientDataSetTop),
                     current(*f.ClientDataSetObj),
                     current(*f.ClientDataSetFunc),
                     ReadFileBytes(path("Top.cds")) + ReadFileBytes(path("Obj.cds")) +
                         ReadFileBytes(path("Func.cds"))};
    }
};

TEST_F(SearchPanelTest, FindsInTheWholeCatalogueOrTheCurrentTopicAndMovesNothing) {
    WriteTestCatalogue(folder_);
    start();
    QTRY_VERIFY(panel().index() != nullptr);
    State before = state();

    search(QStringLiteral(u"функция"));
    EXPECT_EQ(hitCodes(), (std::vector<long long>{1002, 2001, 1001}));
    EXPECT_TRUE(panel().resultList()->isVisible());
    EXPECT_EQ(panel().resultList()->model()->rowCount(), 3);
    EXPECT_EQ(panel().resultList()->model()->index(0, 0).data().toString(),
              QStringLiteral(u"Функция ВхождениеСтроки(Стр)"));

    panel().scopeSwitch()->setCurrentIndex(1);  // the current topic, "Строки & текст"
    QTRY_VERIFY(!panel().busy());
    EXPECT_EQ(hitCodes(), (std::vector<long long>{1002, 1001}));
    // Another topic: its hits.
    form_->ClientDataSetTop->next();
    QTRY_VERIFY(!panel().busy());
    EXPECT_EQ(hitCodes(), (std::vector<long long>{2001}));
    form_->ClientDataSetTop->first();
    QTRY_VERIFY(!panel().busy());

    // ё and е, and the match shown in its context.
    panel().scopeSwitch()->setCurrentIndex(0);
    search(QStringLiteral(u"НАЙТИ(СТР, \"Е"));
    EXPECT_EQ(hitCodes(), (std::vector<long long>{1001}));
    EXPECT_EQ(panel().resultList()->model()->index(0, 0).data().toString(),
              QStringLiteral(u"Функция НайтиСлово(Стр)  \u2014  Возврат Найти(Стр, \"ё\");"));

    search(QStringLiteral(u"ДеньНед"));
    EXPECT_EQ(hitCodes(), (std::vector<long long>{2001}));
    EXPECT_EQ(state(), before) << "searching changes no filter, record or file";

    QTest::keyClick(panel().box(), Qt::Key_Escape);
    EXPECT_EQ(panel().box()->text(), QString());
    EXPECT_TRUE(panel().hits().empty());
    EXPECT_FALSE(panel().resultList()->isVisible());
    EXPECT_EQ(state(), before);
}

TEST_F(SearchPanelTest, EnterMakesTheFunctionCurrentThroughItsTopicAndGroup) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    QTRY_VERIFY(panel().index() != nullptr);
    const std::string files = state().files;

    search(QStringLiteral(u"ДеньНедели"));
    QTest::keyClick(panel().box(), Qt::Key_Return);
    EXPECT_EQ(current(*form.ClientDataSetTop), 20);
    EXPECT_EQ(current(*form.ClientDataSetObj), 200);
    EXPECT_EQ(current(*form.ClientDataSetFunc), 2001);
    // The linking ran as a click in the lists runs it.
    EXPECT_EQ(form.GroupBox1->title(), QStringLiteral(u"Даты"));
    EXPECT_EQ(form.ClientDataSetObj->filter(), "CODETOP=20");
    EXPECT_EQ(form.ClientDataSetFunc->filter(), "CODEOBJ=200");
    EXPECT_TRUE(form.ClientDataSetFunc->filtered());
    EXPECT_FALSE(panel().resultList()->isVisible()) << "the list makes way for the function";

    // A click on a hit in another group of another topic.
    search(QStringLiteral(u"заменить"));
    const QRect row = panel().resultList()->visualRect(panel().resultList()->model()->index(0, 0));
    QTest::mouseClick(panel().resultList()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(current(*form.ClientDataSetTop), 10);
    EXPECT_EQ(current(*form.ClientDataSetObj), 101);
    EXPECT_EQ(current(*form.ClientDataSetFunc), 1003);
    EXPECT_EQ(state().files, files) << "a jump writes no file";
}

TEST_F(SearchPanelTest, WithTheBindingOffOnlyTheFunctionMoves) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    form.CheckBox1->setChecked(false);
    QTRY_VERIFY(panel().index() != nullptr);
    State before = state();

    search(QStringLiteral(u"ДеньНедели"));
    QTest::keyClick(panel().box(), Qt::Key_Return);
    EXPECT_EQ(current(*form.ClientDataSetFunc), 2001);
    State after = state();
    EXPECT_EQ(after.function, 2001);
    after.function = before.function;
    EXPECT_EQ(after, before) << "topic, group and filters stay";
    EXPECT_FALSE(form.ClientDataSetFunc->filtered());
}

TEST_F(SearchPanelTest, TheTextPaneMarksTheFirstMatchAndF3TheNext) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    QTRY_VERIFY(panel().index() != nullptr);

    search(QStringLiteral(u"найти"));
    ASSERT_FALSE(panel().hits().empty());
    EXPECT_EQ(hitCodes().front(), 1001);
    QTest::keyClick(panel().box(), Qt::Key_Return);
    ASSERT_EQ(current(*form.ClientDataSetFunc), 1001);
    const QString text = form.FuncText->toPlainText();
    const int first = text.indexOf(QStringLiteral(u"Найти"));
    const int second = text.indexOf(QStringLiteral(u"Найти"), first + 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(form.FuncText->textCursor().selectionStart(), first);
    EXPECT_EQ(form.FuncText->textCursor().selectedText(), QStringLiteral(u"Найти"));

    QTest::keyClick(&form, Qt::Key_F3);
    EXPECT_EQ(form.FuncText->textCursor().selectionStart(), second);
    // After the last one, the first again.
    QTest::keyClick(&form, Qt::Key_F3);
    EXPECT_EQ(form.FuncText->textCursor().selectionStart(), first);
    // The pane's text itself is as it was.
    EXPECT_EQ(form.FuncText->toPlainText(), text);

    // Ctrl+F brings the focus back to the box with its text selected.
    form.FuncText->setFocus();
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(panel().box()->hasFocus());
    EXPECT_EQ(panel().box()->selectedText(), QStringLiteral(u"найти"));
}

TEST_F(SearchPanelTest, TheBoxIsDisabledWhileAnExchangeRuns) {
    WriteTestCatalogue(folder_);
    TForm1& form = start();
    {
        Catalogue::Run run(*form.catalogue);
        EXPECT_FALSE(panel().box()->isEnabled());
        {
            Catalogue::Run nested(*form.catalogue);  // the connect run's refresh
        }
        EXPECT_FALSE(panel().box()->isEnabled());
    }
    EXPECT_TRUE(panel().box()->isEnabled());
}

TEST_F(SearchPanelTest, EveryKeyIsHandledWhileSearchesRunOnALargeCatalogue) {
    CatalogueGenerator(60000, 4).writeFiles(folder_);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(panel().index() != nullptr, 60000);

    // Each key starts a search over the whole catalogue; the next comes before it has ended.
    const QString word = QStringLiteral(u"ОбщНазн Запрос е");
    panel().box()->setFocus();
    int searchesSeenRunning = 0;
    for (const QChar c : word) {
        TypeChar(panel().box(), c);
        searchesSeenRunning += panel().busy() ? 1 : 0;
    }
    EXPECT_EQ(panel().box()->text(), word) << "no key was lost";
    EXPECT_GT(searchesSeenRunning, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel().busy(), 30000);
    EXPECT_EQ(panel().listedText(), word);
    const std::vector<SearchHit> expected =
        FunctionSearch::run(*panel().index(), SearchQuery{Cp("ОбщНазн Запрос е")});
    ASSERT_EQ(panel().hits().size(), expected.size());

    // Backspaces are keys too: the list follows the last one.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(panel().box(), Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!panel().busy(), 30000);
    EXPECT_EQ(panel().listedText(), QStringLiteral(u"ОбщНазн"));
    const std::vector<SearchHit> abbreviations =
        FunctionSearch::run(*panel().index(), SearchQuery{Cp("ОбщНазн")});
    ASSERT_EQ(panel().hits().size(), abbreviations.size());
    for (std::size_t i = 0; i < abbreviations.size(); ++i)
        ASSERT_EQ(panel().hits()[i].function, abbreviations[i].function);
}

}  // namespace
}  // namespace kodrun::test
