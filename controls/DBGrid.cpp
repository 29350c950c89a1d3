#include "controls/DBGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "controls/PlainToolTip.h"

namespace kodrun {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
constexpr int kRowPadding = 3;       // pixels above and below the text of a row, together
constexpr int kIndicatorWidth = 12;  // the row header that marks the current record

// Pixels of a column that are not the text's: the delegate's margin on either side, the grid
// line, and a pixel on either side for the rounding of fractional glyph advances.
int ColumnPadding(const QTableView& view) {
    const QStyle* style = view.style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int gridLine = view.showGrid() ? 1 : 0;
    return 2 * textMargin + gridLine + 2;
}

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
    if (model_ != nullptr) {
        model_->setLocale(locale());
    }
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
    } else if (event->type() == QEvent::LocaleChange && model_ != nullptr) {
        model_->setLocale(locale());
    }
}

bool DBGrid::isTextCut(const QModelIndex& index) const {
    if (model_ == nullptr || !index.isValid()) {
        return false;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return false;
    }
    // The room the item delegate draws the text into, measured as the style measures it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QWidget* widget = this;
    const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The delegate keeps a margin inside that rectangle on either side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return option.fontMetrics.horizontalAdvance(text) > room.width() - 2 * margin;
}

bool DBGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (isTextCut(index)) {
            QToolTip::showText(help->globalPos(),
                               PlainToolTip(index.data(Qt::DisplayRole).toString()), viewport(),
                               visualRect(index));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QTableView::viewportEvent(event);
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
    // A character of a display width is as wide as the widest digit, so that a number or a date
    // of that many characters fits.
    int charWidth = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        charWidth = std::max(charWidth, metrics.horizontalAdvance(QChar(digit)));
    }
    const int padding = ColumnPadding(*this);
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(model_->displayWidthOfColumn(column) * charWidth,
                                   metrics.horizontalAdvance(title));
        setColumnWidth(column, width + padding);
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
