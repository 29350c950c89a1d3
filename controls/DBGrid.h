#pragma once
#include <QPointer>
#include <QTableView>
#include <utility>
#include <vector>

#include "controls/DBGridModel.h"

namespace kodrun {

// Read-only grid: silver background, columns sized by the fields' display widths (a character
// of a display width is as wide as a digit of the grid's font, so a number or a date of that
// width fits); the current row follows the set's current record and a click moves the current
// record. Values are shown in the regional formats of the grid's locale (QWidget::locale(),
// inherited from the window). A cell whose text does not fit shows the whole text as its
// tool-tip, as plain text.
class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    DBGridModel* gridModel() const { return model_; }
    // Whether the cell's shown text is wider than the room the grid gives it (the text is cut).
    bool isTextCut(const QModelIndex& index) const;

  protected:
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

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
