/*
 * Shows one field in a read-only line edit, refilled by refresh() when the field link calls it.
 */
#include "controls/DBEdit.h"

#include <QPalette>

#include "controls/FieldLink.h"

namespace kodrun {

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent), link_(new FieldLink(this, [this] { refresh(); })) {
    setReadOnly(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
}

void DBEdit::setDataSource(DataSource* source, std::string fieldName) {
    link_->bind(source, std::move(fieldName));
}

void DBEdit::refresh() {
    setText(link_->currentText());
    // setText() leaves the cursor at the end, which would show a long value's tail.
    setCursorPosition(0);
}

}  // namespace kodrun
