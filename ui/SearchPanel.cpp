/*
 * Turns the text in the box into a list of matching functions and a marked passage in the text
 * pane. Opening the functions creates a builder, which buildStep feeds from a timer; when its last
 * part has finished on another thread, index_ is set and startSearch can send queries to the
 * worker. Results return through a queued call to searchDone, which drops those whose ticket or
 * index is no longer current. The model reads index_ and hits_ through raw pointers, so it is
 * given them again when new hits arrive and nulls when the list is emptied.
 */
#include "ui/SearchPanel.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "catalogue/Catalogue.h"
#include "catalogue/SearchWorker.h"
#include "engine/Packet.h"
#include "exchange/UserSeam.h"
#include "exchange/UserText.h"

namespace kodrun {

namespace {

// Text indexed per build step: small enough that the window goes on between steps.
constexpr std::size_t kBuildStepBytes = 1u << 20;
// The context shown of a match: this many characters on each side of it at most.
constexpr std::size_t kContextSide = 48;
// How often the window looks whether the build's last part is done.
constexpr int kFinishPollMs = 2;
// Upper bounds in pixels; placeList shrinks the list when the window leaves less room.
constexpr int kListWidth = 560;
constexpr int kListHeight = 320;

}  // namespace

// The listed hits as rows: the function's FUNCNAME, then the match in its context.
class SearchResultModel : public QAbstractListModel {
  public:
    SearchResultModel(const Catalogue& catalogue, QObject* parent)
        : QAbstractListModel(parent), catalogue_(catalogue) {}

    // Keeps the pointers only, so both objects must stay alive until the next call. Two nulls
    // empty the list. The full reset makes the view forget its current row, which is why
    // searchDone sets one afterwards.
    void show(const FunctionSearchIndex* index, const std::vector<SearchHit>* hits) {
        beginResetModel();
        index_ = index;
        hits_ = hits;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !hits_ || !index_ ? 0 : static_cast<int>(hits_->size());
    }

    QVariant data(const QModelIndex& at, int role) const override {
        if (role != Qt::DisplayRole || !index_ || !hits_ || at.row() < 0 ||
            at.row() >= static_cast<int>(hits_->size()))
            return {};
        const SearchHit& hit = (*hits_)[static_cast<std::size_t>(at.row())];
        QString row = FromCp1251(index_->name(hit.function));
        if (hit.field == SearchField::Name)
            return row;
        // The function's packet is the one the index was made from: the index goes when the
        // functions close.
        const Packet& packet = catalogue_.functions().packet();
        // The field is looked up by name in the packet; if it or the record is not there, the row
        // shows the bare name.
        const int field = packet.fieldIndex(SearchFieldName(hit.field));
        const std::size_t record = index_->function(hit.function).record;
        if (field < 0 || record >= packet.recordCount())
            return row;
        const std::string_view text = packet.textValue(record, static_cast<std::size_t>(field));
        const TextSpan line = LineAround(text, hit.offset);
        // The context stays within the match's own line. With a line starting at 80 and a match at
        // 100, the 48 characters before it would begin at 52, so from becomes 80; with the match
        // at 200, from is 152.
        std::size_t from =
            std::max(line.offset, hit.offset > kContextSide ? hit.offset - kContextSide : 0);
        std::size_t to =
            std::min(line.offset + line.length, hit.offset + hit.length + kContextSide);
        std::string_view context = text.substr(from, to - from);
        // Indentation before the match would only push it to the right in the row.
        while (!context.empty() && (context.front() == ' ' || context.front() == '\t'))
            context.remove_prefix(1);
        row += QStringLiteral("  \u2014  ") + FromCp1251(context);
        return row;
    }

