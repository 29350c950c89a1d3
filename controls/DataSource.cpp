/*
 * Registers as an observer for its whole lifetime and re-emits each notification as a signal; a
 * non-null set must outlive it, since the destructor calls the set.
 */
#include "controls/DataSource.h"

namespace kodrun {

DataSource::DataSource(ClientDataSet* dataSet, QObject* parent)
    : QObject(parent), dataSet_(dataSet) {
    if (dataSet_ != nullptr) {
        dataSet_->addObserver(this);
    }
}

DataSource::~DataSource() {
    if (dataSet_ != nullptr) {
        dataSet_->removeObserver(this);
    }
}

void DataSource::dataSetChanged(ClientDataSet&) {
    emit dataChanged();
}

void DataSource::currentChanged(ClientDataSet&) {
    emit currentChanged();
}

}  // namespace kodrun
