/*
 * Keeps, per window, a nesting count of runs and a one-shot flag for a press the run makes itself.
 * The guard objects raise them in their constructors and undo that in their destructors, and an
 * entry is erased once neither is in use. Queries only look the window up, so asking adds no
 * entry.
 */
#include "exchange/ExchangeRun.h"

#include <map>

namespace kodrun {

namespace {

struct RunState {
    int depth = 0;
    bool refreshPress = false;
};

// All of this runs on the GUI thread.
std::map<const QObject*, RunState>& States() {
    static std::map<const QObject*, RunState> states;
    return states;
}

void Forget(const QObject* window) {
    auto it = States().find(window);
    if (it != States().end() && it->second.depth == 0 && !it->second.refreshPress) {
        States().erase(it);
    }
}

}  // namespace

ExchangeRun::ExchangeRun(const QObject* window) : window_(window) {
    ++States()[window_].depth;
}

ExchangeRun::~ExchangeRun() {
    // A refresh nested in a connect run takes the depth from 1 to 2 and back to 1, so the window
    // still counts as busy.
    --States()[window_].depth;
    Forget(window_);
}

bool ExchangeRun::InProgress(const QObject* window) {
    auto it = States().find(window);
    return it != States().end() && it->second.depth > 0;
}

ExchangeRun::RefreshPress::RefreshPress(const QObject* window) : window_(window) {
    States()[window_].refreshPress = true;
}

ExchangeRun::RefreshPress::~RefreshPress() {
    States()[window_].refreshPress = false;
    Forget(window_);
}

bool ExchangeRun::TakeRefreshPress(const QObject* window) {
    auto it = States().find(window);
    if (it == States().end() || !it->second.refreshPress) {
        return false;
    }
    it->second.refreshPress = false;
    return true;
}

}  // namespace kodrun
