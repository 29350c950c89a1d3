#include "util/FileUtils.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include "os/Env.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/StringUtils.h"

namespace {

constexpr char kWindowsSep = '\\';
constexpr const char* kProbeName = "~!789.~~~";
constexpr unsigned kLastCounter = 999999;  // the numbered variant of this value is never tried
constexpr std::size_t kCopyBlockSize = 16384;

bool IsWindowsForm(char sep) {
    return sep == kWindowsSep;
}

using kodrun::os::Env;
using kodrun::os::FileInfo;
using kodrun::os::FileKind;

// What a name stands for, links followed (Missing when nothing or a dangling link).
FileKind KindOf(const std::string& name) {
    FileInfo info;
    return Env::Default().stat(name, true, info) == 0 ? info.kind : FileKind::Missing;
}

// A candidate name is taken when anything but a folder of that name exists (a dangling link
// included: a file cannot be created under its name either).
bool NameTaken(const std::string& name) {
    FileInfo info;
    if (Env::Default().stat(name, false, info) != 0)
        return false;
    return KindOf(name) != FileKind::Folder;
}

bool SameFile(const std::string& source, const std::string& destination) {
    if constexpr (kodrun::os::kFileNamesIgnoreCase) {
        std::string a, b;
        UpperCopy(source, a);
        UpperCopy(destination, b);
        return a == b;
    }
    if (source == destination)
        return true;
    FileInfo a, b;
    return Env::Default().stat(source, true, a) == 0 &&
           Env::Default().stat(destination, true, b) == 0 && a.device == b.device &&
           a.inode == b.inode;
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
    const FileKind kind = KindOf(name);
    return kind != FileKind::Missing && kind != FileKind::Folder;
}

bool FolderExists(const std::string& name) {
    return KindOf(name) == FileKind::Folder;
}

bool DeleteFileIfAny(const std::string& name) {
    if (name.empty() || FolderExists(name))
        return false;
    return Env::Default().removeFile(name) == 0;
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
    // A new file only: the probe is a file of our own or nothing; a name that turned up in
    // the meantime (or a link) is never emptied, followed or removed.
    std::unique_ptr<kodrun::os::File> file;
    if (Env::Default().openFile(probe, kodrun::os::OpenMode::CreateNew, 0644, file) != 0)
        return false;
    file->close();
    Env::Default().removeFile(probe);
    return true;
}

bool CopyFileBlocks(std::string source, std::string destination) {
    TrimInPlace(source);
    TrimInPlace(destination);
    if (SameFile(source, destination))
        return false;

    Env& env = Env::Default();
    std::unique_ptr<kodrun::os::File> input;
    if (env.openFile(source, kodrun::os::OpenMode::Read, 0, input) != 0)
        return false;
    FileInfo info;
    if (input->info(info) != 0 || info.kind == FileKind::Folder)
        return false;  // a folder is not a file that can be opened for reading

    // The destination follows the rules of the atomic writer (a folder is refused, a device
    // written through, a link followed); an existing file the user may not write stays as it
    // is (as a read-only file refuses the copy on Windows).
    if (KindOf(destination) == FileKind::Regular) {
        if (const int code = env.access(destination, true))
            kodrun::RaiseInOutError(code);
    }

    kodrun::AtomicFileWriter output(destination);
    const auto block = std::make_unique<char[]>(kCopyBlockSize);
    for (;;) {
        std::size_t got = 0;
        if (const int code = input->read(block.get(), kCopyBlockSize, got))
            kodrun::RaiseInOutError(code);
        if (got == 0)
            break;
        // A write that takes fewer bytes than given raises "Disk full".
        output.write(std::string_view(block.get(), got));
    }
    output.commit();
    if (const int code = input->close())
        kodrun::RaiseInOutError(code);
    return true;
}

void ForceDirectoryChain(std::string folder) {
    for (const std::string& step : FolderChainSteps(folder)) {
        // One level; existing or refused folders are passed over.
        Env::Default().makeFolder(step);
    }
}

void NormalizeFolder(std::string& folder) {
    TrimInPlace(folder);
    if (folder.empty())
        return;
    if (folder.back() != kPathSep)
        folder += kPathSep;
    if constexpr (kodrun::os::kFileNamesIgnoreCase)
        UpperInPlace(folder);
}

bool GetFileIdentity(const std::string& path, FileIdentity& identity) {
    FileInfo info;
    if (Env::Default().stat(path, true, info) != 0 || info.kind == FileKind::Missing)
        return false;
    identity.device = info.device;
    identity.inode = info.inode;
    identity.size = info.size;
    identity.modifiedNs = info.modifiedNs;
    return true;
}