  private:
    const Catalogue& catalogue_;
    const FunctionSearchIndex* index_ = nullptr;
    const std::vector<SearchHit>* hits_ = nullptr;
};

SearchPanel::SearchPanel(Catalogue& catalogue, QWidget* window, QPlainTextEdit* text,
                         QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), window_(window), text_(text) {
    setObjectName(QStringLiteral("SearchPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("SearchBox"));
    box_->setPlaceholderText(QStringLiteral(u"Поиск (Ctrl+F)"));
    box_->setToolTip(QStringLiteral(u"Поиск по имени, описанию, тексту и автору функции (Ctrl+F)"));
    box_->setClearButtonEnabled(true);
    box_->setMinimumWidth(160);
    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("SearchScope"));
    scope_->addItem(QStringLiteral(u"Весь каталог"));
    scope_->addItem(QStringLiteral(u"Текущая тема"));
    scope_->setToolTip(QStringLiteral(u"Где искать"));
    layout->addWidget(box_, 1);
    layout->addWidget(scope_);

    model_ = new SearchResultModel(catalogue_, this);
    // A child of the window, not of the panel, so that it can drop down over the panes below
    // instead of being cut off at the panel's edge.
    list_ = new QListView(window_);
    list_->setObjectName(QStringLiteral("SearchResults"));
    list_->setModel(model_);
    list_->setUniformItemSizes(true);
    // Rows are laid out 256 at a time between events, so a long list of hits does not hold up the
    // window.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(256);
    list_->setFocusPolicy(Qt::ClickFocus);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->hide();

    buildTimer_ = new QTimer(this);
    // A timer of interval 0 fires once the waiting window events are handled, so build steps
    // alternate with typing and painting.
    buildTimer_->setInterval(0);
    connect(buildTimer_, &QTimer::timeout, this, &SearchPanel::buildStep);

    // The callback must not touch the panel's state from the worker's thread. The queued call runs
    // searchDone on the panel's own thread, and Qt drops it if the panel is destroyed first.
    worker_ =
        std::make_unique<SearchWorker>([this](std::uint64_t ticket, std::vector<SearchHit> hits) {
            auto shared = std::make_shared<std::vector<SearchHit>>(std::move(hits));
            QMetaObject::invokeMethod(
                this, [this, ticket, shared] { searchDone(ticket, std::move(*shared)); },
                Qt::QueuedConnection);
        });

    connect(box_, &QLineEdit::textChanged, this, &SearchPanel::textEdited);
    connect(scope_, &QComboBox::currentIndexChanged, this, &SearchPanel::startSearch);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& at) { jumpTo(at.row()); });
    // Covers Enter pressed in the list itself; Enter in the box goes through eventFilter.
    connect(list_, &QListView::activated, this,
            [this](const QModelIndex& at) { jumpTo(at.row()); });
    box_->installEventFilter(this);
    list_->installEventFilter(this);
    window_->installEventFilter(this);

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window_);
    find->setObjectName(QStringLiteral("SearchShortcut"));
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the window and still fires while a run has the box disabled.
        if (!box_->isEnabled())
            return;
        box_->setFocus(Qt::ShortcutFocusReason);
        box_->selectAll();
    });
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), window_);
    next->setObjectName(QStringLiteral("NextMatchShortcut"));
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] { markNextMatch(); });

    catalogue_.functions().addObserver(this);
    catalogue_.topics().addObserver(this);
    catalogue_.ExchangeRunChanged = [this](bool inProgress) { exchangeRunChanged(inProgress); };
    // If the functions were open before the observer was added, the notice of their opening has
    // been missed, so it is made up for here.
    if (catalogue_.functions().active())
        dataSetChanged(catalogue_.functions());
}

// The threads are stopped or waited for before the members they use go away. After that the
// callback and the observers are taken back, because the catalogue outlives the panel and would
// otherwise call a destroyed object.
SearchPanel::~SearchPanel() {
    worker_.reset();  // no result arrives after this
    if (finishing_.valid())
        finishing_.wait();
    catalogue_.ExchangeRunChanged = nullptr;
    catalogue_.functions().removeObserver(this);
    catalogue_.topics().removeObserver(this);
    window_->removeEventFilter(this);
}

bool SearchPanel::busy() const {
    // builder_ stays set until the finished index has been collected, so the last part on its own
    // thread counts as busy too.
    return builder_ != nullptr || ticket_ != 0;
}

// --- the index ---------------------------------------------------------------------------

void SearchPanel::currentChanged(ClientDataSet& set) {
    // Searching the current topic: another topic, other hits.
    if (&set == &catalogue_.topics() && scope_->currentIndex() == 1 && !box_->text().isEmpty())
        startSearch();
}

void SearchPanel::dataSetChanged(ClientDataSet& set) {
    if (&set != &catalogue_.functions()) {
        currentChanged(set);
        return;
    }
    if (!set.active()) {
        dropIndex();
        return;
    }
    // A filter change of the open set keeps its records: the index stays.
    if (!index_ && !builder_) {
        const auto start = std::chrono::steady_clock::now();
        // Creating the builder also holds the window, so its time is the first value of
        // longestBuildStep_ and the later steps can only raise it.
        builder_ = std::make_unique<FunctionSearchIndex::Builder>(set.packet());
        longestBuildStep_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The previous build left the timer at the slower polling interval.
        buildTimer_->setInterval(0);
        buildTimer_->start();
    }
}

