#include "util/FileGroupCommit.h"

#include <algorithm>
#include <cerrno>

#include "os/Env.h"
#include "os/Platform.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileUtils.h"

namespace kodrun {

namespace {

// The journal's first line; one target on each line after it: relative to the group's folder,
// or a full path (starting with the separator) for a file a link led outside it.
constexpr char kJournalHeader[] = "kodrun file group 1";
constexpr std::size_t kCopyBlockSize = 1 << 16;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(os::kPathSep);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The full path of a target as the journal names it.
std::string FullPath(const std::string& folder, const std::string& target) {
    return !target.empty() && target.front() == os::kPathSep ? target : folder + target;
}

// The target's name for the journal: relative to the folder when below it.
std::string JournalName(const std::string& folder, const std::string& path) {
    if (path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    return path;
}

// The end of a target's link chain, or the target itself when it cannot be resolved.
std::string Resolved(const std::string& path) {
    try {
        return ResolveWriteTarget(path).path;
    } catch (const Error&) {
        return path;
    }
}

// Renames every staged target still there over its target, syncs their folders.
void CarryOut(const std::string& folder, const std::vector<std::string>& targets) {
    os::Env& env = os::Env::Default();
    std::vector<std::string> folders;
    for (const std::string& target : targets) {
        const std::string path = FullPath(folder, target);
        const std::string staged = path + kStagedSuffix;
        // A staged file that is gone was renamed already (a rename is atomic); any other
        // failure stops here and the journal stays for the next attempt.
        const int code = env.rename(staged, path);
        if (code == ENOENT)
            continue;
        if (code != 0)
            RaiseInOutError(code);
        const std::string parent = FolderOf(path);
        if (std::find(folders.begin(), folders.end(), parent) == folders.end())
            folders.push_back(parent);
    }
    for (const std::string& parent : folders)
        env.syncFolder(parent);
}

// Reads a whole regular file; returns the system's code of a failure.
int ReadWhole(const std::string& path, std::string& bytes) {
    os::Env& env = os::Env::Default();
    std::unique_ptr<os::File> file;
    if (const int code = env.openFile(path, os::OpenMode::Read, 0, file))
        return code;
    os::FileInfo info;
    if (const int code = file->info(info))
        return code;
    if (info.kind != os::FileKind::Regular)
        return EACCES;
    std::string buffer(kCopyBlockSize, '\0');
    for (;;) {
        std::size_t got = 0;
        if (const int code = file->read(buffer.data(), buffer.size(), got))
            return code;
        if (got == 0)
            return 0;
        bytes.append(buffer.data(), got);
    }
}

bool ReadJournal(const std::string& path, std::vector<std::string>& targets) {
    std::string bytes;
    if (ReadWhole(path, bytes) != 0)
        return false;
    std::size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != kJournalHeader)
                return false;
            first = false;
        } else if (!line.empty()) {
            targets.push_back(line);
        }
    }
    return !first;
}

}  // namespace

FileGroupCommit::FileGroupCommit(std::string folder) : folder_(std::move(folder)) {}

FileGroupCommit::~FileGroupCommit() {
    if (decided_)
        return;
    for (const std::string& target : targets_)
        os::Env::Default().removeFile(FullPath(folder_, target) + kStagedSuffix);
}

void FileGroupCommit::stage(const std::string& target,
                            const std::function<void(const Sink&)>& write) {
    const std::string path = folder_ + target;
    WriteTarget resolved;
    try {
        resolved = ResolveWriteTarget(path);
    } catch (const InOutError&) {
        throw Error("Cannot create file " + path);
    }
    std::unique_ptr<AtomicFileWriter> writer;
    try {
        if (resolved.way == WriteTarget::Way::WriteThrough)
            writer = std::make_unique<AtomicFileWriter>(resolved.path);
        else
            writer = std::make_unique<AtomicFileWriter>(
                resolved.path + kStagedSuffix, AtomicFileWriter::ExactPath{}, resolved.mode);
    } catch (const InOutError&) {
        throw Error("Cannot create file " + path);
    }
    if (!writer->writesThrough())
        targets_.push_back(JournalName(folder_, resolved.path));
    write([&writer](std::string_view piece) { writer->write(piece); });
    writer->commit();
}

void FileGroupCommit::stageCopy(const std::string& target, const std::string& source) {
    os::Env& env = os::Env::Default();
    std::unique_ptr<os::File> in;
    os::FileInfo info;
    if (env.openFile(source, os::OpenMode::Read, 0, in) != 0 || in->info(info) != 0 ||
        info.kind != os::FileKind::Regular)
        throw Error("Cannot open file " + source);
    stage(target, [&in, &source](const Sink& sink) {
        std::string buffer(kCopyBlockSize, '\0');
        for (;;) {
            std::size_t got = 0;
            if (in->read(buffer.data(), buffer.size(), got) != 0)
                throw Error("Cannot open file " + source);
            if (got == 0)
                break;
            sink(std::string_view(buffer.data(), got));
        }
    });
}

void FileGroupCommit::commit() {
    os::Env& env = os::Env::Default();
    std::string journal = std::string(kJournalHeader) + "\n";
    for (const std::string& target : targets_)
        journal += target + "\n";
    {
        AtomicFileWriter writer(folder_ + kJournalName, AtomicFileWriter::ExactPath{},
                                std::nullopt);
        writer.write(journal);
        writer.commit();
    }
    decided_ = true;
    CarryOut(folder_, targets_);
    if (const int code = env.removeFile(folder_ + kJournalName); code != 0 && code != ENOENT)
        RaiseInOutError(code);
    env.syncFolder(folder_);
}

void CompletePendingCommit(const std::string& folder, const std::vector<std::string>& targets) {
    os::Env& env = os::Env::Default();
    const std::string journalPath = folder + kJournalName;
    std::vector<std::string> journaled;
    if (ReadJournal(journalPath, journaled)) {
        CarryOut(folder, journaled);
        env.removeFile(journalPath);
        env.syncFolder(folder);
        return;
    }
    // A journal that cannot be read was never decided: it is written atomically, so only a
    // foreign file can look like this one. It is left alone; the staged files are not.
    for (const std::string& target : targets) {
        const std::string path = folder + target;
        env.removeFile(path + kStagedSuffix);
        const std::string resolved = Resolved(path);
        if (resolved != path)
            env.removeFile(resolved + kStagedSuffix);
    }
}

}  // namespace kodrun
