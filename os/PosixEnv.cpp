// The POSIX implementation of the Env: every system call of the file work lives here.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <thread>

#include "os/Env.h"

namespace kodrun::os {

namespace {

// Symlink can come only from an lstat, since stat describes what a link leads to.
FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISCHR(mode))
        return FileKind::CharDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISLNK(mode))
        return FileKind::Symlink;
    return FileKind::Other;
}

FileInfo InfoOf(const struct stat& st) {
    FileInfo info;
    info.kind = KindOf(st.st_mode);
    // Drops the file type bits, which KindOf has already turned into `kind`: 0100644 becomes 0644.
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.size = static_cast<std::uint64_t>(st.st_size);
    // Widened to 64 bits before multiplying: 5 s and 7 ns give 5000000007.
    info.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return info;
}

// One write(2) to a pipe with SIGPIPE held back: a reader that went away gives EPIPE instead
// of ending the process. A SIGPIPE that this write raised is taken off again; one that was
// pending before stays.
ssize_t WriteToPipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    // Noted before the write, because afterwards a signal that was already waiting could not be
    // told from one this write raised.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = ::write(fd, data, size);
    // The calls below may change errno, and the caller reads it for the result of the write.
    const int code = errno;
    // Must happen while SIGPIPE is still blocked: restoring the mask with the signal pending would
    // deliver it. The zero timeout makes the wait a mere poll, repeated only when interrupted.
    if (n < 0 && code == EPIPE && !wasPending) {
        const timespec none{};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = code;
    return n;
}

// File::startWriteBack: where the system has no such request, nothing.
void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

// Owns one descriptor. fd_ is -1 once closed, which keeps the destructor from closing it a second
// time.
class PosixFile final : public File {
  public:
    PosixFile(int fd, bool pipe) : fd_(fd), pipe_(pipe) {}
    ~PosixFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int write(const char* data, std::size_t size, std::size_t& written) override {
        for (;;) {
            const ssize_t n = pipe_ ? WriteToPipe(fd_, data, size) : ::write(fd_, data, size);
            // A short count is a success too; the caller goes on with the rest.
            if (n >= 0) {
                written = static_cast<std::size_t>(n);
                return 0;
            }
            // Only an interruption before any byte was moved is tried again; other errors go to
            // the caller.
            if (errno != EINTR)
                return errno;
        }
    }
    int read(char* data, std::size_t size, std::size_t& got) override {
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return 0;
            }
            if (errno != EINTR)
                return errno;
        }
    }
    int sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }
    void startWriteBack(std::uint64_t offset, std::uint64_t length) override {
        StartWriteBack(fd_, offset, length);
    }
    int changeMode(unsigned mode) override {
        return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    }
    int info(FileInfo& out) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return errno;
        out = InfoOf(st);
        return 0;
    }
    int close() override {
        if (fd_ < 0)
            return EBADF;
        const int fd = fd_;
        // Cleared before the system call, so that even a failed close is not repeated on a number
        // the system may already have given to another file.
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    int handle() const override { return fd_; }

  private:
    int fd_;
    bool pipe_;  // a FIFO: writes hold SIGPIPE back
};

// The address ranges of the live mappings, read by the fault handler: lock-free atomics only.
// A mapping beyond the last slot is not listed (a fault in it keeps the default action).
constexpr int kMappingSlots = 16;
// The handler can interrupt a thread in the middle of an update; an atomic built on a lock could
// then wait forever for the very thread it stopped.
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
// Begin and end of one range share an index. A begin of 0 marks a free slot.
std::atomic<std::uintptr_t> gMappedBegin[kMappingSlots];
std::atomic<std::uintptr_t> gMappedEnd[kMappingSlots];

bool InMappedFile(std::uintptr_t address) {
    for (int i = 0; i < kMappingSlots; ++i) {
        const std::uintptr_t begin = gMappedBegin[i].load();
        const std::uintptr_t end = gMappedEnd[i].load();
        // The end is exclusive. A slot just claimed or just being released has end 0 and so
        // matches no address.
        if (begin != 0 && address >= begin && address < end)
            return true;
    }
    return false;
}

// The fault handler's message: replaced only by SetMappedReadFaultMessage.
std::atomic<const std::string*> gFaultMessage{nullptr};

