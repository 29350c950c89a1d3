#include "app/TerminationSignals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "exchange/UserSeam.h"

#ifndef _WIN32
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kWaitStepMs = 10;

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kSignals)];

sigset_t RequestSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : kSignals) {
        sigaddset(&set, signo);
    }
    return set;
}

void OnSignal(int signo) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);  // full pipe: drop
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> closeBySystem, QObject* parent)
    : QObject(parent), closeBySystem_(std::move(closeBySystem)) {
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(kWaitStepMs);
    connect(waitTimer_, &QTimer::timeout, this, &TerminationSignals::tryToClose);

    if (g_pipe[0] >= 0) {
        throw std::logic_error("TerminationSignals is installed already");
    }
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::signalArrived);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    // A request held back during the start arrives now, through the pipe.
    const sigset_t held = RequestSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void TerminationSignals::HoldUntilInstalled() {
    const sigset_t held = RequestSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::signalArrived() {
    char buffer[64];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    beginTermination();
}

#else  // Windows: the system's end-of-session request reaches the window as a close.

namespace {
constexpr int kWaitStepMs = 10;
}

TerminationSignals::TerminationSignals(std::function<void()> closeBySystem, QObject* parent)
    : QObject(parent), closeBySystem_(std::move(closeBySystem)) {
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(kWaitStepMs);
    connect(waitTimer_, &QTimer::timeout, this, &TerminationSignals::tryToClose);
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::HoldUntilInstalled() {}

#endif

void TerminationSignals::beginTermination() {
    if (terminating_) {
        return;  // already on the way out
    }
    terminating_ = true;
    kodrun::User().dismissOpenBoxes();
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
