#include "util/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "os/Env.h"
#include "os/Platform.h"
#include "util/Error.h"

namespace kodrun {

namespace {

// The permission bits of a file this writer makes anew (the umask applies).
constexpr unsigned kNewFileMode = 0644;
// How many links in a row are followed before the chain counts as a loop (as the system's).
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(os::kPathSep);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return std::string(1, os::kPathSep);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of(os::kPathSep);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Refuse(int code) {
    throw InOutError(InOutErrorText(EACCES), code);
}

std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s%d.%u.%08x", kTempInfix, os::Env::Default().processId(),
                  counter.fetch_add(1), rd());
    // The temporary name must fit wherever the target's name fits: a target name that leaves
    // no room for the suffix gives up its tail to it. A name too long in itself stays too
    // long and is refused as the target would be.
    const std::size_t maxName = os::MaxFileNameLength();
    const auto slash = path.find_last_of(os::kPathSep);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameLength = path.size() - nameStart;
    const std::size_t suffixLength = std::strlen(suffix);
    if (nameLength <= maxName && nameLength + suffixLength > maxName)
        return path.substr(0, nameStart + maxName - suffixLength) + suffix;
    return path + suffix;
}

bool AllDigits(std::string_view s, int base) {
    if (s.empty())
        return false;
    for (const char c : s) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    return true;
}

// The process id in the name of a temporary of the target named `name`, or 0 when the entry
// is not one.
int TemporaryOwner(const std::string& entry, const std::string& name) {
    const auto infix = entry.rfind(kTempInfix);
    if (infix == std::string::npos)
        return 0;
    const std::string_view stem(entry.data(), infix);
    // The stem is the target's name, or the head of it that a long name kept.
    const bool whole = stem == name;
    const bool shortened = entry.size() == os::MaxFileNameLength() && stem.size() < name.size() &&
                           std::string_view(name).substr(0, stem.size()) == stem;
    if (!whole && !shortened)
        return 0;
    std::string_view tail(entry);
    tail.remove_prefix(infix + std::strlen(kTempInfix));
    const auto dot1 = tail.find('.');
    if (dot1 == std::string_view::npos)
        return 0;
    const auto dot2 = tail.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos)
        return 0;
    const std::string_view pid = tail.substr(0, dot1);
    if (pid.size() > 9 || !AllDigits(pid, 10) ||
        !AllDigits(tail.substr(dot1 + 1, dot2 - dot1 - 1), 10) ||
        !AllDigits(tail.substr(dot2 + 1), 16))
        return 0;
    return std::stoi(std::string(pid));
}

}  // namespace

WriteTarget ResolveWriteTarget(const std::string& path) {
    os::Env& env = os::Env::Default();
    WriteTarget target;
    target.path = path;
    for (int hops = 0;; ++hops) {
        os::FileInfo info;
        const int code = env.stat(target.path, false, info);
        if (code == ENOENT || code == ENOTDIR)
            return target;  // nothing there: a new file (a missing folder is reported later)
        if (code != 0)
            RaiseInOutError(code);
        switch (info.kind) {
            case os::FileKind::Regular:
                target.mode = info.mode;
                return target;
            case os::FileKind::CharDevice:
            case os::FileKind::Fifo:
                target.way = WriteTarget::Way::WriteThrough;
                return target;
            case os::FileKind::Symlink: {
                if (hops >= kMaxLinkHops)
                    RaiseInOutError(ELOOP);
                std::string link;
                if (const int readCode = env.readLink(target.path, link))
                    RaiseInOutError(readCode);
                if (link.empty())
                    RaiseInOutError(ENOENT);
                target.path = link.front() == os::kPathSep
                                  ? link
                                  : FolderOf(target.path) + os::kPathSep + link;
                break;
            }
            case os::FileKind::Folder:
                Refuse(EISDIR);
            default:
                Refuse(EACCES);
        }
    }
}

