/*
 * Keeps a label in step with one field of a data source's current record. Binding drops the old
 * source's connections, stores the new source and field name, then refreshes; later signals from
 * the source refresh again. A null source unbinds the label and empties it.
 */
#include "platform/DBText.h"

#include "platform/DataSource.h"
#include "platform/FieldDisplay.h"

namespace kodrun {

DBText::DBText(QWidget* parent) : QLabel(parent) {
    // The default format would detect markup in a field's value and render it.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DBText::setDataSource(DataSource* source, std::string fieldName) {
    if (source != nullptr && source->dataSet() != nullptr) {
        BoundFieldIndex(*source->dataSet(), fieldName, objectName());
    }
    if (source_ != nullptr) {
        // Without this, binding the same source twice would refresh twice per signal.
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    fieldName_ = std::move(fieldName);
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, &DBText::refresh);
        connect(source_, qOverload<>(&DataSource::currentChanged), this, &DBText::refresh);
        connect(source_, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            refresh();
        });
    }
    refresh();
}

void DBText::refresh() {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const int field = set != nullptr ? set->fieldIndex(fieldName_) : -1;
    setText(field >= 0 ? CurrentFieldDisplayText(*set, static_cast<std::size_t>(field))
                       : QString());
}

}  // namespace kodrun
