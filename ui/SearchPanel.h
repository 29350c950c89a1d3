#pragma once
// The search box of the main window's tool bar and its result list. As the user types, the
// functions whose name, description, text or author hold the text are listed best first
// (catalogue/FunctionSearch.h); Enter or a click makes one current through the catalogue's
// linking, hides the list (the box shows it again when it gets the focus) and marks the
// first match in the text pane; F3 marks the next one; Escape clears the
// search; Ctrl+F focuses the box. The search runs on a thread of its own, over an index that
// is built in steps between window events after the functions open, so a keystroke never
// waits for a search (the build's last part, the list order, runs on a thread of its own).
// During a connect run the box is disabled. Searching changes no filter,
// no current record and no file; only a jump does what a click in the lists would do.
#include <QListView>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "catalogue/FunctionSearch.h"
#include "engine/ClientDataSet.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace kodrun {

class Catalogue;
class SearchWorker;
class SearchResultModel;

class SearchPanel : public QWidget, private DataSetObserver {
    Q_OBJECT
  public:
    // `window` hosts the result list and the shortcuts; `text` is the function text pane.
    // None is owned; the catalogue outlives the panel.
    SearchPanel(Catalogue& catalogue, QWidget* window, QPlainTextEdit* text,
                QWidget* parent = nullptr);
    ~SearchPanel() override;

    QLineEdit* box() const { return box_; }
    QComboBox* scopeSwitch() const { return scope_; }  // whole catalogue / current topic
    QListView* resultList() const { return list_; }

    // The hits now listed (for tests and the benchmark), and whether a search or the index
    // build is still under way.
    const std::vector<SearchHit>& hits() const { return hits_; }
    bool busy() const;
    // The index in use (null until built) and the text the listed hits are for.
    const FunctionSearchIndex* index() const { return index_.get(); }
    const QString& listedText() const { return listedText_; }
    // The longest the window was held by one part of the last index build, in seconds (for
    // the benchmark).
    double longestBuildStep() const { return longestBuildStep_; }

    // Makes the listed hit current (as Enter or a click does). False when it is not there.
    bool jumpTo(int row);
    // Marks the next match of the search text in the text pane after the marked one, from the
    // top again after the last. False when the pane holds none.
    bool markNextMatch();
    // Empties the box, the list and the text pane's mark.
    void clearSearch();

  signals:
    // The listed hits changed (a search ended, or the list was cleared).
    void hitsChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void dataSetChanged(ClientDataSet& set) override;
    void currentChanged(ClientDataSet& set) override;
    void textEdited();
    void startSearch();
    void buildStep();
    void searchDone(std::uint64_t ticket, std::vector<SearchHit> hits);
    void dropIndex();
    void clearHits();
    void placeList();
    bool markMatchFrom(int position);
    void exchangeRunChanged(bool inProgress);

    Catalogue& catalogue_;
    QWidget* window_;
    QPlainTextEdit* text_;
    QLineEdit* box_;
    QComboBox* scope_;
    QPointer<QListView> list_;  // a child of the window, which may delete it first
    SearchResultModel* model_;
    QTimer* buildTimer_;
    std::unique_ptr<FunctionSearchIndex::Builder> builder_;
    // The last part of a build (the list order), run off the window's thread.
    std::future<std::shared_ptr<const FunctionSearchIndex>> finishing_;
    std::shared_ptr<const FunctionSearchIndex> index_;
    std::shared_ptr<const FunctionSearchIndex> requestedIndex_;
    std::unique_ptr<SearchWorker> worker_;
    std::uint64_t ticket_ = 0;  // of the newest request; 0 when none is outstanding
    QString requestedText_;
    QString listedText_;
    std::vector<SearchHit> hits_;
    double longestBuildStep_ = 0;
};

}  // namespace kodrun
