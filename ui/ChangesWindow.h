#pragma once
// What the last refresh changed: how many functions are new, changed and removed, with a
// list of each. A double click or Enter on a new or changed function makes it current through
// the catalogue's linking (a removed one is no longer there). A window of its own: it comes up
// without taking the focus after a refresh that changed something in a catalogue held before.
#include <QWidget>

namespace kodrun {

class Catalogue;
class ChangeListModel;
struct FunctionSummary;

}  // namespace kodrun

class QLabel;
class QListView;
class QTabWidget;

namespace kodrun {

class ChangesWindow : public QWidget {
    Q_OBJECT
  public:
    // `owner` is the main window (the window stays above it and goes with it). The catalogue
    // is not owned and outlives the window.
    ChangesWindow(Catalogue& catalogue, QWidget* owner);
    ~ChangesWindow() override;

    // Shows the catalogue's last comparison; the window comes up when `raise` and anything
    // changed.
    void showChanges(bool raise);

    QLabel* summary() const { return summary_; }
    QTabWidget* pages() const { return pages_; }
    // The list of new (0), changed (1) or removed (2) functions.
    QListView* list(int which) const { return lists_[which]; }
    // Makes the function of that row of that list current; false when it is not there.
    bool jumpTo(int which, int row);

  private:
    Catalogue& catalogue_;
    QLabel* summary_;
    QTabWidget* pages_;
    QListView* lists_[3];
    ChangeListModel* models_[3];
};

}  // namespace kodrun
