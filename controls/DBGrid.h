#pragma once
#include <QPointer>
#include <QTableView>
#include <utility>
#include <vector>

#include "controls/DBGridModel.h"

namespace kodrun {

// Read-only grid: silver background, columns sized by the fields' display widths; the
// current row follows the set's current record and a click moves the current record.
class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    DBGridModel* gridModel() const { return model_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void syncCurrentRow();
    void currentRowMoved(const QModelIndex& current);
    void applyFontMetrics();  // row height and column widths from the font
    void applyColumnWidthsIfLayoutChanged();
    // Cleared as soon as the data source starts being destroyed, before its model reacts.
    QPointer<DataSource> source_;
    // The columns' fields and display widths that the column widths were last set from: a
    // re-filter keeps the widths the user may have dragged, other columns get their own.
    std::vector<std::pair<std::size_t, int>> columnLayout_;
    DBGridModel* model_ = nullptr;
    bool syncing_ = false;
};

}  // namespace kodrun
