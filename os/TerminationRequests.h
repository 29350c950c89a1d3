#pragma once
// The system's requests to end the program (SIGTERM, SIGINT and SIGHUP on POSIX systems),
// turned into bytes on a descriptor that a message loop can watch. The signal handler only
// writes one byte; everything else happens in the loop. One installation at a time.
namespace kodrun::os {

// Holds the requests back (they stay pending) until Install lets them through. Called first
// thing in main(), before any thread is started, so that the threads keep them held and they
// always reach the main thread.
void HoldTerminationRequests();

// Installs the handlers and lets the requests through; a request held back arrives at once.
// Returns the descriptor to watch for reading, or -1 where the requests reach the program
// another way (Windows: the end-of-session request reaches the window as a close). Raises
// std::logic_error when installed already, std::system_error when the pipe cannot be made.
int InstallTerminationRequests();

// Reads away what the requests wrote (the descriptor is non-blocking).
void DrainTerminationRequests();

// Puts the previous handlers back and closes the descriptor.
void UninstallTerminationRequests();

}  // namespace kodrun::os
