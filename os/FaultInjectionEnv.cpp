/*
 * Passes file operations on to another Env while numbering them, so that a chosen one can be made
 * to fail before it reaches the system. Operations that can fail, on the Env and on the wrapped
 * files handed out by openFile, go through count() first, which logs them and answers with an
 * error code or 0. Writes then also pass a byte budget kept by allowWrite() and tookBytes(). The
 * Env and its files share counters, log and armed failures under one mutex, which is not held
 * while the base works; the Env must therefore outlive the files it opened.
 */
#include "os/FaultInjectionEnv.h"

#include <cerrno>

namespace kodrun::os {

// The name becomes the first part of a log entry in count(), so changing one changes what log()
// returns. "?" is reached only by a value outside the enumeration.
const char* FileOpName(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return "open";
        case FileOp::Map:
            return "map";
        case FileOp::Stat:
            return "stat";
        case FileOp::Rename:
            return "rename";
        case FileOp::Remove:
            return "remove";
        case FileOp::ReadLink:
            return "readlink";
        case FileOp::Access:
            return "access";
        case FileOp::MakeFolder:
            return "mkdir";
        case FileOp::ListFolder:
            return "list folder";
        case FileOp::SyncFolder:
            return "sync folder";
        case FileOp::Write:
            return "write";
        case FileOp::Read:
            return "read";
        case FileOp::Sync:
            return "sync";
        case FileOp::ChangeMode:
            return "chmod";
        case FileOp::FileInfo:
            return "fstat";
        case FileOp::Close:
            return "close";
    }
    return "?";
}

int DefaultFailureCode(FileOp op) {
    switch (op) {
        case FileOp::Write:
            return ENOSPC;
        case FileOp::Rename:
            return EXDEV;
        case FileOp::Open:
        case FileOp::Remove:
        case FileOp::MakeFolder:
        case FileOp::Access:
        case FileOp::ListFolder:
            return EACCES;
        case FileOp::ChangeMode:
            return EPERM;
        case FileOp::Map:
            return ENOMEM;
        // Stat, ReadLink, SyncFolder, Read, Sync, FileInfo and Close end here.
        default:
            return EIO;
    }
}

// A file of the base behind the counters of its Env. It owns the inner file, so destroying it
// without close() drops the inner one uncounted, and it keeps the path only for the log.
class FaultInjectionEnv::FaultFile final : public File {
  public:
    FaultFile(FaultInjectionEnv& env, std::unique_ptr<File> inner, std::string path)
        : env_(env), inner_(std::move(inner)), path_(std::move(path)) {}

    int write(const char* data, std::size_t size, std::size_t& written) override {
        // An armed failure comes before the disk limit and uses up none of its bytes.
        if (const int code = env_.count(FileOp::Write, path_))
            return code;
        const std::size_t allowed = env_.allowWrite(size);
        // A full disk refuses only writes that carry bytes; an empty write still goes to the inner
        // file. This ENOSPC comes from the limit, not from count(), so injected() does not list
        // it.
        if (allowed == 0 && size > 0)
            return ENOSPC;
        const int code = inner_->write(data, allowed, written);
        // Charges what the inner file really took, which may be less than was allowed.
        if (code == 0)
            env_.tookBytes(written);
        return code;
    }
    int read(char* data, std::size_t size, std::size_t& got) override {
        if (const int code = env_.count(FileOp::Read, path_))
            return code;
        return inner_->read(data, size, got);
    }
    int sync() override {
        if (const int code = env_.count(FileOp::Sync, path_))
            return code;
        return inner_->sync();
    }
    // A hint that cannot fail: not counted, so that the counts stay those of the operations
    // that can.
    void startWriteBack(std::uint64_t offset, std::uint64_t length) override {
        inner_->startWriteBack(offset, length);
    }
    int changeMode(unsigned mode) override {
        if (const int code = env_.count(FileOp::ChangeMode, path_))
            return code;
        return inner_->changeMode(mode);
    }
    int info(FileInfo& out) override {
        if (const int code = env_.count(FileOp::FileInfo, path_))
            return code;
        return inner_->info(out);
    }
    int close() override {
        // A failed close closes the file all the same, as the system's does.
        const int injected = env_.count(FileOp::Close, path_);
        const int code = inner_->close();
        // The inner file has been closed by now in either case; an injected code hides the inner
        // one.
        return injected ? injected : code;
    }
    int handle() const override { return inner_->handle(); }

    // Lets mapFile() hand the base its own file instead of this wrapper.
    File& inner() { return *inner_; }

  private:
    FaultInjectionEnv& env_;
    std::unique_ptr<File> inner_;
    std::string path_;
};

FaultInjectionEnv::FaultInjectionEnv(Env& base) : base_(base) {}
FaultInjectionEnv::~FaultInjectionEnv() = default;

// Turns the relative n into an absolute operation number: after 5 operations, n = 1 arms number 6,
// the next one. Only one failure is armed at a time, so this replaces one armed by kind.
void FaultInjectionEnv::failOperation(std::int64_t n, int code) {
    std::lock_guard lock(mutex_);
    failOfKind_ = false;
    failAt_ = operations_ + n;
    failCode_ = code;
}

void FaultInjectionEnv::failOperation(FileOp op, std::int64_t n, int code) {
    std::lock_guard lock(mutex_);
    failAt_ = -1;
    failOfKind_ = true;
    failKind_ = op;
    kindLeft_ = n;
    failCode_ = code;
}

void FaultInjectionEnv::failWritesAfterBytes(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    bytesLeft_ = bytes;
}

