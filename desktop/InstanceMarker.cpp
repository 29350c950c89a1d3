#include "desktop/InstanceMarker.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kodrun {

namespace {
constexpr char kMarkerPrefix[] = "kodrun-instance-";
}

std::string InstanceMarkerPath(const std::string& programFileName, const std::string& runtimeDir,
                               unsigned userId) {
    if (!runtimeDir.empty()) {
        std::string folder = runtimeDir;
        if (folder.back() != '/') {
            folder += '/';
        }
        return folder + kMarkerPrefix + programFileName;
    }
    return std::string("/tmp/") + kMarkerPrefix + std::to_string(userId) + "-" + programFileName;
}

#ifdef _WIN32

std::string InstanceMarkerPath(const std::string& programFileName) {
    return programFileName;
}

InstanceMarkerResult CreateInstanceMarker(const std::string& programFileName) {
    // Page-file backed, read-only, 32 bytes, default security. The handle is never closed.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32,
                                        programFileName.c_str());
    const DWORD lastError = GetLastError();  // nothing may come between the two calls
    if (mapping == nullptr) {
        return InstanceMarkerResult::Failed;
    }
    return lastError == ERROR_ALREADY_EXISTS ? InstanceMarkerResult::AlreadyExists
                                             : InstanceMarkerResult::Created;
}

#else

std::string InstanceMarkerPath(const std::string& programFileName) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return InstanceMarkerPath(programFileName, runtimeDir ? runtimeDir : "",
                              static_cast<unsigned>(getuid()));
}

InstanceMarkerResult CreateInstanceMarker(const std::string& programFileName) {
    if (programFileName.empty()) {
        return InstanceMarkerResult::Failed;
    }
    const std::string path = InstanceMarkerPath(programFileName);
    // Opened read-only: the file is never written, only locked. O_NOFOLLOW keeps a planted
    // symbolic link from naming another file; O_CLOEXEC keeps the lock from living on in a
    // program started by this one.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return InstanceMarkerResult::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return InstanceMarkerResult::Created;  // fd stays open until the process ends
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceMarkerResult::AlreadyExists
                                : InstanceMarkerResult::Failed;
}

#endif

}  // namespace kodrun