// Runs as a signal handler, so it keeps to calls allowed there: it writes the prepared string with
// write() and leaves with _exit(), which runs no exit handlers and flushes no streams.
void OnBusError(int signal, siginfo_t* info, void*) {
    const std::string* message = gFaultMessage.load();
    // A positive si_code means that the kernel raised the signal for a real fault; one sent by
    // kill() or raise() has no fault address to look up.
    if (message && info->si_code > 0 &&
        InMappedFile(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        const char* p = message->data();
        std::size_t left = message->size();
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, p, left);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                // The message is given up when standard error takes no more, but the process still
                // ends with status 1.
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(1);
    }
    // Not a read of a mapped file: the default action (the signal is blocked here and is
    // delivered on return, before the faulting access runs again).
    const int savedErrno = errno;
    struct sigaction dfl = {};
    // Stays in force afterwards: this handler is not called again until
    // SetMappedReadFaultMessage() installs it anew.
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Owns the mapping and, if one was free, a slot in the list of ranges. Without a slot the region
// works as usual.
class PosixMappedRegion final : public MappedRegion {
  public:
    PosixMappedRegion(const char* data, std::size_t size) : data_(data), size_(size) {
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        for (int i = 0; i < kMappingSlots && slot_ < 0; ++i) {
            // Set anew for each slot, because a failed exchange overwrites it with the value it
            // found.
            std::uintptr_t free = 0;
            // The exchange claims the slot in one step, so two threads mapping at once cannot get
            // the same one. The end follows after; until then the range counts as empty.
            if (gMappedBegin[i].compare_exchange_strong(free, begin)) {
                gMappedEnd[i].store(begin + size);
                slot_ = i;
            }
        }
    }
    ~PosixMappedRegion() override {
        if (slot_ >= 0) {
            // The end goes first: once begin is 0 another thread may claim the slot, and a late
            // store would wipe out its end. Both are cleared before the unmapping, so that a later
            // mapping at the same address is not taken for this file.
            gMappedEnd[slot_].store(0);
            gMappedBegin[slot_].store(0);
        }
        ::munmap(const_cast<char*>(data_), size_);
    }
    const char* data() const override { return data_; }
    std::size_t size() const override { return size_; }

  private:
    const char* data_;
    std::size_t size_;
    int slot_ = -1;  // in the list of mapped ranges; -1 when the list was full
};

// Replaced files at least this large are freed on a thread of their own (PosixEnv::rename).
constexpr off_t kReleaseInBackgroundSize = 1 << 20;

void CloseInBackground(int fd) {
    try {
        // Starting a thread can fail for lack of resources; the descriptor is then closed here, at
        // the cost of waiting.
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

class PosixEnv final : public Env {
  public:
    int openFile(const std::string& path, OpenMode how, unsigned mode,
                 std::unique_ptr<File>& out) override {
        int fd = -1;
        switch (how) {
            case OpenMode::Read:
                // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a
                // terminal from becoming the controlling one.
                fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                break;
            case OpenMode::CreateNew:
                // O_EXCL makes the check for the name and the creation one step, so of two
                // processes creating the same name only one succeeds.
                fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode));
                break;
            case OpenMode::WriteExisting:
                fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                break;
        }
        if (fd < 0)
            return errno;
        bool pipe = false;
        if (how != OpenMode::CreateNew) {
            // Opened without waiting (a FIFO's other end is never waited for); reads and
            // writes block as usual.
            const int flags = ::fcntl(fd, F_GETFL);
            // Only the waiting flag is removed; the others stay as they were. If that fails, the
            // descriptor is closed here, as no File owns it yet.
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                const int code = errno;
                ::close(fd);
                return code;
            }
            struct stat st {};
            // Decides whether writes go through WriteToPipe(). If fstat fails, the file is treated
            // as no pipe.
            pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
        }
        out = std::make_unique<PosixFile>(fd, pipe);
        return 0;
    }

    int mapFile(File& file, std::size_t size, std::unique_ptr<MappedRegion>& out,
                MapPages pages) override {
        const int flags = pages == MapPages::Populate ? MAP_PRIVATE | MAP_POPULATE : MAP_PRIVATE;
        void* address = ::mmap(nullptr, size, PROT_READ, flags, file.handle(), 0);
        if (address == MAP_FAILED)
            return errno;
        if (pages == MapPages::OnTouch)
            ::madvise(address, size, MADV_WILLNEED);  // a hint: its failure changes nothing
        // No region owns the mapping until the object exists, so a failed allocation has to unmap
        // it here.
        try {
            out = std::make_unique<PosixMappedRegion>(static_cast<const char*>(address), size);
        } catch (...) {
            ::munmap(address, size);
            throw;
        }
        return 0;
    }

    int stat(const std::string& path, bool followLinks, FileInfo& out) override {
        struct stat st {};
        const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (rc != 0)
            return errno;
        out = InfoOf(st);
        return 0;
    }
    int rename(const std::string& from, const std::string& to) override {
        // A large regular file replaced by the rename is held open across it, so that the
        // rename only drops its name; the last close, which frees the file's blocks and
        // cached pages (about 50 ms for 100 MiB on ext4), is then made on a thread of its own.
        int held = -1;
        struct stat st {};
        // lstat and O_NOFOLLOW both look at the name itself: rename replaces a symbolic link, not
        // its target, so there would be nothing large to hold.
        if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size >= kReleaseInBackgroundSize) {
            // If this open fails, the rename goes ahead all the same and frees the old file
            // itself.
            held = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        // The code is saved before the held file is closed, which could change errno.
        const int code = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        if (held >= 0)
            CloseInBackground(held);
        return code;
    }
    int removeFile(const std::string& path) override {
        return ::unlink(path.c_str()) == 0 ? 0 : errno;
    }
    int readLink(const std::string& path, std::string& target) override {
        std::string buffer(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
            if (n < 0)
                return errno;
            // readlink cuts a long target without an error, so a full buffer may hold only part of
            // it. A target of 255 bytes fits at once; one of 256 is read again with 512.
            if (static_cast<std::size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(n));
                target = std::move(buffer);
                return 0;
            }
            buffer.resize(buffer.size() * 2);
        }
    }
    int access(const std::string& path, bool forWriting) override {
        // Without `forWriting` only the existence of the name is tested.
        return ::access(path.c_str(), forWriting ? W_OK : F_OK) == 0 ? 0 : errno;
    }

    int makeFolder(const std::string& path) override {
        // The umask takes its bits away from 0777.
        return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    }
    int listFolder(const std::string& path, std::vector<std::string>& names) override {
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return errno;
        std::vector<std::string> found;
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                found.push_back(name);
        }
        // Read before closedir, which may set errno itself.
        const int code = errno;
        ::closedir(dir);
        if (code != 0)
            return code;
        // Handed over only after a complete listing, so a failure halfway leaves the caller's
        // vector alone.
        names = std::move(found);
        return 0;
    }
    int syncFolder(const std::string& path) override {
        const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return errno;
        const int code = ::fsync(dir) == 0 ? 0 : errno;
        ::close(dir);
        return code;
    }

    int processId() override { return static_cast<int>(::getpid()); }
    bool processAlive(int pid) override {
        // To kill(), 0 and negative numbers mean groups of processes, not a single one.
        if (pid <= 0)
            return false;
        // Signal 0 sends nothing and only checks the target; EPERM means that it exists but
        // belongs to someone else.
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
};

// Null stands for the platform's own Env, so nothing has to be installed at start.
std::atomic<Env*> gDefault{nullptr};

}  // namespace

Env& Env::System() {
    // Built at the first call, which makes it usable from the initializers of other static
    // objects.
    static PosixEnv env;
    return env;
}

Env& Env::Default() {
    Env* env = gDefault.load();
    return env ? *env : System();
}

Env* Env::SetDefault(Env* env) {
    Env* previous = gDefault.exchange(env);
    // Never null, so the result can be passed back to SetDefault() or used directly. Putting back
    // &System() has the same effect as null.
    return previous ? previous : &System();
}

void SetMappedReadFaultMessage(std::string message) {
    // The message is in place before the handler is installed, so the handler's first run already
    // finds it.
    const std::string* old = gFaultMessage.exchange(new std::string(std::move(message)));
    delete old;
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    // Selects the handler form with siginfo_t, from which OnBusError takes the fault address.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

std::size_t MaxFileNameLength() {
    return NAME_MAX;
}

}  // namespace kodrun::os
