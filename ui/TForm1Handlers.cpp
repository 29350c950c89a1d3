// The window's handlers of the linking, the exchange, the archives and the text export, and
// what the catalogue and the exchange need of the window. Each handler hands its work to the
// catalogue (catalogue/Catalogue.h) or to the exchange (exchange/Exchange.h).
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "catalogue/Catalogue.h"
#include "controls/DBMemo.h"
#include "exchange/Exchange.h"
#include "exchange/UserText.h"
#include "ui/TForm1.h"

namespace {

// A group box caption shows "&" as it is, not as a mnemonic marker.
QString PlainCaption(const QString& text) {
    QString caption = text;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

}  // namespace

// --- the linking -------------------------------------------------------------------------

void TForm1::FilterGroupsByTopic() {
    catalogue->filterGroupsByTopic();
}

void TForm1::FilterFunctionsByGroup() {
    catalogue->filterFunctionsByGroup();
}

void TForm1::ClientDataSetTopAfterScroll() {
    catalogue->topicChanged();
}

void TForm1::ClientDataSetObjAfterScroll() {
    catalogue->groupChanged();
}

void TForm1::CheckBox1Click() {
    catalogue->setBinding(CheckBox1->isChecked());
    FilterFunctionsByGroup();
}

void TForm1::groupsCaptionChanged(const std::string& caption) {
    GroupBox1->setTitle(PlainCaption(kodrun::FromCp1251(caption)));
}

void TForm1::descriptionHintChanged(const std::string& hint) {
    FuncInfo->setToolTip(kodrun::FromCp1251(hint));
}

// --- connect and refresh -----------------------------------------------------------------

void TForm1::SpeedButton1Click() {
    exchange_->connectClick();
}

void TForm1::SpeedButton4Click() {
    exchange_->refreshClick();
}

void TForm1::WaitForConnection(int TimeoutMs) {
    exchange_->waitForConnection(TimeoutMs);
}

void TForm1::EditNetCompExit() {
    exchange_->serverNameExit();
}

// --- archives and text export ------------------------------------------------------------

void TForm1::SpeedButton3Click() {
    exchange_->archiveSaveClick();
}

void TForm1::SpeedButton2Click() {
    exchange_->archiveLoadClick();
}

void TForm1::SpeedButton6Click() {
    exchange_->textToClipboardClick();
}

void TForm1::SpeedButton5Click() {
    exchange_->textToFileClick();
}

// --- what the exchange needs of the window -----------------------------------------------

QString TForm1::serverName() const {
    return EditNetComp->text();
}

void TForm1::setServerName(const QString& name) {
    EditNetComp->setText(name);
}

void TForm1::setRefreshEnabled(bool enabled) {
    SpeedButton4->setEnabled(enabled);
}

void TForm1::setArchiveLoadEnabled(bool enabled) {
    SpeedButton2->setEnabled(enabled);
}

void TForm1::pressRefresh() {
    SpeedButton4Click();
}

void TForm1::setPageCaption(const QString& caption) {
    TN1->setTabText(0, caption);
}

std::string TForm1::functionTextForFile() const {
    return FuncText->textCrLfCp1251();
}

QString TForm1::takeFunctionTextForClipboard() {
    FuncText->selectAll();
    // The characters as the pane holds them (a no-break space stays one), one line break
    // between lines.
    QString text = FuncText->textCursor().selection().toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    QTextCursor cursor = FuncText->textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::Start);
    FuncText->setTextCursor(cursor);
    return text;
}
