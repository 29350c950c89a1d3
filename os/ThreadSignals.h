#pragma once
// Keeps the process's asynchronous signals (SIGTERM, SIGINT, SIGHUP and the like) away from the
// calling thread, so that they always reach the thread that takes them (the main thread). A
// worker thread calls it first thing. Nothing on systems without such signals.
namespace kodrun::os {

void HoldSignalsInThisThread();

}  // namespace kodrun::os
