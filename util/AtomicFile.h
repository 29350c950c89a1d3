#pragma once
// Whole-file writes that replace the target atomically: the bytes go to a temporary file in
// the same folder, which is flushed (fsync), renamed over the target, and the folder synced.
// A crash or a full disk at any instant leaves either the old file or the new one.
#include <cstddef>
#include <string>
#include <string_view>

namespace kodrun {

// Test seam: fails the write once the given number of bytes has been written.
struct WriteFaultInjection {
    static void failAfterBytes(long long bytes);  // -1 = never (the default)
    static long long remaining();
};

class AtomicFileWriter {
  public:
    // Creates the temporary file next to `path`. Raises InOutError (errno) on failure.
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();  // without commit(): the temporary file is removed, target untouched
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);  // raises InOutError (ENOSPC -> "Disk full", ...)
    void commit();                       // fsync, rename over the target, fsync the folder
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// One-shot form of the above.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kodrun
