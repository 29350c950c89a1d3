// 1C highlighting in a text pane: the class each token is shown with, in one step or many,
// a replaced text, a routine long enough to be highlighted from the event loop, and a pane
// whose text, clipboard text and exported text stay those of an unhighlighted one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "controls/BslHighlighter.h"
#include "controls/DBMemo.h"
#include "controls/DataSource.h"
#include "tests/support/TestDataSet.h"

namespace kodrun {
namespace {

struct Mark {
    const char* fragment;  // UTF-8; found after the previous mark
    BslTokenKind kind;
};

// The class the pane shows at `position` for `length` characters, or -1 when no format of
// the highlighter covers exactly that range.
int KindAt(QTextDocument& document, int position, int length) {
    const QTextBlock block = document.findBlock(position);
    const int at = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (r.start == at && r.length == length) {
            return r.format.property(BslHighlighter::kTokenKindProperty).toInt();
        }
    }
    return -1;
}

void ExpectMarks(QTextDocument& document, const std::vector<Mark>& marks) {
    const QString text = document.toPlainText();
    int from = 0;
    for (const Mark& m : marks) {
        const QString fragment = QString::fromUtf8(m.fragment);
        const int at = static_cast<int>(text.indexOf(fragment, from));
        ASSERT_GE(at, 0) << m.fragment;
        EXPECT_EQ(KindAt(document, at, static_cast<int>(fragment.size())), static_cast<int>(m.kind))
            << m.fragment;
        from = at + static_cast<int>(fragment.size());
    }
}

const char* const kRoutine =
    "// Описание: Процедура в комментарии\n"
    "&НаСервере\n"
    "Асинх Функция Загрузить(Знач Счётчик = 1.5, Дата = '20240101') Экспорт\n"
    "\t#Область Внутри\n"
    "\tТекст = \"ВЫБРАТЬ\n"
    "\t|\tКонецФункции КАК Поле\n"
    "\t// замечание в запросе\n"
    "\t|ГДЕ \"\"х\"\"\";\n"
    "\tА = \"中😀\"; Если А Тогда ~Метка: КонецЕсли;\n"
    "\tРезультат = Ждать Запрос.Выполнить();\n"
    "\tПерейти ~Метка;\n"
    "\t#КонецОбласти\n"
    "КонецФункции";

const std::vector<Mark> kRoutineMarks = {
    {"// Описание: Процедура в комментарии", BslTokenKind::Comment},
    {"&НаСервере", BslTokenKind::Directive},
    {"Асинх", BslTokenKind::Keyword},
    {"Функция", BslTokenKind::Keyword},
    {"Загрузить", BslTokenKind::Identifier},
    {"(", BslTokenKind::Operator},
    {"Знач", BslTokenKind::Keyword},
    {"Счётчик", BslTokenKind::Identifier},
    {"1.5", BslTokenKind::Number},
    {"'20240101'", BslTokenKind::Date},
    {"Экспорт", BslTokenKind::Keyword},
    {"#Область Внутри", BslTokenKind::Preprocessor},
    {"\"ВЫБРАТЬ", BslTokenKind::String},
    {"|\tКонецФункции КАК Поле", BslTokenKind::String},
    {"// замечание в запросе", BslTokenKind::Comment},
    {"|ГДЕ \"\"х\"\"\"", BslTokenKind::String},
    // Characters CP1251 lacks, one of them two UTF-16 units, move nothing after them.
    {"\"中😀\"", BslTokenKind::String},
    {"Если", BslTokenKind::Keyword},
    {"~Метка", BslTokenKind::Label},
    {"КонецЕсли", BslTokenKind::Keyword},
    {"Ждать", BslTokenKind::Keyword},
    {"Выполнить", BslTokenKind::Identifier},
    {"Перейти", BslTokenKind::Keyword},
    {"~Метка", BslTokenKind::Label},
    {"#КонецОбласти", BslTokenKind::Preprocessor},
    {"КонецФункции", BslTokenKind::Keyword},
};

void RunEventsUntilDone(BslHighlighter& highlighter) {
    while (highlighter.pending()) {
        QApplication::processEvents();
    }
}

TEST(BslHighlighterTest, ShowsEveryTokenWithItsClassInOneStepOrLineByLine) {
    for (int stepMs : {BslHighlighter::kStepMilliseconds, 0}) {
        SCOPED_TRACE(stepMs);
        QPlainTextEdit pane;
        auto* highlighter = new BslHighlighter(pane.document());
        highlighter->setStepMilliseconds(stepMs);
        pane.setPlainText(QString::fromUtf8(kRoutine));
        RunEventsUntilDone(*highlighter);
        ExpectMarks(*pane.document(), kRoutineMarks);
    }
}

TEST(BslHighlighterTest, ANewTextIsHighlightedAfreshAndAnEarlierTextIsTaken) {
    QPlainTextEdit pane;
    pane.setPlainText(QString::fromUtf8("Процедура А()\nКонецПроцедуры"));
    auto* highlighter = new BslHighlighter(pane.document());  // attached to a filled pane
    highlighter->finish();
    ExpectMarks(*pane.document(),
                {{"Процедура", BslTokenKind::Keyword}, {"КонецПроцедуры", BslTokenKind::Keyword}});
    // A text that leaves a string open, then one where the same lines are code.
    pane.setPlainText(QString::fromUtf8("А = \"открыта\n|Процедура"));
    highlighter->finish();
    ExpectMarks(*pane.document(), {{"|Процедура", BslTokenKind::String}});
    pane.setPlainText(QString::fromUtf8("А = 1;\nПроцедура"));
    highlighter->finish();
    ExpectMarks(*pane.document(),
                {{"1", BslTokenKind::Number}, {"Процедура", BslTokenKind::Keyword}});
}

TEST(BslHighlighterTest, AnEditCarriesAnOpenedOrClosedStringOnToTheLinesBelow) {
    QPlainTextEdit pane;
    auto* highlighter = new BslHighlighter(pane.document());
    pane.setPlainText(QString::fromUtf8("А = 1;\n|Процедура Б\n|Конец\";\nКонецПроцедуры\nВ = 2;"));
    highlighter->finish();
    const std::vector<Mark> code = {{"А", BslTokenKind::Identifier},
                                    {"Процедура", BslTokenKind::Keyword},
                                    {"Конец", BslTokenKind::Identifier},
                                    {"КонецПроцедуры", BslTokenKind::Keyword},
                                    {"2", BslTokenKind::Number}};
    ExpectMarks(*pane.document(), code);
    // An opening quote on the first line makes the next two lines part of the string.
    QTextCursor cursor(pane.document());
    cursor.setPosition(4);
    cursor.insertText(QStringLiteral("\""));
    highlighter->finish();
    ExpectMarks(*pane.document(), {{"\"1;", BslTokenKind::String},
                                   {"|Процедура Б", BslTokenKind::String},
                                   {"|Конец\"", BslTokenKind::String},
                                   {"КонецПроцедуры", BslTokenKind::Keyword},
                                   {"2", BslTokenKind::Number}});
    // Taking it away again makes them code; a change that leaves the state as it was stops.
    cursor.setPosition(4);
    cursor.deleteChar();
    highlighter->finish();
    ExpectMarks(*pane.document(), code);
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("Х"));
    highlighter->finish();
    ExpectMarks(*pane.document(), {{"ХА", BslTokenKind::Identifier},
                                   {"Процедура", BslTokenKind::Keyword},
                                   {"КонецПроцедуры", BslTokenKind::Keyword}});
}

