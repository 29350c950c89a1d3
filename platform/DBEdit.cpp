/*
 * Shows one field of a data source's current record in a read-only line. Binding connects the
 * source's change signals to a refresh, which looks the field up by name each time. Without a
 * source, data set or matching field the line is empty.
 */
#include "platform/DBEdit.h"

#include <QPalette>

#include "platform/DataSource.h"
#include "platform/FieldDisplay.h"

namespace kodrun {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
}

void DBEdit::setDataSource(DataSource* source, std::string fieldName) {
    if (source != nullptr && source->dataSet() != nullptr) {
        // Runs before any member changes, so an exception here leaves the old binding whole.
        BoundFieldIndex(*source->dataSet(), fieldName, objectName());
    }
    if (source_ != nullptr) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    fieldName_ = std::move(fieldName);
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, &DBEdit::refresh);
        connect(source_, qOverload<>(&DataSource::currentChanged), this, &DBEdit::refresh);
        connect(source_, &QObject::destroyed, this, [this] {
            // Cleared first, so that refresh does not call into the dying source.
            source_ = nullptr;
            refresh();
        });
    }
    refresh();
}

void DBEdit::refresh() {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const int field = set != nullptr ? set->fieldIndex(fieldName_) : -1;
    setText(field >= 0 ? CurrentFieldDisplayText(*set, static_cast<std::size_t>(field))
                       : QString());
    // setText leaves the cursor at the end, which would show the tail of a long value.
    setCursorPosition(0);
}

}  // namespace kodrun
