#pragma once
// The single-instance marker: a system-wide named object, one per program file name, that
// exists while the process that created it runs. On Linux it is an exclusive flock() on a
// file named after the program file name; the kernel drops the lock when the process ends in
// any way (a crash or SIGKILL included), so a stale marker never blocks a later start. On
// Windows it is a page-file-backed named file mapping. The marker is never closed by the
// program: it lives until the process ends.
#include <string>

namespace kodrun {

enum class InstanceMarkerResult {
    Created,        // this process holds the marker now
    AlreadyExists,  // another running process holds it
    Failed,         // the marker could not be made at all
};

// Creates the marker for `programFileName` (folder removed, extension kept) and keeps it for
// the rest of the process's life.
InstanceMarkerResult CreateInstanceMarker(const std::string& programFileName);

// Where the Linux marker of `programFileName` lives: in `runtimeDir` when it is not empty,
// else in /tmp with the user id in the name (the same scope: one user).
std::string InstanceMarkerPath(const std::string& programFileName, const std::string& runtimeDir,
                               unsigned userId);
// The same for this process: $XDG_RUNTIME_DIR and the real user id.
std::string InstanceMarkerPath(const std::string& programFileName);

}  // namespace kodrun
