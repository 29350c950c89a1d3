#pragma once
// A thin table model over a record set's visible records: one column per visible field in
// field order, titled with the display label (the name when there is none); values are
// converted from CP1251 on demand, so a set of any size shows at once.
#include <QAbstractTableModel>
#include <QLocale>
#include <vector>

#include "controls/DataSource.h"

namespace kodrun {

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit DBGridModel(DataSource* source, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;  // selectable, never editable
    std::size_t fieldOfColumn(int column) const;
    int displayWidthOfColumn(int column) const;  // characters
    void setLocale(const QLocale& locale);

  private:
    void reset();
    void currentMoved();
    ClientDataSet* activeSet() const;  // the bound set when it is open, else nullptr
    DataSource* source_;
    std::vector<std::size_t> columns_;  // field indexes of the visible fields
    QLocale locale_;
    int rows_ = 0;           // visible records at the last reset
    int indicatorRow_ = -1;  // the row whose vertical header shows the current-record mark
};

}  // namespace kodrun