// The wait has to come before builder_ is reset, since the thread in finish() works through a raw
// pointer to it. Calling this with nothing built or running is harmless.
void SearchPanel::dropIndex() {
    buildTimer_->stop();
    if (finishing_.valid())
        finishing_.wait();  // it reads the builder's own data, not the closed set
    finishing_ = {};
    builder_.reset();
    index_.reset();
    requestedIndex_.reset();
    clearHits();
}

// No search runs and no hits are listed.
void SearchPanel::clearHits() {
    // Cancelling alone is not enough: a result may already be queued for this thread. With ticket_
    // at 0, searchDone turns it away.
    worker_->cancel();
    ticket_ = 0;
    hits_.clear();
    listedText_.clear();
    model_->show(nullptr, nullptr);
    list_->hide();
    emit hitsChanged();
}

void SearchPanel::buildStep() {
    // The timer serves two stages. While finishing_ is valid, a tick only asks, without blocking,
    // whether the thread is done; otherwise a tick indexes one more portion of the records.
    if (finishing_.valid()) {
        if (finishing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        buildTimer_->stop();
        // get() leaves finishing_ invalid, so the next build begins in the indexing stage again.
        index_ = finishing_.get();
        builder_.reset();
        // Text typed while there was no index has not been searched for yet.
        if (!box_->text().isEmpty())
            startSearch();
        return;
    }
    if (!builder_ || !catalogue_.functions().active()) {
        dropIndex();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool complete = builder_->step(kBuildStepBytes);
    longestBuildStep_ =
        std::max(longestBuildStep_,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!complete)
        return;
    // Every record is in: the rest needs no set, and goes to a thread of its own.
    FunctionSearchIndex::Builder* builder = builder_.get();
    // The async policy forces a real thread; a deferred task would never report ready to the poll
    // above. builder_ must not be reset until this future has been waited for.
    finishing_ = std::async(std::launch::async, [builder] { return builder->finish(); });
    buildTimer_->setInterval(kFinishPollMs);
}

// --- searching ---------------------------------------------------------------------------

void SearchPanel::textEdited() {
    startSearch();
}

// Runs for each edit, a change of scope, a finished index and, with the topic scope, a new current
// topic. Each request replaces ticket_, so the answer to an earlier one is ignored when it
// arrives.
void SearchPanel::startSearch() {
    requestedText_ = box_->text();
    if (requestedText_.isEmpty()) {
        clearHits();
        return;
    }
    if (!index_)
        return;  // the search starts when the index is complete
    SearchQuery query;
    query.text = ToCp1251(requestedText_);
    query.scope = kScopeAll;
    // With the topics closed or empty there is no current topic, and the query covers the whole
    // catalogue even though the topic scope is chosen.
    if (scope_->currentIndex() == 1 && catalogue_.topics().active() &&
        !catalogue_.topics().isEmpty()) {
        query.topicOnly = true;
        query.topicCode = catalogue_.topicCode().AsFloat();
    }
    // Holding a share of the index keeps its address from being reused, so the pointer comparison
    // in searchDone cannot mistake a new index for the one searched.
    requestedIndex_ = index_;
    ticket_ = worker_->request(index_, std::move(query));
}

void SearchPanel::searchDone(std::uint64_t ticket, std::vector<SearchHit> hits) {
    if (ticket != ticket_ || requestedIndex_ != index_ || !index_)
        return;  // overtaken by a later key, or the catalogue changed meanwhile
    ticket_ = 0;
    hits_ = std::move(hits);
    // requestedText_ still belongs to these hits, because a later request would have changed
    // ticket_.
    listedText_ = requestedText_;
    model_->show(index_.get(), &hits_);
    // The first hit becomes current so that Enter in the box takes it and the arrow keys start
    // from it.
    if (!hits_.empty())
        list_->setCurrentIndex(model_->index(0, 0));
    placeList();
    emit hitsChanged();
}

void SearchPanel::placeList() {
    if (hits_.empty() || box_->text().isEmpty() || !box_->isEnabled()) {
        list_->hide();
        return;
    }
    const QPoint below = box_->mapTo(window_, QPoint(0, box_->height()));
    // The list takes the room right of the box's left edge, between 200 and 560 pixels: in a
    // window 800 wide with the box at 400 it is 400 wide, with the box at 700 it is 200.
    const int width = std::min(kListWidth, std::max(200, window_->width() - below.x()));
    const int height = std::min(kListHeight, std::max(60, window_->height() - below.y()));
    list_->setGeometry(below.x(), below.y(), width, height);
    list_->raise();
    list_->show();
}

void SearchPanel::clearSearch() {
    box_->clear();  // its textChanged empties the list
    QTextCursor cursor = text_->textCursor();
    cursor.clearSelection();
    text_->setTextCursor(cursor);
}

// The box must be enabled again before placeList, which hides the list for a disabled box. The
// hits are kept through the run, and they reappear if they are still there.
void SearchPanel::exchangeRunChanged(bool inProgress) {
    box_->setEnabled(!inProgress);
    scope_->setEnabled(!inProgress);
    if (inProgress)
        list_->hide();
    else
        placeList();
}

// --- jumping and marking -----------------------------------------------------------------

bool SearchPanel::jumpTo(int row) {
    if (!index_ || row < 0 || row >= static_cast<int>(hits_.size()))
        return false;
    const FunctionSearchIndex::Function f =
        index_->function(hits_[static_cast<std::size_t>(row)].function);
    bool found = false;
    // found stays false if the guarded call ends before the assignment, and the list then remains
    // open.
    RunGuarded([&] { found = catalogue_.jumpToFunction(f.code, f.codeTop, f.codeObj); });
    if (found) {
        list_->hide();  // the function and its text are what the user wants to see now
        markMatchFrom(0);
    }
    return found;
}

bool SearchPanel::markNextMatch() {
    const QTextCursor cursor = text_->textCursor();
    // Starting one past the marked match, not at its end, also finds overlapping ones: for "aa" in
    // "aaa" the matches at 0 and then 1 are marked. Without a selection the search starts at the
    // caret.
    const int after = cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position();
    return markMatchFrom(after) || markMatchFrom(0);
}

bool SearchPanel::markMatchFrom(int position) {
    // Looks for the text the listed hits belong to, which may differ from what the box holds while
    // a newer search runs. Folding both sides makes the comparison follow the search's own rules.
    const std::string needle = SearchFolded(ToCp1251(listedText_));
    if (needle.empty())
        return false;
    // One CP1251 byte per character of the pane: its text came from CP1251.
    const std::string pane = SearchFolded(ToCp1251(text_->toPlainText()));
    // The byte position found is used directly as a cursor position, so folding must not change
    // the length of the text.
    const std::size_t at = pane.find(needle, static_cast<std::size_t>(std::max(position, 0)));
    if (at == std::string::npos)
        return false;
    QTextCursor cursor(text_->document());
    cursor.setPosition(static_cast<int>(at));
    // Moving with the anchor kept makes the selection: a match of 5 found at 120 selects 120 to
    // 125, and markNextMatch goes on from that selection.
    cursor.setPosition(static_cast<int>(at + needle.size()), QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
    text_->centerCursor();
    return true;
}

// Returns true only for keys handled here in full. Window and focus events are merely watched and
// go on to their widget.
bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (!list_)
        return false;
    if (watched == window_) {
        if (event->type() == QEvent::Resize && list_->isVisible())
            placeList();
        return false;
    }
    if (watched == box_ && event->type() == QEvent::FocusIn && !list_->isVisible())
        placeList();  // back in the box: the hits again
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Escape:
            if (watched == box_ || watched == list_) {
                clearSearch();
                box_->setFocus(Qt::OtherFocusReason);
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == box_) {
                const QModelIndex current = list_->currentIndex();
                // With no current row the first is tried; jumpTo refuses it when there are no
                // hits.
                jumpTo(current.isValid() ? current.row() : 0);
                return true;
            }
            break;
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            // The focus stays in the box, so typing can go on while these keys move through the
            // list. The copy passes through this filter again with the list as the watched object,
            // matches no case there and reaches the view.
            if (watched == box_ && list_->isVisible()) {
                QKeyEvent copy(key->type(), key->key(), key->modifiers());
                QCoreApplication::sendEvent(list_, &copy);
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kodrun
