#include "util/FileGroupCommit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>

#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileUtils.h"

namespace kodrun {

namespace {

// The journal's first line; one target (relative to the group's folder) on each line after it.
constexpr char kJournalHeader[] = "kodrun file group 1";

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(kPathSep);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void RenameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        RaiseInOutError(errno);
}

// Renames every staged target still there over its target, syncs their folders.
void CarryOut(const std::string& folder, const std::vector<std::string>& targets) {
    std::vector<std::string> folders;
    for (const std::string& target : targets) {
        const std::string path = folder + target;
        const std::string staged = path + kStagedSuffix;
        if (::access(staged.c_str(), F_OK) == 0) {
            RenameOver(staged, path);
            const std::string parent = FolderOf(path);
            if (std::find(folders.begin(), folders.end(), parent) == folders.end())
                folders.push_back(parent);
        }
    }
    for (const std::string& parent : folders)
        SyncFolder(parent);
}

bool ReadJournal(const std::string& path, std::vector<std::string>& targets) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader)
        return false;
    while (std::getline(in, line)) {
        if (!line.empty())
            targets.push_back(line);
    }
    return true;
}

}  // namespace

FileGroupCommit::FileGroupCommit(std::string folder) : folder_(std::move(folder)) {}

FileGroupCommit::~FileGroupCommit() {
    if (decided_)
        return;
    for (const std::string& target : targets_)
        ::unlink((folder_ + target + kStagedSuffix).c_str());
}

void FileGroupCommit::stage(const std::string& target,
                            const std::function<void(const Sink&)>& write) {
    const std::string path = folder_ + target;
    if (FolderExists(path))
        throw Error("Cannot create file " + path);
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        writer = std::make_unique<AtomicFileWriter>(path + kStagedSuffix);
    } catch (const InOutError&) {
        throw Error("Cannot create file " + path);
    }
    targets_.push_back(target);
    write([&writer](std::string_view piece) { writer->write(piece); });
    writer->commit();
}

void FileGroupCommit::stageCopy(const std::string& target, const std::string& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw Error("Cannot open file " + source);
    stage(target, [&in, &source](const Sink& sink) {
        std::string buffer(1 << 16, '\0');
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n > 0)
                sink(std::string_view(buffer.data(), n));
        }
        if (in.bad())
            throw Error("Cannot open file " + source);
    });
}

void FileGroupCommit::commit() {
    std::string journal = std::string(kJournalHeader) + "\n";
    for (const std::string& target : targets_)
        journal += target + "\n";
    WriteFileAtomically(folder_ + kJournalName, journal);
    decided_ = true;
    CarryOut(folder_, targets_);
    if (::unlink((folder_ + kJournalName).c_str()) != 0 && errno != ENOENT)
        RaiseInOutError(errno);
    SyncFolder(folder_);
}

void CompletePendingCommit(const std::string& folder, const std::vector<std::string>& targets) {
    const std::string journalPath = folder + kJournalName;
    std::vector<std::string> journaled;
    if (ReadJournal(journalPath, journaled)) {
        CarryOut(folder, journaled);
        ::unlink(journalPath.c_str());
        SyncFolder(folder);
        return;
    }
    // A journal that cannot be read was never decided: it is written atomically, so only a
    // foreign file can look like this one. It is left alone; the staged files are not.
    for (const std::string& target : targets)
        ::unlink((folder + target + kStagedSuffix).c_str());
}

}  // namespace kodrun
