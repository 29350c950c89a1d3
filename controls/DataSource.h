#pragma once
// Binds data-aware controls to a record set: relays the set's notifications as Qt signals,
// one per event, so every bound control refreshes once.
#include <QObject>

#include "engine/ClientDataSet.h"

namespace kodrun {

class DataSource : public QObject, private DataSetObserver {
    Q_OBJECT
  public:
    explicit DataSource(ClientDataSet* dataSet, QObject* parent = nullptr);
    ~DataSource() override;
    ClientDataSet* dataSet() const { return dataSet_; }

  signals:
    void dataChanged();     // opened, closed or re-filtered: rows and values may all differ
    void currentChanged();  // the current record moved

  private:
    void dataSetChanged(ClientDataSet&) override;
    void currentChanged(ClientDataSet&) override;
    ClientDataSet* dataSet_;
};

}  // namespace kodrun
