#include "os/ThreadSignals.h"

#include <initializer_list>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace kodrun::os {

void HoldSignalsInThisThread() {
#ifndef _WIN32
    sigset_t all;
    sigfillset(&all);
    // Faults raised by the thread itself stay with it.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
}

}  // namespace kodrun::os
