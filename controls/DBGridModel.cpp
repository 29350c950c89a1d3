/*
 * Presents a data source's record set as a flat table for a view. reset() takes down the visible
 * fields, the record count and the current row, while cell values are read from the set each time
 * data() is called. A change of the data rebuilds everything through reset(); a move of the
 * current record goes to currentMoved(), which touches only the row headers.
 */
#include "controls/DBGridModel.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <limits>

#include "controls/FieldDisplay.h"
#include "exchange/UserText.h"

namespace kodrun {

namespace {

// The mark of the current record in the row header: a small triangle pointing right.
QIcon CurrentRecordMark() {
    // Drawn once, on first use, because a QPixmap needs the application object to exist.
    static const QIcon mark = [] {
        QPixmap pixmap(6, 9);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QPoint points[] = {{0, 0}, {5, 4}, {0, 8}};
        painter.drawPolygon(points, 3);
        return QIcon(pixmap);
    }();
    return mark;
}

// Qt counts rows as int, so a larger count is capped at the int maximum instead of turning
// negative.
int ClampToInt(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(n);
}

}  // namespace

DBGridModel::DBGridModel(DataSource* source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    if (source_ != nullptr) {
        connect(source_, &DataSource::dataChanged, this, &DBGridModel::reset);
        connect(source_, qOverload<>(&DataSource::currentChanged), this,
                &DBGridModel::currentMoved);
        // When destroyed() arrives, the DataSource part of the object is already gone, so the
        // pointer is dropped without calling through it. The reset makes the views let go of their
        // indexes.
        connect(source_, &QObject::destroyed, this, [this] {
            beginResetModel();
            source_ = nullptr;
            columns_.clear();
            rows_ = 0;
            indicatorRow_ = -1;
            endResetModel();
        });
    }
    reset();
}

ClientDataSet* DBGridModel::activeSet() const {
    ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr;
    return set != nullptr && set->active() ? set : nullptr;
}

void DBGridModel::reset() {
    beginResetModel();
    columns_.clear();
    rows_ = 0;
    indicatorRow_ = -1;
    // Columns are gathered even from a closed set, which then shows its titles without rows. With
    // fields visible, hidden, visible, columns_ is {0, 2}, so column 1 shows field 2.
    if (ClientDataSet* set = source_ != nullptr ? source_->dataSet() : nullptr) {
        const std::vector<FieldSpec>& fields = set->spec().fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].visible) {
                columns_.push_back(i);
            }
        }
        if (set->active()) {
            rows_ = ClampToInt(set->recordCount());
            indicatorRow_ = set->recNo();
        }
    }
    endResetModel();
}

void DBGridModel::currentMoved() {
    const ClientDataSet* set = activeSet();
    const int old = indicatorRow_;
    // Updated before the signals, since views answer them by asking headerData() for the mark
    // again. A move from row 4 to row 7 repaints just those two headers.
    indicatorRow_ = set != nullptr ? set->recNo() : -1;
    if (old == indicatorRow_) {
        return;
    }
    // Rows outside the count of the last reset are unknown to the views and must not be announced.
    if (old >= 0 && old < rows_) {
        emit headerDataChanged(Qt::Vertical, old, old);
    }
    if (indicatorRow_ >= 0 && indicatorRow_ < rows_) {
        emit headerDataChanged(Qt::Vertical, indicatorRow_, indicatorRow_);
    }
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    // This also rejects rows and columns out of range, which the unchecked indexing of columns_
    // below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // The set may have closed since the last reset while rows_ still counts its records; such
    // cells come out empty.
    const ClientDataSet* set = activeSet();
    if (set == nullptr) {
        return {};
    }
    const std::size_t field = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return FieldDisplayText(*set, static_cast<std::size_t>(index.row()), field, locale_);
        case Qt::TextAlignmentRole: {
            const bool number = set->spec().fields[field].kind == FieldKind::Float;
            return QVariant::fromValue(
                Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        default:
            return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= rows_) {
            return {};
        }
        // The base class would number the rows here; an empty text leaves room for the mark alone.
        if (role == Qt::DisplayRole) {
            return QString();
        }
        if (role == Qt::DecorationRole && section == indicatorRow_) {
            return CurrentRecordMark();
        }
        return {};
    }
    if (section < 0 || section >= columnCount() || source_ == nullptr ||
        source_->dataSet() == nullptr) {
        return {};
    }
    const FieldSpec& spec = source_->dataSet()->spec().fields[fieldOfColumn(section)];
    switch (role) {
        case Qt::DisplayRole:
            return FromCp1251(spec.displayLabel.empty() ? spec.name : spec.displayLabel);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

std::size_t DBGridModel::fieldOfColumn(int column) const {
    // at() throws std::out_of_range for a bad column, a negative one included, as it becomes a
    // huge index.
    return columns_.at(static_cast<std::size_t>(column));
}

int DBGridModel::displayWidthOfColumn(int column) const {
    if (source_ == nullptr || source_->dataSet() == nullptr) {
        return 0;
    }
    return FieldDisplayWidth(source_->dataSet()->spec().fields[fieldOfColumn(column)], locale_);
}

void DBGridModel::setLocale(const QLocale& locale) {
    locale_ = locale;
    // Both the cell texts and the display widths depend on the locale, so the views must read
    // everything again.
    reset();
}

}  // namespace kodrun
