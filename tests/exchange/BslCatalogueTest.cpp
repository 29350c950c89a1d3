// A catalogue built by `Vizivozez import-bsl` from 1C modules, served by the real server and
// fetched by the real window: its topics, groups and functions as the window shows them, the
// routine's text highlighted in the pane.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "controls/BslHighlighter.h"
#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "tests/support/ExchangeWindowTest.h"
#include "tests/support/TempFolder.h"

namespace kodrun::test {
namespace {

class BslCatalogueTest : public ExchangeWindowTest {};

TEST_F(BslCatalogueTest, AnImportedTreeIsFetchedAndShownByTheWindow) {
    QtTempFolder tree("bsl-tree");
    QDir(tree.path()).mkpath("CommonModules/Общий/Ext");
    QDir(tree.path()).mkpath("Documents/Заказ/Forms/ФормаДокумента");
    WriteBytes(tree.localPath() + "/CommonModules/Общий/Ext/Module.bsl",
               "\xEF\xBB\xBF#Область ПрограммныйИнтерфейс\n"
               "// Сумма двух чисел.\n"
               "Функция Сумма(А, Б) Экспорт\n"
               "\tВозврат А + Б; // КонецФункции\n"
               "КонецФункции\n"
               "#КонецОбласти\n");
    WriteBytes(tree.localPath() + "/Documents/Заказ/Forms/ФормаДокумента/Module.bsl",
               "&НаКлиенте\r\nПроцедура Открыть()\r\nКонецПроцедуры\r\n");
    const QString db = tree.path() + "/bsl.db";
    RunTool(VizivozezProgram(), {"import-bsl", "--db", db, tree.path(), "--author", "Сидоров"});

    createWindow();
    firstTick();  // no working copies and no server yet
    user_.errors.clear();
    ServerProcess server(db);
    ASSERT_TRUE(server.start());
    form_->EditNetComp->setText(server.host());
    click(form_->SpeedButton1);
    ASSERT_TRUE(user_.errors.empty()) << user_.errors.front().toStdString();

    EXPECT_EQ(form_->ClientDataSetTop->recordCount(), 2u);
    form_->CheckBox1->setChecked(false);  // every function
    ClientDataSet& func = *form_->ClientDataSetFunc;
    ASSERT_EQ(func.recordCount(), 2u);
    func.moveTo(1);  // СУММА after ОТКРЫТЬ
    EXPECT_EQ(form_->FuncText->toPlainText(),
              QStringLiteral(u"Функция Сумма(А, Б) Экспорт\n\tВозврат А + Б; // "
                             u"КонецФункции\nКонецФункции"));
    EXPECT_EQ(form_->FuncInfo->toPlainText(), QStringLiteral(u"Сумма двух чисел."));
    EXPECT_EQ(form_->DBText1->text(), QStringLiteral(u"Функция Сумма(А, Б) Экспорт"));
    const QTextBlock last = form_->FuncText->document()->lastBlock();
    ASSERT_FALSE(last.layout()->formats().isEmpty());
    EXPECT_EQ(last.layout()->formats().front().format.property(BslHighlighter::kTokenKindProperty),
              static_cast<int>(BslTokenKind::Keyword));
    func.moveTo(0);
    EXPECT_EQ(form_->FuncText->toPlainText(),
              QStringLiteral(u"&НаКлиенте\nПроцедура Открыть()\nКонецПроцедуры"));
}

}  // namespace
}  // namespace kodrun::test
