#pragma once
// A scripted user for GUI tests: records every box, answers dialogs from queues, never blocks.
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "exchange/UserSeam.h"

namespace kodrun {

class ScriptedUserSeam : public UserSeam {
  public:
    ScriptedUserSeam();            // installs itself
    ~ScriptedUserSeam() override;  // restores the Qt seam

    void showMessage(const QString& text) override { messages.push_back(text); }
    void showError(const QString& text) override { errors.push_back(text); }
    std::optional<QString> saveFileName(QWidget*, const SaveDialogRequest& request) override;
    std::optional<QString> selectFolder(QWidget*, const QString& folder) override;
    void setClipboardText(const QString& text) override { clipboard = text; }
    void processMessages() override;
    void setWaitCursor(bool on) override { waitCursor.push_back(on); }
    void dismissOpenBoxes() override { ++dismissCalls; }

    // Script: answers taken in order; an empty queue answers "cancelled".
    std::deque<std::optional<QString>> nextSaveFileNames;
    std::deque<std::optional<QString>> nextFolders;
    // Runs (once) inside the next processMessages() call, to act "in the middle" of a run.
    std::function<void()> duringNextProcessMessages;
    bool processRealEvents = false;  // also run QCoreApplication::processEvents()

    // Record.
    std::vector<QString> messages;
    std::vector<QString> errors;
    std::vector<SaveDialogRequest> saveRequests;
    std::vector<QString> folderRequests;
    QString clipboard;
    std::vector<bool> waitCursor;
    int processMessagesCalls = 0;
    int dismissCalls = 0;
};

}  // namespace kodrun
