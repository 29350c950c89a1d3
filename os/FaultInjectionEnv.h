#pragma once
// An Env in front of another that counts the file operations made through it and fails the
// one a test chooses, with the code the system would give (a full disk for a write, a refused
// rename, ...), or lets the disk fill up after a number of bytes. Tests install it with
// ScopedDefaultEnv and run the code under test once for every N, to see what each failure
// leaves behind. Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/Env.h"

namespace kodrun::os {

// The counted operations: every call of the Env and of its files, apart from the process
// facts.
enum class FileOp {
    Open,
    Map,
    Stat,
    Rename,
    Remove,
    ReadLink,
    Access,
    MakeFolder,
    ListFolder,
    SyncFolder,
    Write,
    Read,
    Sync,
    ChangeMode,
    FileInfo,
    Close,
};

// "write", "rename", ...
const char* FileOpName(FileOp op);
// The code a failure of the operation gets unless the test chooses one: ENOSPC for a write,
// EXDEV for a rename, EACCES for an open, a removal or a new folder, EIO for the rest.
int DefaultFailureCode(FileOp op);

class FaultInjectionEnv final : public Env {
  public:
    explicit FaultInjectionEnv(Env& base = Env::System());
    ~FaultInjectionEnv() override;

    // Fails the n-th counted operation from now on (1: the next one) with `code` (0: the
    // operation's default code). Only that one fails; the ones after it run as usual.
    void failOperation(std::int64_t n, int code = 0);
    // Fails the n-th operation of the given kind from now on.
    void failOperation(FileOp op, std::int64_t n, int code = 0);
    // A full disk: once `bytes` more bytes have been written, a write takes what is left (a
    // short write) and every later write fails with ENOSPC. Negative: no limit.
    void failWritesAfterBytes(std::int64_t bytes);
    // Removes every armed failure and limit.
    void clear();

    // Counted operations since construction or the last resetCount().
    std::int64_t operations() const;
    void resetCount();
    // The operations that failed by injection, in order.
    std::vector<FileOp> injected() const;
    // The counted operations since the last resetCount(), each as its name and the path it
    // concerns ("rename /a/Top.cds.~new", "write /a/Top.cds.~tmp12.0.3f"), in order.
    std::vector<std::string> log() const;

    int openFile(const std::string& path, OpenMode how, unsigned mode,
                 std::unique_ptr<File>& out) override;
    int mapFile(File& file, std::size_t size, std::unique_ptr<MappedRegion>& out,
                MapPages pages) override;
    int stat(const std::string& path, bool followLinks, FileInfo& out) override;
    int rename(const std::string& from, const std::string& to) override;
    int removeFile(const std::string& path) override;
    int readLink(const std::string& path, std::string& target) override;
    int access(const std::string& path, bool forWriting) override;
    int makeFolder(const std::string& path) override;
    int listFolder(const std::string& path, std::vector<std::string>& names) override;
    int syncFolder(const std::string& path) override;
    int processId() override;
    bool processAlive(int pid) override;

  private:
    class FaultFile;
    friend class FaultFile;

    // Counts one operation; returns the code it must fail with, 0 to let it run.
    int count(FileOp op, const std::string& path);
    // For a write of `size` bytes: how many may be written under the disk limit (0: full).
    std::size_t allowWrite(std::size_t size);
    void tookBytes(std::size_t n);

    Env& base_;
    mutable std::mutex mutex_;
    std::int64_t operations_ = 0;
    std::int64_t failAt_ = -1;  // operation number that fails (any kind)
    int failCode_ = 0;
    bool failOfKind_ = false;
    FileOp failKind_ = FileOp::Open;
    std::int64_t kindLeft_ = 0;
    std::int64_t bytesLeft_ = -1;
    std::vector<FileOp> injected_;
    std::vector<std::string> log_;
};

}  // namespace kodrun::os
