#include "controls/DBMemo.h"

#include <QTextDocument>

#include "controls/FieldLink.h"
#include "exchange/UserText.h"

namespace kodrun {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), link_(new FieldLink(this, [this] { refresh(); })) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void DBMemo::setDataSource(DataSource* source, std::string fieldName) {
    link_->bind(source, std::move(fieldName));
}

void DBMemo::refresh() {
    QString text = link_->currentText();
    // The document takes LF as its only line break (a CR would make a break of its own, so
    // CR LF would become two).
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(text);
}

std::string DBMemo::textCrLfCp1251() const {
    // The raw text keeps every character as shown (a no-break space stays one); lines are
    // separated by paragraph separators, with none after the last line.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return ToCp1251(text);
}

}  // namespace kodrun
