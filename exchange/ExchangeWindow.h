#pragma once
// What the exchange needs of the window it runs in: the server name box, the buttons whose
// states follow a run, the notebook page's caption, the function text pane, the save dialog's
// settings and the settings file. The main window implements it; the exchange itself holds no
// widget.
#include <QString>
#include <cstdint>
#include <string>

class QWidget;

namespace kodrun {

struct SaveDialogRequest;

class ExchangeWindow {
  public:
    virtual ~ExchangeWindow() = default;

    // The server name box's text as typed, and setting it.
    virtual QString serverName() const = 0;
    virtual void setServerName(const QString& name) = 0;

    // The refresh button (enabled only inside a connect run's refresh) and the archive load
    // button (disabled from the start of a connect run until the connection is closed).
    virtual void setRefreshEnabled(bool enabled) = 0;
    virtual void setArchiveLoadEnabled(bool enabled) = 0;
    // Presses the refresh button as the program, which runs its click handler.
    virtual void pressRefresh() = 0;

    // The caption of the notebook's page: "Реальные данные" or "Сохраненные данные".
    virtual void setPageCaption(const QString& caption) = 0;

    // The function text pane: its text as a file gets it (CP1251, CR LF between lines), and
    // its text as the clipboard gets it, taken the way the pane's own copy command takes it
    // (all of it selected, copied, the selection cleared and the caret at the start).
    virtual std::string functionTextForFile() const = 0;
    virtual QString takeFunctionTextForClipboard() = 0;

    // What the save dialog of the text export is given, and the parent of dialogs.
    virtual const SaveDialogRequest& saveDialog() const = 0;
    virtual QWidget* dialogParent() = 0;

    // The progress of the fetch under way: `received` bytes of the `total` its packet has;
    // shown until hidden.
    virtual void showFetchProgress(std::uint64_t received, std::uint64_t total) = 0;
    virtual void hideFetchProgress() = 0;

    // The settings file (full path).
    virtual std::string settingsFile() const = 0;
};

}  // namespace kodrun
