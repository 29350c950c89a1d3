#include "controls/FieldLink.h"

#include "controls/DataSource.h"
#include "controls/FieldDisplay.h"

namespace kodrun {

FieldLink::FieldLink(QObject* owner, std::function<void()> refresh)
    : QObject(owner), owner_(owner), refresh_(std::move(refresh)) {}

void FieldLink::bind(DataSource* source, std::string fieldName) {
    if (source != nullptr && source->dataSet() != nullptr) {
        BoundFieldIndex(*source->dataSet(), fieldName, owner_->objectName());
    }
    if (source_ != nullptr) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    fieldName_ = std::move(fieldName);
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, [this] { refresh_(); });
        connect(source_, qOverload<>(&DataSource::currentChanged), this, [this] { refresh_(); });
        connect(source_, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            refresh_();
        });
    }
    refresh_();
}

QString FieldLink::currentText() const {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const int field = set != nullptr ? set->fieldIndex(fieldName_) : -1;
    return field >= 0 ? CurrentFieldDisplayText(*set, static_cast<std::size_t>(field)) : QString();
}

}  // namespace kodrun
