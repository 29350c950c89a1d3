#pragma once
// The window's exchange with the outside: the connect run (connect, fetch the catalogue anew,
// make it the working copies with the previous ones as backups, disconnect), the refresh it
// runs, the server name box's exit, the archives (the whole catalogue saved to, or loaded from,
// a folder of the user's choice) and the export of the current function's text. Each method is
// the work of one of the window's handlers; errors are raised to the handler's guard.
//
// All of it runs on the window's thread. Runs let window messages run while they work
// (through the user seam), so a click can come in the middle of one: the exchange buttons'
// clicks do nothing while a run is in progress. While the window's thread waits for the link
// (a connect, a fetch), messages run too; a fetch that lasts longer than half a second shows
// its progress in the window until the run ends, and cancelFetch() ends it.
#include <chrono>
#include <cstdint>

namespace kodrun {

class Catalogue;
class ExchangeWindow;
struct LinkProgress;

class Exchange {
  public:
    // Neither is owned; both outlive the exchange. The exchange waits for the catalogue's link
    // (its wait hook) from now until it is destroyed.
    Exchange(Catalogue& catalogue, ExchangeWindow& window);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Ends the connect or fetch of the connect run in progress; nothing when no run is, or when
    // its fresh catalogue has already been committed. The run then fails as a dropped
    // connection does (the working copies and backups stay as they were, the error is shown),
    // except that the sets reopen from the working copies and are linked, the connection is
    // closed, archive load is enabled and refresh disabled. `quietly`: the error is not shown
    // (the window is closing).
    void cancelFetch(bool quietly);

    // The connect button: a whole run, or a disconnect when a connection is left over.
    void connectClick();
    // The refresh button: fetches the three sets anew (the connect run presses it).
    void refreshClick();
    // Waits until the connection reports "connected" or `timeoutMs` have passed, letting
    // window messages run meanwhile.
    void waitForConnection(int timeoutMs);
    // The server name box lost the keyboard focus: its text is trimmed; empty, a message.
    void serverNameExit();

    // The archive buttons.
    void archiveSaveClick();
    void archiveLoadClick();

    // The text buttons: the current function's text to the clipboard, or to a text file.
    void textToClipboardClick();
    void textToFileClick();

  private:
    void disconnectRun(class WaitPointer& wait);
    void connectAndRefresh(class WaitPointer& wait);
    void waitingForLink(const LinkProgress& progress);
    void reopenAfterCancel();
    void endFetchProgress();

    Catalogue& catalogue_;
    ExchangeWindow& window_;
    bool fetchPhase_ = false;  // from the connect to the commit of a connect run
    bool cancelRequested_ = false;
    bool quietCancel_ = false;
    std::uint64_t fetchRequest_ = 0;  // the request the progress is for
    std::chrono::steady_clock::time_point fetchStart_;
    bool progressShown_ = false;
};

}  // namespace kodrun
