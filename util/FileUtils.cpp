#include "util/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/StringUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr char kWindowsSep = '\\';
constexpr const char* kProbeName = "~!789.~~~";
constexpr unsigned kLastCounter = 999999;  // the numbered variant of this value is never tried
constexpr std::size_t kCopyBlockSize = 16384;

bool IsWindowsForm(char sep) {
    return sep == kWindowsSep;
}

// A candidate name is taken when anything but a folder of that name exists (a dangling link
// included: a file cannot be created under its name either).
bool NameTaken(const std::string& name) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(name, ec)))
        return false;
    return !fs::is_directory(fs::status(name, ec));
}

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; returns the result of close().
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd);
    }

  private:
    int fd_;
};

bool SameFile(const std::string& source, const std::string& destination) {
#ifdef _WIN32
    std::string a, b;
    UpperCopy(source, a);
    UpperCopy(destination, b);
    return a == b;
#else
    if (source == destination)
        return true;
    std::error_code ec;
    return fs::equivalent(source, destination, ec) && !ec;
#endif
}

}  // namespace

// --- pure rules -------------------------------------------------------------------------

FileNameParts SplitFileName(const std::string& name, char sep) {
    const std::string separators = IsWindowsForm(sep) ? std::string{sep, ':'} : std::string{sep};
    const auto folderEnd = name.find_last_of(separators);
    const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    FileNameParts parts;
    parts.folder = name.substr(0, nameStart);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        parts.base = name.substr(nameStart);
    } else {
        parts.base = name.substr(nameStart, dot - nameStart);
        parts.extension = name.substr(dot);
    }
    return parts;
}

std::string NumberedFileName(const FileNameParts& parts, unsigned counter) {
    return parts.folder + parts.base + "-" + std::to_string(counter) + parts.extension;
}

std::string ProbeFileName(const std::string& trimmedPath, char sep) {
    if (trimmedPath.empty())
        return std::string();
    if (IsWindowsForm(sep))
        return std::string(1, trimmedPath.front()) + ":" + sep + kProbeName;
    // The folder the path names: the path itself when it ends in the separator, otherwise
    // its folder part (empty for a bare name: the current folder).
    const auto slash = trimmedPath.find_last_of(sep);
    const std::string folder =
        slash == std::string::npos ? std::string() : trimmedPath.substr(0, slash + 1);
    return folder + kProbeName;
}

void NextPathSegment(std::size_t& position, const std::string& path, std::string& accumulated,
                     bool& more, bool first, char sep) {
    const bool windowsForm = IsWindowsForm(sep);
    // The Windows walker holds the length in 8 bits.
    const std::size_t length = windowsForm ? static_cast<std::uint8_t>(path.size()) : path.size();
    if (windowsForm && length <= 3) {
        more = false;
        return;
    }
    std::string segment;
    for (std::size_t i = position == 0 ? 1 : position;; ++i) {
        if (i > length) {
            position = length;
            more = false;
            break;
        }
        more = i < length;
        const char c = path[i - 1];
        if (c != sep) {
            segment += c;
            continue;
        }
        position = i + 1;
        if (position > length) {
            position = length;
            more = false;
        }
        break;
    }
    if (segment.empty()) {
        more = false;
        return;
    }
    if (!first)
        accumulated += sep;
    accumulated += segment;
}

void StartPathWalk(const std::string& path, std::size_t& position, std::string& accumulated,
                   bool& more, char sep) {
    position = 1;
    accumulated.clear();
    more = true;
    if (!IsWindowsForm(sep) && !path.empty() && path.front() == sep) {
        accumulated = std::string(1, sep);
        position = 2;
    }
}

std::vector<std::string> FolderChainSteps(const std::string& folder, char sep) {
    const bool windowsForm = IsWindowsForm(sep);
    const std::string root(1, sep);
    std::vector<std::string> steps;
    std::size_t position = 0;
    std::string accumulated;
    bool more = false;
    StartPathWalk(folder, position, accumulated, more, sep);
    bool first = true;
    while (more) {
        NextPathSegment(position, folder, accumulated, more, first, sep);
        first = false;
        const bool wanted =
            windowsForm ? accumulated.size() > 3 : !accumulated.empty() && accumulated != root;
        // A walk that ends on an empty segment leaves the accumulated path as it was: that
        // folder has been tried already.
        if (wanted && (steps.empty() || steps.back() != accumulated))
            steps.push_back(accumulated);
    }
    return steps;
}

// --- file-system routines ---------------------------------------------------------------

bool FileExists(const std::string& name) {
    std::error_code ec;
    const auto status = fs::status(name, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

bool FolderExists(const std::string& name) {
    std::error_code ec;
    return fs::is_directory(fs::status(name, ec));
}

bool DeleteFileIfAny(const std::string& name) {
    if (name.empty() || FolderExists(name))
        return false;
    return ::unlink(name.c_str()) == 0;
}

void MakeUniqueFileName(std::string name, std::string& output) {
    output = name;
    const FileNameParts parts = SplitFileName(name);
    std::string candidate = name;
    for (unsigned counter = 1; counter <= kLastCounter; ++counter) {
        if (!NameTaken(candidate)) {
            output = candidate;
            return;
        }
        candidate = NumberedFileName(parts, counter);
    }
}

bool IsDriveWritable(std::string path) {
    TrimInPlace(path);
    if (path.empty())
        return false;
    std::string probe;
    MakeUniqueFileName(ProbeFileName(path), probe);
    // O_EXCL: the probe is a new file of our own or nothing; a name that turned up in the
    // meantime (or a link) is never emptied, followed or removed.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool CopyFileBlocks(std::string source, std::string destination) {
    TrimInPlace(source);
    TrimInPlace(destination);
    if (SameFile(source, destination))
        return false;

    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(input.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;  // a folder is not a file that can be opened for reading

    // The destination is replaced as a whole: an existing entry that is not a plain file
    // (a folder, a device) is refused rather than renamed over, and a file the user may not
    // write stays as it is.
    if (::stat(destination.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            kodrun::RaiseInOutError(EACCES);
        if (::access(destination.c_str(), W_OK) != 0)
            kodrun::RaiseInOutError(errno);
    }

    kodrun::AtomicFileWriter output(destination);
    const auto block = std::make_unique<char[]>(kCopyBlockSize);
    for (;;) {
        const ssize_t n = ::read(input.get(), block.get(), kCopyBlockSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            kodrun::RaiseInOutError(errno);
        }
        if (n == 0)
            break;
        // A write that takes fewer bytes than given raises "Disk full".
        output.write(std::string_view(block.get(), static_cast<std::size_t>(n)));
    }
    output.commit();
    if (input.close() != 0)
        kodrun::RaiseInOutError(errno);
    return true;
}

void ForceDirectoryChain(std::string folder) {
    for (const std::string& step : FolderChainSteps(folder)) {
        std::error_code ec;
        fs::create_directory(step, ec);  // one level; existing or refused folders are passed over
    }
}

void NormalizeFolder(std::string& folder) {
    TrimInPlace(folder);
    if (folder.empty())
        return;
    if (folder.back() != kPathSep)
        folder += kPathSep;
#ifdef _WIN32
    UpperInPlace(folder);
#endif
}
