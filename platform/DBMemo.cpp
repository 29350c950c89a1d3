#include "platform/DBMemo.h"

#include <QTextDocument>

#include "platform/Cp1251.h"
#include "platform/DataSource.h"
#include "platform/FieldDisplay.h"

namespace kodrun {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

void DBMemo::setDataSource(DataSource* source, std::string fieldName) {
    if (source != nullptr && source->dataSet() != nullptr) {
        BoundFieldIndex(*source->dataSet(), fieldName, objectName());
    }
    if (source_ != nullptr) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    fieldName_ = std::move(fieldName);
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, &DBMemo::refresh);
        connect(source_, qOverload<>(&DataSource::currentChanged), this, &DBMemo::refresh);
        connect(source_, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            refresh();
        });
    }
    refresh();
}

void DBMemo::refresh() {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const int field = set != nullptr ? set->fieldIndex(fieldName_) : -1;
    QString text =
        field >= 0 ? CurrentFieldDisplayText(*set, static_cast<std::size_t>(field)) : QString();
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
