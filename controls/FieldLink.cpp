/*
 * Keeps one control in step with a data source: the source's signals, a locale change of the owner
 * and each successful binding run the refresh callback, and currentText() gives the value to show.
 * The callback already runs inside bind(), so it must be usable by then.
 */
#include "controls/FieldLink.h"

#include <QEvent>
#include <QWidget>

#include "controls/DataSource.h"
#include "controls/FieldDisplay.h"

namespace kodrun {

FieldLink::FieldLink(QObject* owner, std::function<void()> refresh)
    : QObject(owner), owner_(owner), refresh_(std::move(refresh)) {
    owner_->installEventFilter(this);
}

bool FieldLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && event->type() == QEvent::LocaleChange) {
        refresh_();
    }
    return false;
}

void FieldLink::bind(DataSource* source, std::string fieldName) {
    // Checked before anything changes, so a throw leaves the previous binding intact.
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
        // The pointer is cleared before the refresh, so currentText() gives empty text instead of
        // reaching into the destroyed source.
        connect(source_, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            refresh_();
        });
    }
    refresh_();
}

QString FieldLink::currentText() const {
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    // Looked up by name on each call, so no stored index can go stale.
    const int field = set != nullptr ? set->fieldIndex(fieldName_) : -1;
    if (field < 0) {
        return QString();
    }
    const auto* widget = qobject_cast<const QWidget*>(owner_);
    return CurrentFieldDisplayText(*set, static_cast<std::size_t>(field),
                                   widget != nullptr ? widget->locale() : QLocale());
}

}  // namespace kodrun