TEST(BslHighlighterTest, ALongRoutineIsFinishedFromTheEventLoop) {
    std::string code = "Процедура Огромная()\n\tТекст = \"ВЫБРАТЬ\n";
    while (code.size() < 300000) {  // more than 140,000 characters (UTF-8: two bytes a letter)
        code += "\t|\tПроцедура КонецПроцедуры Таблица.Поле КАК Поле,\n";
    }
    code += "\t|\";\nКонецПроцедуры";
    const QString text = QString::fromUtf8(code);
    ASSERT_GT(text.size(), 140000);
    QPlainTextEdit pane;
    auto* highlighter = new BslHighlighter(pane.document());
    highlighter->setStepMilliseconds(0);
    pane.setPlainText(text);
    EXPECT_TRUE(highlighter->pending());  // the rest waits for the event loop
    QTextDocument& document = *pane.document();
    EXPECT_EQ(KindAt(document, 0, 9), static_cast<int>(BslTokenKind::Keyword));
    EXPECT_TRUE(document.lastBlock().layout()->formats().isEmpty());
    RunEventsUntilDone(*highlighter);
    const int end = static_cast<int>(text.lastIndexOf(QString::fromUtf8("КонецПроцедуры")));
    EXPECT_EQ(KindAt(document, end, 14), static_cast<int>(BslTokenKind::Keyword));
    const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
    EXPECT_EQ(KindAt(document, middle.position() + 1, middle.length() - 2),
              static_cast<int>(BslTokenKind::String));
}

TEST(BslHighlighterTest, TextClipboardAndExportMatchAnUnhighlightedPane) {
    // Mixed line breaks, a no-break space, tabs, a trailing break, a "?" and Cyrillic.
    const std::string note =
        "\xCF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xE0 \xC0()\r\n\t\xD2 = \"x\xA0y?\";\r\r\n"
        "\xCA\xEE\xED\xE5\xF6\xCF\xF0\xEE\xF6\xE5\xE4\xF3\xF0\xFB // \"\n\n";
    test::TestDataSet data({{1, 0, "a", 0, true, note}});
    DataSource source(&data.set());
    DBMemo plain, highlighted;
    auto* highlighter = new BslHighlighter(highlighted.document());
    plain.setDataSource(&source, "NOTE");
    highlighted.setDataSource(&source, "NOTE");
    highlighter->finish();
    ASSERT_FALSE(highlighted.document()->firstBlock().layout()->formats().isEmpty());

    EXPECT_EQ(highlighted.textCrLfCp1251(), plain.textCrLfCp1251());
    EXPECT_EQ(highlighted.document()->toRawText(), plain.document()->toRawText());
    EXPECT_EQ(highlighted.toPlainText(), plain.toPlainText());
    auto copied = [](DBMemo& memo) {
        memo.selectAll();
        memo.copy();
        return QApplication::clipboard()->mimeData()->text();
    };
    const QString fromPlain = copied(plain);
    EXPECT_FALSE(fromPlain.isEmpty());
    EXPECT_EQ(copied(highlighted), fromPlain);
}

}  // namespace
}  // namespace kodrun
