#pragma once
// File and folder helpers. On Linux the forms differ from the Windows rules where those
// depend on drive letters or case-blind names (see docs/file_helpers.md). The pure rules
// (segment walker, name splitting, probe name) take the separator so that both forms are
// testable on any platform.
#include <cstddef>
#include <string>
#include <vector>

#include "os/Platform.h"

inline constexpr char kPathSep = kodrun::os::kPathSep;

// --- pure rules -------------------------------------------------------------------------
struct FileNameParts {
    std::string folder;     // up to and including the last separator (or ':' on Windows)
    std::string base;       // file name without its extension
    std::string extension;  // from the last '.' of the file name, '.' included; may be empty
};
FileNameParts SplitFileName(const std::string& name, char sep = kPathSep);
// The numbered variant: folder + base + "-" + counter + extension.
std::string NumberedFileName(const FileNameParts& parts, unsigned counter);
// The probe file's name for a trimmed, non-empty path (before MakeUniqueFileName).
std::string ProbeFileName(const std::string& trimmedPath, char sep = kPathSep);

// Path walker state kept by ForceDirectoryChain between calls of NextPathSegment. Positions
// are 1-based. On Windows the walker starts empty; on Linux it starts at the root "/".
// The backslash separator selects the Windows form (8-bit length, paths of 3 characters or
// less walk nothing); the slash selects the Linux form (no length limit).
void NextPathSegment(std::size_t& position, const std::string& path, std::string& accumulated,
                     bool& more, bool first, char sep = kPathSep);
// The walker's start state for a path: position 1, accumulated empty, more true; in the Linux
// form an absolute path starts with the root "/" accumulated and the position after it.
void StartPathWalk(const std::string& path, std::size_t& position, std::string& accumulated,
                   bool& more, char sep = kPathSep);
// The folders ForceDirectoryChain tries to create for a path, in order, each once. The
// Windows form tries only accumulated paths longer than 3 characters (never a drive such as
// "C:"); the Linux form tries every folder below the root.
std::vector<std::string> FolderChainSteps(const std::string& folder, char sep = kPathSep);

// --- file-system routines (through kodrun::os::Env::Default()) --------------------------
bool IsDriveWritable(std::string path);
void MakeUniqueFileName(std::string name, std::string& output);
bool CopyFileBlocks(std::string source, std::string destination);
void ForceDirectoryChain(std::string folder);
void NormalizeFolder(std::string& folder);

bool FileExists(const std::string& name);    // an entry of that name that is not a folder
bool FolderExists(const std::string& name);  // a folder of that name
// Removes the file of that name; true when it was removed, false when there was none or it
// could not be removed (a folder is never removed).
bool DeleteFileIfAny(const std::string& name);

// What tells one version of a file from another without reading it: the file it is (device
// and inode), its size and its modification time (nanoseconds). A file replaced by rename, or
// rewritten in place (which moves its time), gets another identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file a path names (a symlink is followed); false when there is no file
// of that name or it cannot be examined.
bool GetFileIdentity(const std::string& path, FileIdentity& identity);
