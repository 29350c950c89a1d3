// The main window's search box (ui/SearchPanel.h) in its tool bar and the window of what the
// last refresh changed (ui/ChangesWindow.h).
#include <QHBoxLayout>

#include "controls/DBMemo.h"
#include "ui/ChangesWindow.h"
#include "ui/SearchPanel.h"
#include "ui/TForm1.h"

void TForm1::createSearchAndChanges() {
    searchPanel = new kodrun::SearchPanel(*catalogue, this, FuncText, Panel1);
    // After the exchange buttons' group, before the stretch.
    if (auto* toolBar = qobject_cast<QHBoxLayout*>(Panel1->layout()))
        toolBar->insertWidget(1, searchPanel, 1);
    changesWindow = new kodrun::ChangesWindow(*catalogue, this);
}
