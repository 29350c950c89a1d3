// The current function's text to the clipboard and to a text file.
#include <QCheckBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>
#include <filesystem>

#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "exchange/UserText.h"
#include "os/FaultInjectionEnv.h"
#include "tests/support/WindowFixture.h"
#include "util/AtomicFile.h"

namespace kodrun::test {
namespace {

namespace fs = std::filesystem;

class TextExport : public WindowTest {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    void SetUp() override {
        WindowTest::SetUp();
        WriteTestCatalogue(folder_);
        start();
        // Every function, sorted: 2002, 1002, 2001, 1003, 1001.
        form_->CheckBox1->setChecked(false);
    }
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        WindowTest::TearDown();
    }
    void selectFunction(long long code) {
        const std::vector<long long> codes = Codes(*form_->ClientDataSetFunc);
        const auto it = std::find(codes.begin(), codes.end(), code);
        ASSERT_NE(it, codes.end());
        form_->ClientDataSetFunc->moveTo(static_cast<std::size_t>(it - codes.begin()));
        ASSERT_EQ(form_->ClientDataSetFuncCODE->AsInteger(), code);
    }
    QString saveAs(const std::string& name) {
        const QString target = QString::fromStdString(path(name));
        user_.nextSaveFileNames.push_back(target);
        form_->SpeedButton5->click();
        return target;
    }
};

TEST_F(TextExport, ClipboardGetsTheWholeTextAndTheCaretGoesToTheStart) {
    selectFunction(1001);
    // The pane is highlighted (formats of its layouts only): what is copied stays the text.
    ASSERT_FALSE(form_->FuncText->document()->firstBlock().layout()->formats().isEmpty());
    QTextCursor cursor = form_->FuncText->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    form_->FuncText->setTextCursor(cursor);

    form_->SpeedButton6->click();
    EXPECT_EQ(
        user_.clipboard,
        QStringLiteral(u"Функция НайтиСлово(Стр)\n\tВозврат Найти(Стр, \"ё\");\nКонецФункции\n"));
    EXPECT_FALSE(form_->FuncText->textCursor().hasSelection());
    EXPECT_EQ(form_->FuncText->textCursor().position(), 0);
    EXPECT_TRUE(user_.errors.empty());

    // Every character as the pane holds it: a no-break space stays one.
    selectFunction(1002);
    form_->SpeedButton6->click();
    EXPECT_EQ(user_.clipboard, QStringLiteral(u"Возврат\u00A0СтрНайти(Стр, \"\u00A0\");"));
}

TEST_F(TextExport, FileHoldsThePaneTextInCp1251WithCrLf) {
    struct Case {
        long long code;
        std::string expected;
        QString proposed;  // the name the dialog proposes
    };
    const Case cases[] = {
        // Mixed breaks, a break at the end kept and nothing added.
        {1001,
         ToCp1251(QStringLiteral(
             u"Функция НайтиСлово(Стр)\r\n\tВозврат Найти(Стр, \"ё\");\r\nКонецФункции\r\n")),
         QStringLiteral(u"НайтиСлово.txt")},
        {1003, ToCp1251(QStringLiteral(u"Процедура ЗаменитьВсе(Стр)\r\n\r\nКонецПроцедуры")),
         QStringLiteral(u"ЗаменитьВсе.txt")},
        {1002,
         ToCp1251(QStringLiteral(u"Возврат")) + "\xA0" +
             ToCp1251(QStringLiteral(u"СтрНайти(Стр, \"")) + "\xA0\");",  // no-break
         QStringLiteral(u"ВхождениеСтроки.txt")},
        {2001, "", QStringLiteral(u"ДеньНедели.txt")},  // an empty text gives an empty file
        {2002, "If x Then\r\nEndIf", QString()},        // "Function <b>Bold</b>(x)": no name
    };
    for (const Case& c : cases) {
        selectFunction(c.code);
        const std::string name = "f" + std::to_string(c.code) + ".txt";
        saveAs(name);
        ASSERT_FALSE(user_.saveRequests.empty());
        EXPECT_EQ(user_.saveRequests.back().fileName, c.proposed) << c.code;
        ASSERT_TRUE(fs::exists(path(name))) << c.code;
        EXPECT_EQ(ReadFileBytes(path(name)), c.expected) << c.code;
    }
    EXPECT_TRUE(user_.errors.empty());
    ASSERT_FALSE(user_.saveRequests.empty());
    const SaveDialogRequest& request = user_.saveRequests.back();
    EXPECT_EQ(request.filter, QStringLiteral(u"Текстовые файлы|*.txt|Все файлы|*.*"));
    EXPECT_EQ(request.defaultSuffix, "txt");
    EXPECT_TRUE(request.overwritePrompt);
}

TEST_F(TextExport, SavingReplacesAnExistingFileAndCancelWritesNothing) {
    selectFunction(2002);
    WriteFileAtomically(path("old.txt"), "old contents that are longer");
    saveAs("old.txt");
    EXPECT_EQ(ReadFileBytes(path("old.txt")), "If x Then\r\nEndIf");

    const auto before = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
    form_->SpeedButton5->click();  // the scripted user cancels
    EXPECT_EQ(user_.saveRequests.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), before);
    EXPECT_TRUE(user_.errors.empty());
}

TEST_F(TextExport, NoCurrentFunctionMeansBothButtonsDoNothing) {
    form_->CheckBox1->setChecked(true);
    form_->ClientDataSetTop->last();  // a topic without groups: no function
    ASSERT_TRUE(form_->ClientDataSetFunc->isEmpty());
    user_.nextSaveFileNames.push_back(QString::fromStdString(path("none.txt")));
    form_->SpeedButton5->click();
    form_->SpeedButton6->click();
    EXPECT_TRUE(user_.saveRequests.empty());
    EXPECT_EQ(user_.clipboard, QString());
    EXPECT_FALSE(fs::exists(path("none.txt")));
}

TEST_F(TextExport, FailuresGiveTheFileErrors) {
    selectFunction(1001);
    // A name whose folder part is a regular file cannot be created.
    WriteFileAtomically(path("plain"), "x");
    const QString blocked = saveAs("plain/out.txt");
    ASSERT_EQ(user_.errors.size(), 1u);
    EXPECT_EQ(user_.errors[0], QStringLiteral("Cannot create file %1.").arg(blocked));

    // A write that fails half-way leaves the old file as it was.
    WriteFileAtomically(path("kept.txt"), "kept");
    faults_.failWritesAfterBytes(3);
    saveAs("kept.txt");
    faults_.failWritesAfterBytes(-1);
    ASSERT_EQ(user_.errors.size(), 2u);
    EXPECT_EQ(user_.errors[1], "Stream write error.");
    EXPECT_EQ(ReadFileBytes(path("kept.txt")), "kept");
}

}  // namespace
}  // namespace kodrun::test
