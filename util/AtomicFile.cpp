#include "util/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "util/Error.h"

namespace kodrun {

namespace {

std::atomic<long long> g_faultBudget{-1};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".~tmp%d.%u.%08x", static_cast<int>(getpid()),
                  counter.fetch_add(1), rd());
    // The temporary name must fit wherever the target's name fits: a target name that leaves
    // no room for the suffix gives up its tail to it. A name too long in itself stays too
    // long and is refused as the target would be.
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameLength = path.size() - nameStart;
    const std::size_t suffixLength = std::strlen(suffix);
    if (nameLength <= NAME_MAX && nameLength + suffixLength > NAME_MAX)
        return path.substr(0, nameStart + NAME_MAX - suffixLength) + suffix;
    return path + suffix;
}

// Takes `wanted` bytes from the fault budget; returns how many may be written before the
// injected failure (all of them when no fault is armed).
std::size_t AllowedByFault(std::size_t wanted) {
    long long budget = g_faultBudget.load();
    if (budget < 0)
        return wanted;
    const auto allowed = static_cast<std::size_t>(std::min<long long>(budget, wanted));
    g_faultBudget.store(budget - static_cast<long long>(allowed));
    return allowed;
}

}  // namespace

void WriteFaultInjection::failAfterBytes(long long bytes) {
    g_faultBudget.store(bytes);
}
long long WriteFaultInjection::remaining() {
    return g_faultBudget.load();
}

AtomicFileWriter::AtomicFileWriter(std::string path)
    : path_(std::move(path)), tempPath_(TempNameFor(path_)) {
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        const int code = errno;
        // Creating a new file fails with ENOENT only when a folder of its path is missing:
        // the path is not found, as when a folder part is a file.
        if (code == ENOENT)
            throw InOutError(InOutErrorText(ENOTDIR), code);
        RaiseInOutError(code);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(tempPath_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t allowed = AllowedByFault(bytes.size());
        if (allowed == 0)
            RaiseInOutError(ENOSPC);
        const ssize_t n = ::write(fd_, bytes.data(), allowed);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseInOutError(errno);
        }
        if (n == 0)
            RaiseInOutError(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFileWriter::commit() {
    if (::fsync(fd_) != 0)
        RaiseInOutError(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        RaiseInOutError(errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0)
        RaiseInOutError(errno);
    committed_ = true;
    const int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

}  // namespace kodrun
