#pragma once
// File and folder helpers. On Linux the forms differ from the Windows rules where those
// depend on drive letters or case-blind names (see docs/file_helpers.md). The pure rules
// (segment walker, name splitting, probe name) take the separator so that both forms are
// testable on any platform.
#include <cstddef>
#include <string>

#ifdef _WIN32
inline constexpr char kPathSep = '\\';
#else
inline constexpr char kPathSep = '/';
#endif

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
void NextPathSegment(std::size_t& position, const std::string& path, std::string& accumulated,
                     bool& more, bool first, char sep = kPathSep);

// --- file-system routines ---------------------------------------------------------------
bool IsDriveWritable(std::string path);
void MakeUniqueFileName(std::string name, std::string& output);
bool CopyFileBlocks(std::string source, std::string destination);
void ForceDirectoryChain(std::string folder);
void NormalizeFolder(std::string& folder);

bool FileExists(const std::string& name);    // a regular file (not a folder) of that name
bool FolderExists(const std::string& name);  // a folder of that name
bool DeleteFileIfAny(const std::string& name);