int RemoveStaleTemporaries(const std::string& target) {
    os::Env& env = os::Env::Default();
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    std::vector<std::string> entries;
    if (env.listFolder(folder, entries) != 0)
        return 0;
    int removed = 0;
    for (const std::string& entry : entries) {
        const int owner = TemporaryOwner(entry, name);
        if (owner > 0 && !env.processAlive(owner) &&
            env.removeFile(folder + os::kPathSep + entry) == 0)
            ++removed;
    }
    return removed;
}

AtomicFileWriter::AtomicFileWriter(std::string path)
    : path_(std::move(path)), target_(ResolveWriteTarget(path_)) {
    if (target_.way == WriteTarget::Way::WriteThrough) {
        const int code =
            os::Env::Default().openFile(target_.path, os::OpenMode::WriteExisting, 0, file_);
        if (code == ENXIO)
            Refuse(code);  // a FIFO that nobody reads
        if (code != 0)
            RaiseInOutError(code);
        return;
    }
    RemoveStaleTemporaries(target_.path);
    createTemporary();
}

AtomicFileWriter::AtomicFileWriter(std::string path, ExactPath, std::optional<unsigned> mode)
    : path_(std::move(path)) {
    target_.path = path_;
    target_.mode = mode;
    RemoveStaleTemporaries(target_.path);
    createTemporary();
}

void AtomicFileWriter::createTemporary() {
    os::Env& env = os::Env::Default();
    tempPath_ = TempNameFor(target_.path);
    const int code = env.openFile(tempPath_, os::OpenMode::CreateNew, kNewFileMode, file_);
    if (code != 0) {
        tempPath_.clear();
        // Creating a new file fails with ENOENT only when a folder of its path is missing:
        // the path is not found, as when a folder part is a file.
        if (code == ENOENT)
            throw InOutError(InOutErrorText(ENOTDIR), code);
        RaiseInOutError(code);
    }
    // The replaced file's permission bits carry over (the umask does not apply to them).
    if (target_.mode) {
        if (const int modeCode = file_->changeMode(*target_.mode)) {
            // The destructor does not run for a constructor that raises.
            file_.reset();
            env.removeFile(tempPath_);
            tempPath_.clear();
            RaiseInOutError(modeCode);
        }
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    file_.reset();
    if (!committed_ && !tempPath_.empty())
        os::Env::Default().removeFile(tempPath_);
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (!file_)
        RaiseInOutError(EBADF);
    while (!bytes.empty()) {
        std::size_t written = 0;
        if (const int code = file_->write(bytes.data(), bytes.size(), written))
            RaiseInOutError(code);
        if (written == 0)
            RaiseInOutError(ENOSPC);
        bytes.remove_prefix(written);
        written_ += written;
    }
    // The disk starts on what is written while the rest is still being made, so that the
    // sync in commit() waits only for the last piece (a new file's pages are otherwise all
    // left dirty until then).
    if (target_.way == WriteTarget::Way::Replace && written_ - writeBackFrom_ >= kWriteBackStep) {
        file_->startWriteBack(writeBackFrom_, written_ - writeBackFrom_);
        writeBackFrom_ = written_;
    }
}

void AtomicFileWriter::commit() {
    if (!file_)
        RaiseInOutError(EBADF);
    os::Env& env = os::Env::Default();
    if (target_.way == WriteTarget::Way::WriteThrough) {
        // A device or a pipe has nothing to flush to a disk of ours.
        const int code = file_->close();
        file_.reset();
        committed_ = true;
        if (code != 0)
            RaiseInOutError(code);
        return;
    }
    if (const int code = file_->sync())
        RaiseInOutError(code);
    const int closeCode = file_->close();
    file_.reset();
    if (closeCode != 0)
        RaiseInOutError(closeCode);
    if (const int code = env.rename(tempPath_, target_.path))
        RaiseInOutError(code);
    committed_ = true;
    env.syncFolder(FolderOf(target_.path));
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

}  // namespace kodrun
