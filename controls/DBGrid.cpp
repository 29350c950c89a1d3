#include "controls/DBGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <algorithm>

namespace kodrun {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
constexpr int kRowPadding = 3;       // pixels above and below the text of a row, together
constexpr int kColumnPadding = 6;    // pixels left and right of a column's text, together
constexpr int kIndicatorWidth = 12;  // the row header that marks the current record

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setDragEnabled(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kSilver);
    setPalette(pal);

    // Every row has the same fixed height, so the view never asks the model for sizes and a
    // set of any size shows at once.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setFixedWidth(kIndicatorWidth);
    rows->setHighlightSections(false);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyFontMetrics();
}

void DBGrid::setDataSource(DataSource* source) {
    if (source == source_) {
        return;
    }
    if (source_ != nullptr) {
        disconnect(source_.data(), nullptr, this, nullptr);
    }
    QItemSelectionModel* oldSelection = selectionModel();
    DBGridModel* oldModel = model_;
    source_ = source;
    model_ = source != nullptr ? new DBGridModel(source, this) : nullptr;
    setModel(model_);
    delete oldSelection;
    delete oldModel;
    if (model_ == nullptr) {
        return;
    }
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidthsIfLayoutChanged();
        syncCurrentRow();
    });
    connect(source, qOverload<>(&DataSource::currentChanged), this, &DBGrid::syncCurrentRow);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { currentRowMoved(current); });
    applyFontMetrics();
    syncCurrentRow();
}

void DBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyFontMetrics();
    }
}

void DBGrid::applyColumnWidthsIfLayoutChanged() {
    std::vector<std::pair<std::size_t, int>> layout;
    for (int column = 0; model_ != nullptr && column < model_->columnCount(); ++column) {
        layout.emplace_back(model_->fieldOfColumn(column), model_->displayWidthOfColumn(column));
    }
    if (layout != columnLayout_) {
        applyFontMetrics();
    }
}

void DBGrid::applyFontMetrics() {
    const QFontMetrics metrics = fontMetrics();
    verticalHeader()->setDefaultSectionSize(metrics.height() + kRowPadding);
    columnLayout_.clear();
    if (model_ == nullptr) {
        return;
    }
    const int charWidth = metrics.averageCharWidth();
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(model_->displayWidthOfColumn(column) * charWidth,
                                   metrics.horizontalAdvance(title));
        setColumnWidth(column, width + kColumnPadding);
        columnLayout_.emplace_back(model_->fieldOfColumn(column),
                                   model_->displayWidthOfColumn(column));
    }
}

void DBGrid::syncCurrentRow() {
    if (model_ == nullptr || selectionModel() == nullptr) {
        return;
    }
    const ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    const int row = set != nullptr && set->active() ? set->recNo() : -1;
    syncing_ = true;
    if (row >= 0 && row < model_->rowCount() && model_->columnCount() > 0) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        const QModelIndex index = model_->index(row, column);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    syncing_ = false;
}

void DBGrid::currentRowMoved(const QModelIndex& current) {
    if (syncing_ || !current.isValid() || source_ == nullptr) {
        return;
    }
    ClientDataSet* set = source_->dataSet();
    if (set == nullptr || !set->active() || current.row() == set->recNo()) {
        return;
    }
    // The set sends after-scroll and tells its data sources, which bring this grid along.
    set->moveTo(static_cast<std::size_t>(current.row()));
    if (source_ != nullptr && set->recNo() != currentIndex().row()) {
        syncCurrentRow();
    }
}

}  // namespace kodrun
