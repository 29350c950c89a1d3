/*
 * Plays the user for GUI tests by being the installed user seam for as long as the object lives.
 * Dialog calls are logged first and then answered from the queues through TakeNext().
 */
#include "tests/support/ScriptedUserSeam.h"

#include <QCoreApplication>
#include <utility>

namespace kodrun {

ScriptedUserSeam::ScriptedUserSeam() {
    InstallUserSeam(this);
}

ScriptedUserSeam::~ScriptedUserSeam() {
    // Another seam may have been installed since; it is then left in place.
    if (&User() == this) {
        InstallUserSeam(nullptr);
    }
}

namespace {

// An empty queue and a queued nullopt both answer "cancelled", but only the second uses up an
// entry.
std::optional<QString> TakeNext(std::deque<std::optional<QString>>& queue) {
    if (queue.empty()) {
        return std::nullopt;
    }
    const bool answered = queue.front().has_value();
    const QString value = answered ? *queue.front() : QString();
    queue.pop_front();
    if (!answered) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<QString> ScriptedUserSeam::saveFileName(QWidget*, const SaveDialogRequest& request) {
    saveRequests.push_back(request);
    return TakeNext(nextSaveFileNames);
}

std::optional<QString> ScriptedUserSeam::selectFolder(QWidget*, const QString& folder) {
    folderRequests.push_back(folder);
    return TakeNext(nextFolders);
}

void ScriptedUserSeam::processMessages() {
    ++processMessagesCalls;
    if (duringNextProcessMessages) {
        // Taken out first: the action may itself let messages run.
        std::function<void()> action = std::move(duringNextProcessMessages);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly. Doing
        // this before the call keeps a new action that the running one may set for a later round.
        duringNextProcessMessages = nullptr;
        action();
    }
    if (processRealEvents && QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
}

}  // namespace kodrun
