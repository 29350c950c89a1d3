#pragma once
// The window's exchange with the outside: the connect run (connect, fetch the catalogue anew,
// make it the working copies with the previous ones as backups, disconnect), the refresh it
// runs, the server name box's exit, the archives (the whole catalogue saved to, or loaded from,
// a folder of the user's choice) and the export of the current function's text. Each method is
// the work of one of the window's handlers; errors are raised to the handler's guard.
//
// All of it runs on the window's thread. Runs let window messages run while they work
// (through the user seam), so a click can come in the middle of one: the exchange buttons'
// clicks do nothing while a run is in progress.
namespace kodrun {

class Catalogue;
class ExchangeWindow;

class Exchange {
  public:
    // Neither is owned; both outlive the exchange.
    Exchange(Catalogue& catalogue, ExchangeWindow& window);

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

    Catalogue& catalogue_;
    ExchangeWindow& window_;
};

}  // namespace kodrun
