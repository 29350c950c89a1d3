/*
 * Turns signals into bytes on a pipe, so that the response runs in a loop and not in a signal
 * handler. Requests are first blocked, then let through once handler and pipe are ready. The loop
 * watches the read end and drains it.
 */
#include "os/TerminationRequests.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kodrun::os {

#ifndef _WIN32
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both are -1 while nothing is installed; Install tests the read end.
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
    // The handler may interrupt code that has yet to look at errno, and write can change it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);  // full pipe: drop
    errno = savedErrno;
}

}  // namespace

void HoldTerminationRequests() {
    const sigset_t held = RequestSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

int InstallTerminationRequests() {
    if (g_pipe[0] >= 0) {
        throw std::logic_error("TerminationSignals is installed already");
    }
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    // This comes last because a pending signal is delivered here at once and needs its handler and
    // pipe.
    const sigset_t held = RequestSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    return g_pipe[0];
}

void DrainTerminationRequests() {
    char buffer[64];
    // Ends when the empty non-blocking pipe makes read return -1.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Handlers go back first, so a signal arriving between the steps does not run OnSignal on a closed
// pipe.
void UninstallTerminationRequests() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

#else

void HoldTerminationRequests() {}
int InstallTerminationRequests() {
    return -1;
}
void DrainTerminationRequests() {}
void UninstallTerminationRequests() {}

#endif

}  // namespace kodrun::os
