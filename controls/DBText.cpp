#include "controls/DBText.h"

#include "controls/FieldLink.h"

namespace kodrun {

DBText::DBText(QWidget* parent)
    : QLabel(parent), link_(new FieldLink(this, [this] { refresh(); })) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DBText::setDataSource(DataSource* source, std::string fieldName) {
    link_->bind(source, std::move(fieldName));
}

void DBText::refresh() {
    setText(link_->currentText());
}

}  // namespace kodrun
