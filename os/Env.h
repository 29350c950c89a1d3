#pragma once
// The one door to the operating system for files, folders, mapped reads and process facts.
// Everything above os/ does its file work through an Env, so that one implementation file
// per platform holds the system calls (PosixEnv.cpp) and tests can put a wrapper in front of
// it (FaultInjectionEnv.h) that fails a chosen operation.
//
// Errors are the system's codes (errno values): every operation returns 0 on success and the
// code of the failure otherwise, and leaves its out-parameters alone when it fails. Nothing
// here raises; the layers above turn codes into the program's messages.
//
// Thread safety: the POSIX implementation may be used from any thread. Env::Default() may be
// swapped (tests) only while no other thread uses it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodrun::os {

// What a name stands for in the file system.
enum class FileKind {
    Missing,  // nothing of that name (stat only; never the kind of an open file)
    Regular,
    Folder,
    CharDevice,
    BlockDevice,
    Fifo,
    Socket,
    Symlink,  // only from a stat that does not follow links
    Other,
};

struct FileInfo {
    FileKind kind = FileKind::Missing;
    unsigned mode = 0;  // permission bits (07777)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // with `device`, the file's identity
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // last modification, nanoseconds since 1970
};

// How a file is opened.
enum class OpenMode {
    Read,           // an existing file, for reading; a FIFO's writer is not waited for
    CreateNew,      // a new file for writing; fails with EEXIST when the name is taken (no link
                    // is followed)
    WriteExisting,  // an existing file for writing, neither created nor truncated: a device
                    // or a FIFO written straight through. A FIFO without a reader fails at once
                    // with ENXIO instead of waiting for one; with a reader, writes block as
                    // usual.
};

// An open file. Closed by close() or, silently, by the destructor.
class File {
  public:
    virtual ~File() = default;
    // Writes up to `size` bytes in one call; `written` gets how many were taken (may be fewer:
    // the caller loops). Interrupted calls are retried inside.
    virtual int write(const char* data, std::size_t size, std::size_t& written) = 0;
    // Reads up to `size` bytes; `got` is 0 at the end of the file.
    virtual int read(char* data, std::size_t size, std::size_t& got) = 0;
    virtual int sync() = 0;  // flushes the file's data and size to the disk
    // Asks the system to start writing `length` bytes from `offset` to the disk now and
    // returns without waiting, so that a later sync() has less left to wait for. A hint: it
    // never fails, and where the system has no such request it does nothing.
    virtual void startWriteBack(std::uint64_t offset, std::uint64_t length) = 0;
    virtual int changeMode(unsigned mode) = 0;
    virtual int info(FileInfo& out) = 0;
    // Closes the file; later calls fail with EBADF. A failed close still closes it.
    virtual int close() = 0;
    // The system's handle, for the mapping of this file (the Env's mapFile).
    virtual int handle() const = 0;
};

// When the pages of a file mapping are mapped (Env::mapFile).
enum class MapPages { Populate, OnTouch };

// A read-only private mapping of a whole file. While it lives, its address range is listed
// for the mapped-read fault handler (SetMappedReadFaultMessage); the destructor unmaps it.
class MappedRegion {
  public:
    virtual ~MappedRegion() = default;
    virtual const char* data() const = 0;
    virtual std::size_t size() const = 0;
};

class Env {
  public:
    virtual ~Env() = default;

    // The Env the program uses: the platform's own unless a test installed another.
    static Env& Default();
    // The platform's own implementation.
    static Env& System();
    // Makes `env` the default (nullptr: the platform's own again); returns the previous one.
    static Env* SetDefault(Env* env);

    // --- files -------------------------------------------------------------------------
    // `mode` is for CreateNew: the permission bits of the new file (the umask applies).
    virtual int openFile(const std::string& path, OpenMode how, unsigned mode,
                         std::unique_ptr<File>& out) = 0;
    // Maps `size` bytes of an open regular file (size > 0). Populate maps every page before it
    // returns (one read request on a cold cache); OnTouch maps each page at its first read, so
    // that several threads reading the file share the cost, and asks the system to read the
    // file ahead.
    virtual int mapFile(File& file, std::size_t size, std::unique_ptr<MappedRegion>& out,
                        MapPages pages = MapPages::Populate) = 0;

    // --- names -------------------------------------------------------------------------
    // `followLinks` false: a symbolic link is described itself (kind Symlink). A name that is
    // not there gives ENOENT (or ENOTDIR when a folder part is not a folder).
    virtual int stat(const std::string& path, bool followLinks, FileInfo& out) = 0;
    // Replaces `to` when it exists. The system's own frees a large regular file that the
    // rename replaces on a thread of its own after the rename has returned.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int removeFile(const std::string& path) = 0;  // never a folder
    virtual int readLink(const std::string& path, std::string& target) = 0;
    virtual int access(const std::string& path, bool forWriting) = 0;

    // --- folders -----------------------------------------------------------------------
    virtual int makeFolder(const std::string& path) = 0;  // one level
    // The names in a folder, "." and ".." left out, in no particular order.
    virtual int listFolder(const std::string& path, std::vector<std::string>& names) = 0;
    // Makes the folder's entries (renames, new and removed files) durable.
    virtual int syncFolder(const std::string& path) = 0;

    // --- processes ---------------------------------------------------------------------
    virtual int processId() = 0;
    // Whether a process of that id exists (one we may not signal counts as existing).
    virtual bool processAlive(int pid) = 0;
};

// Installs `env` as the default for the life of the object and puts the previous one back.
class ScopedDefaultEnv {
  public:
    explicit ScopedDefaultEnv(Env& env) : previous_(Env::SetDefault(&env)) {}
    ~ScopedDefaultEnv() { Env::SetDefault(previous_); }
    ScopedDefaultEnv(const ScopedDefaultEnv&) = delete;
    ScopedDefaultEnv& operator=(const ScopedDefaultEnv&) = delete;

  private:
    Env* previous_;
};

// The mapped-read fault handler: a read of a mapped file that fails (the file was cut short
// under the mapping, the disk failed) writes `message` to the standard error stream and ends
// the process with status 1, where it would otherwise die of a bus error. Faults elsewhere
// keep the system's default action. Installed once; a later call replaces the message.
void SetMappedReadFaultMessage(std::string message);

// The longest file name (one path component) the file systems take, in bytes.
std::size_t MaxFileNameLength();

}  // namespace kodrun::os
