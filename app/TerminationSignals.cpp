#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "exchange/UserSeam.h"
#include "os/TerminationRequests.h"

namespace {
constexpr int kWaitStepMs = 10;
}

TerminationSignals::TerminationSignals(std::function<void()> closeBySystem,
                                       std::function<void()> interrupt, QObject* parent)
    : QObject(parent), closeBySystem_(std::move(closeBySystem)), interrupt_(std::move(interrupt)) {
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(kWaitStepMs);
    connect(waitTimer_, &QTimer::timeout, this, &TerminationSignals::tryToClose);

    // A request held back during the start arrives now, through the descriptor.
    const int requests = kodrun::os::InstallTerminationRequests();
    if (requests >= 0) {
        notifier_ = new QSocketNotifier(requests, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::signalArrived);
    }
}

void TerminationSignals::HoldUntilInstalled() {
    kodrun::os::HoldTerminationRequests();
}

TerminationSignals::~TerminationSignals() {
    delete notifier_;
    notifier_ = nullptr;
    kodrun::os::UninstallTerminationRequests();
}

void TerminationSignals::signalArrived() {
    kodrun::os::DrainTerminationRequests();
    beginTermination();
}

void TerminationSignals::beginTermination() {
    if (terminating_) {
        return;  // already on the way out
    }
    terminating_ = true;
    kodrun::User().dismissOpenBoxes();
    if (interrupt_) {
        interrupt_();
    }
    // Not from here: this may run inside the event loop of the box just dismissed. The
    // timer runs the close once that loop has returned and no handler is left.
    waitTimer_->start();
}

void TerminationSignals::tryToClose() {
    if (closed_) {
        return;
    }
    if (kodrun::RunningHandlers() > 0) {
        kodrun::User().dismissOpenBoxes();  // a box the running handler opened since
        if (interrupt_) {
            interrupt_();
        }
        return;
    }
    waitTimer_->stop();
    closed_ = true;
    try {
        if (closeBySystem_) {
            closeBySystem_();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown error while closing\n");
    }
    QCoreApplication::exit(0);
}
