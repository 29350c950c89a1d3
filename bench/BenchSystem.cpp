/*
 * Does the raw system work behind the benchmarks: reading whole files, writing them through to
 * disk, and running child processes under a clock. The file functions loop over short transfers
 * and interrupted calls. Failures they detect go through one helper that throws std::runtime_error
 * with the path and errno text. The functions keep no state between calls.
 */
#include "BenchSystem.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kodrun::bench {

namespace {
// Reads errno, so call it directly after the failing call, before anything else can change it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
constexpr std::size_t kPiece = std::size_t{1} << 20;
}  // namespace

FileBytes ReadWithRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail("cannot stat", path);
    FileBytes out;
    out.size = static_cast<std::size_t>(st.st_size);
    // An empty file still gets one byte, so data is never null.
    out.data.reset(new char[out.size ? out.size : 1]);
    std::size_t done = 0;
    while (done < out.size) {
        const ssize_t n = ::read(fd, out.data.get() + done, out.size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero here means the file ended before the size fstat reported, which counts as a
        // failure.
        if (n <= 0)
            Fail("cannot read", path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return out;
}

void WriteNewFileSynced(const std::string& path, const char* data, std::size_t size) {
    // O_EXCL refuses an existing file, so a caller that repeats must remove or rename the last one
    // first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot create", path);
    std::size_t done = 0;
    while (done < size) {
        // At most 1 MiB per call: 2.5 MiB goes out as 1, 1 and 0.5 when no write falls short.
        const std::size_t piece = size - done < kPiece ? size - done : kPiece;
        const ssize_t n = ::write(fd, data + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write", path);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        Fail("cannot sync", path);
    ::close(fd);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail("cannot open", folder);
    ::fsync(fd);
    ::close(fd);
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    return RunProcess(argv, "/dev/null");
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdoutPath) {
    // The spawn call takes mutable char pointers; they point into this copy, which must outlive
    // the call.
    std::vector<std::string> store = argv;
    std::vector<char*> args;
    for (auto& a : store)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    ProcessResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error code instead of setting errno, which the helper reads.
        errno = rc;
        Fail("cannot start", argv[0]);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reaps this child and yields its own resource usage; a signal only restarts the wait.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Follows the shell's convention: a child killed by signal 9 gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.maxRssKiB = usage.ru_maxrss;
    return r;
}

std::uint64_t TakeCountOption(int& argc, char** argv, const char* name, std::uint64_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            const std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
            // Closes the gap over the name and its value, moving the final null too: with argc 4
            // and a match at 1, argv[3] and argv[4] move to 1 and 2.
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            return value;
        }
    }
    return fallback;
}

}  // namespace kodrun::bench
