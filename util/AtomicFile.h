#pragma once
// Whole-file writes that respect what is at their target (docs/file_helpers.md, "Targets of a
// whole-file write"):
// - nothing there, or a regular file: the bytes go to a temporary file in the same folder,
//   which is flushed (fsync), renamed over the target, and the folder synced, so a crash or a
//   full disk at any instant leaves either the old file or the new one. An existing file's
//   permission bits are kept.
// - a symbolic link: followed (links to links too); the file it ends at is replaced as above,
//   in that file's own folder, and a dangling link gets the file it names. The link stays.
// - a character device: written straight through (no temporary, no rename).
// - a FIFO: opened without waiting and written straight through when a reader has it open;
//   refused when none has.
// - a folder or anything else: refused.
// Temporaries of the same target left by a process that is gone (a write killed before its
// rename) are removed by the next writer of that target; those of a live process are kept.
// All file work goes through os::Env::Default().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kodrun {

namespace os {
class File;
}

// The temporary file's name is the target's name followed by this, the writer's process id
// and a unique tail: "<name>.~tmp<pid>.<counter>.<random>".
inline constexpr char kTempInfix[] = ".~tmp";

// Where a whole-file write of a path goes.
struct WriteTarget {
    enum class Way { Replace, WriteThrough };
    Way way = Way::Replace;
    std::string path;              // the file replaced (links followed) or written through
    std::optional<unsigned> mode;  // Replace: the permission bits of the file there, if any
};

// Resolves the target of a whole-file write of `path` as above. Raises InOutError: with the
// text of EACCES ("File access denied") and the real code (EISDIR, ...) for a target that is
// refused, with the system's error for a path that cannot be looked at ("Path not found" when
// a folder part is missing or not a folder, ELOOP for a loop of links).
WriteTarget ResolveWriteTarget(const std::string& path);

class AtomicFileWriter {
  public:
    // Resolves the target (ResolveWriteTarget) and creates the temporary file next to the file
    // replaced, or opens the file written through. Raises InOutError (errno) on failure: "Path
    // not found" when the folder is missing, "File access denied" for a refused target or a
    // FIFO that nobody reads.
    explicit AtomicFileWriter(std::string path);
    // For files of the program's own making (staged files, journals): replaces exactly `path`,
    // whatever is there, with a new file of permission bits `mode` (none: those of a new
    // file); no link is followed.
    struct ExactPath {};
    AtomicFileWriter(std::string path, ExactPath, std::optional<unsigned> mode);
    // Without commit(): the temporary file is removed and the target untouched (bytes written
    // through to a device or a FIFO stay written).
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);  // raises InOutError (ENOSPC -> "Disk full", ...)
    // Replace: fsync, close, rename over the target, fsync the folder. Write through: close.
    // Raises InOutError; a failure leaves the target as it was and removes the temporary.
    void commit();
    const std::string& path() const { return path_; }
    // The file written: the end of the link chain, or the path itself.
    const std::string& targetPath() const { return target_.path; }
    bool writesThrough() const { return target_.way == WriteTarget::Way::WriteThrough; }

  private:
    void createTemporary();

    std::string path_;
    WriteTarget target_;
    std::string tempPath_;
    std::unique_ptr<os::File> file_;
    // Bytes written so far, and where the next request to start writing them to disk begins.
    std::uint64_t written_ = 0;
    std::uint64_t writeBackFrom_ = 0;
    static constexpr std::uint64_t kWriteBackStep = 8 << 20;
    bool committed_ = false;
};

// One-shot form of the above.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporaries of `target` (a file name with its folder) that a process which is
// gone left in the target's folder; returns how many were removed. Errors are ignored.
int RemoveStaleTemporaries(const std::string& target);

}  // namespace kodrun
