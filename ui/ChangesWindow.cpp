/*
 * Shows the result of a catalogue refresh as three tabs of function names under a line of totals.
 * Page numbers 0, 1 and 2 mean added, changed and removed throughout. The window hooks the
 * catalogue's RefreshCompared callback, which reloads all the pages, and activating a row on the
 * first two pages jumps to that function. The catalogue must outlive the window, whose destructor
 * still writes to it.
 */
#include "ui/ChangesWindow.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

#include "catalogue/Catalogue.h"
#include "exchange/UserSeam.h"
#include "exchange/UserText.h"

namespace kodrun {

// One of the three lists: FUNCNAME of each function, in the comparison's order.
class ChangeListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    // Keeps only the address, so the list must stay alive while the model shows it. The reset
    // makes the view reread its rows even when the address is unchanged and only the contents
    // differ.
    void show(const std::vector<FunctionSummary>* list) {
        beginResetModel();
        list_ = list;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a row, and rows of a flat list have no children.
        return parent.isValid() || !list_ ? 0 : static_cast<int>(list_->size());
    }
    QVariant data(const QModelIndex& at, int role) const override {
        if (role != Qt::DisplayRole || !list_ || at.row() < 0 ||
            at.row() >= static_cast<int>(list_->size()))
            return {};
        return FromCp1251((*list_)[static_cast<std::size_t>(at.row())].funcName);
    }

  private:
    const std::vector<FunctionSummary>* list_ = nullptr;
};

namespace {

const std::vector<FunctionSummary>& ListOf(const CatalogueChanges& changes, int which) {
    return which == 0 ? changes.added : which == 1 ? changes.changed : changes.removed;
}

QString PageTitle(int which, std::size_t count) {
    // Indexed by page number, so which must be 0 to 2; page 0 with three entries reads "Новые
    // (3)".
    static const char16_t* titles[] = {u"Новые", u"Изменённые", u"Удалённые"};
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf16(titles[which])).arg(count);
}

}  // namespace

ChangesWindow::ChangesWindow(Catalogue& catalogue, QWidget* owner)
    : QWidget(owner, Qt::Window), catalogue_(catalogue) {
    setObjectName(QStringLiteral("ChangesWindow"));
    setWindowTitle(QStringLiteral(u"Что изменилось после обновления"));
    // Lets the window appear by itself without taking the keyboard focus from the user's work.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("ChangesSummary"));
    summary_->setTextFormat(Qt::PlainText);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("ChangesPages"));
    layout->addWidget(summary_);
    layout->addWidget(pages_, 1);
    for (int which = 0; which < 3; ++which) {
        models_[which] = new ChangeListModel(this);
        lists_[which] = new QListView(pages_);
        lists_[which]->setModel(models_[which]);
        lists_[which]->setUniformItemSizes(true);
        lists_[which]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        pages_->addTab(lists_[which], PageTitle(which, 0));
        // The removed page gets no handler, in step with jumpTo, which refuses page 2.
        if (which < 2) {
            connect(lists_[which], &QListView::activated, this,
                    [this, which](const QModelIndex& at) { jumpTo(which, at.row()); });
        }
    }
    catalogue_.RefreshCompared = [this] { showChanges(true); };
}

ChangesWindow::~ChangesWindow() {
    // The callback captured this, so it must be cleared before the window is gone.
    catalogue_.RefreshCompared = nullptr;
}

void ChangesWindow::showChanges(bool raise) {
    const CatalogueChanges& changes = catalogue_.refreshChanges();
    for (int which = 0; which < 3; ++which) {
        models_[which]->show(&ListOf(changes, which));
        pages_->setTabText(which, PageTitle(which, ListOf(changes, which).size()));
    }
    summary_->setText(QStringLiteral(u"Новых функций: %1, изменённых: %2, удалённых: %3")
                          .arg(changes.added.size())
                          .arg(changes.changed.size())
                          .arg(changes.removed.size()));
    // The lists are already up to date here, whatever raise says. A window that is open is only
    // updated in place, and a hidden one stays hidden when there are no changes.
    if (raise && catalogue_.refreshHadFunctions() && !changes.empty() && !isVisible())
        show();
}

bool ChangesWindow::jumpTo(int which, int row) {
    if (which < 0 || which > 1)
        return false;
    const std::vector<FunctionSummary>& list = ListOf(catalogue_.refreshChanges(), which);
    // Checked against the current list, as the row comes from the caller.
    if (row < 0 || row >= static_cast<int>(list.size()))
        return false;
    const FunctionSummary& f = list[static_cast<std::size_t>(row)];
    // Stays false unless the guarded call runs through to the assignment.
    bool found = false;
    RunGuarded([&] { found = catalogue_.jumpToFunction(f.code, f.codeTop, f.codeObj); });
    return found;
}

}  // namespace kodrun