// Disarms only; the count, the log and the list of injected failures stay.
void FaultInjectionEnv::clear() {
    std::lock_guard lock(mutex_);
    failAt_ = -1;
    failOfKind_ = false;
    bytesLeft_ = -1;
}

std::int64_t FaultInjectionEnv::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

void FaultInjectionEnv::resetCount() {
    std::lock_guard lock(mutex_);
    // Keeps an armed failure at the same distance: with 3 operations counted and number 5 armed,
    // it becomes number 2 of the new count, still the second from now.
    if (failAt_ >= 0)
        failAt_ -= operations_;
    operations_ = 0;
    log_.clear();
}

std::vector<std::string> FaultInjectionEnv::log() const {
    // The caller gets a copy made under the lock, so other threads may go on logging meanwhile.
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<FileOp> FaultInjectionEnv::injected() const {
    std::lock_guard lock(mutex_);
    return injected_;
}

int FaultInjectionEnv::count(FileOp op, const std::string& path) {
    std::lock_guard lock(mutex_);
    // Counted and logged before the decision, so a failed operation appears in both as well.
    ++operations_;
    log_.push_back(std::string(FileOpName(op)) + " " + path);
    bool fail = false;
    if (failOfKind_) {
        // Only operations of the armed kind lower the counter. With Write and n = 2, the sequence
        // write, sync, write fails at the second write, and the failure then disarms itself.
        if (op == failKind_ && --kindLeft_ == 0) {
            fail = true;
            failOfKind_ = false;
        }
    } else if (failAt_ >= 0 && operations_ == failAt_) {
        fail = true;
        failAt_ = -1;
    }
    if (!fail)
        return 0;
    injected_.push_back(op);
    return failCode_ != 0 ? failCode_ : DefaultFailureCode(op);
}

std::size_t FaultInjectionEnv::allowWrite(std::size_t size) {
    std::lock_guard lock(mutex_);
    // With 10 bytes left, a write of 4 passes whole and leaves 6; a write of 8 is then cut to 6,
    // and the next one gets 0.
    if (bytesLeft_ < 0 || static_cast<std::uint64_t>(bytesLeft_) >= size)
        return size;
    return static_cast<std::size_t>(bytesLeft_);
}

void FaultInjectionEnv::tookBytes(std::size_t n) {
    std::lock_guard lock(mutex_);
    if (bytesLeft_ >= 0)
        bytesLeft_ -= static_cast<std::int64_t>(n);
}

int FaultInjectionEnv::openFile(const std::string& path, OpenMode how, unsigned mode,
                                std::unique_ptr<File>& out) {
    if (const int code = count(FileOp::Open, path))
        return code;
    std::unique_ptr<File> inner;
    // `out` is set only once the base has opened the file. An injected failure returns earlier
    // still, so a CreateNew that fails that way leaves no file behind.
    if (const int code = base_.openFile(path, how, mode, inner))
        return code;
    out = std::make_unique<FaultFile>(*this, std::move(inner), path);
    return 0;
}

int FaultInjectionEnv::mapFile(File& file, std::size_t size, std::unique_ptr<MappedRegion>& out,
                               MapPages pages) {
    // A File does not tell its path, so the log entry has an empty one.
    if (const int code = count(FileOp::Map, std::string()))
        return code;
    // A file opened through this class is unwrapped first, so that the base sees the File it made
    // itself; any other File is passed on as it is.
    if (auto* wrapped = dynamic_cast<FaultFile*>(&file))
        return base_.mapFile(wrapped->inner(), size, out, pages);
    return base_.mapFile(file, size, out, pages);
}

int FaultInjectionEnv::stat(const std::string& path, bool followLinks, FileInfo& out) {
    if (const int code = count(FileOp::Stat, path))
        return code;
    return base_.stat(path, followLinks, out);
}

int FaultInjectionEnv::rename(const std::string& from, const std::string& to) {
    // One operation with both names in its log entry, as in "rename a -> b".
    if (const int code = count(FileOp::Rename, from + " -> " + to))
        return code;
    return base_.rename(from, to);
}

int FaultInjectionEnv::removeFile(const std::string& path) {
    if (const int code = count(FileOp::Remove, path))
        return code;
    return base_.removeFile(path);
}

int FaultInjectionEnv::readLink(const std::string& path, std::string& target) {
    if (const int code = count(FileOp::ReadLink, path))
        return code;
    return base_.readLink(path, target);
}

int FaultInjectionEnv::access(const std::string& path, bool forWriting) {
    if (const int code = count(FileOp::Access, path))
        return code;
    return base_.access(path, forWriting);
}

int FaultInjectionEnv::makeFolder(const std::string& path) {
    if (const int code = count(FileOp::MakeFolder, path))
        return code;
    return base_.makeFolder(path);
}

int FaultInjectionEnv::listFolder(const std::string& path, std::vector<std::string>& names) {
    if (const int code = count(FileOp::ListFolder, path))
        return code;
    return base_.listFolder(path, names);
}

int FaultInjectionEnv::syncFolder(const std::string& path) {
    // Failing here leaves earlier renames and removals in place, only without the sync that makes
    // them durable.
    if (const int code = count(FileOp::SyncFolder, path))
        return code;
    return base_.syncFolder(path);
}

int FaultInjectionEnv::processId() {
    return base_.processId();
}

bool FaultInjectionEnv::processAlive(int pid) {
    return base_.processAlive(pid);
}

}  // namespace kodrun::os
