#include "catalogue/WorkingCopies.h"

#include <exception>

#include "catalogue/CatalogueSets.h"
#include "engine/Packet.h"
#include "util/FileUtils.h"

namespace kodrun {

namespace {

constexpr const char* kWorkingNames[WorkingCopies::kSets] = {kTopFile, kObjFile, kFuncFile};
constexpr const char* kBackupNames[WorkingCopies::kSets] = {"Top_.cds", "Obj_.cds", "Func_.cds"};

}  // namespace

WorkingCopies::WorkingCopies(std::string programFolder) : folder_(std::move(programFolder)) {}

std::string WorkingCopies::workingCopy(std::size_t set) const {
    return folder_ + kWorkingNames[set];
}

std::string WorkingCopies::backup(std::size_t set) const {
    return folder_ + kBackupNames[set];
}

std::string WorkingCopies::lastInfoCopy(std::size_t set) const {
    return folder_ + "ARC" + kPathSep + "LastInfo" + kPathSep + kWorkingNames[set];
}

bool WorkingCopies::Usable(const std::string& path) {
    if (!FileExists(path)) {
        return false;
    }
    try {
        return !ReadPacketFile(path).empty();
    } catch (const std::exception&) {
        return false;
    }
}

WorkingCopies::PerSet WorkingCopies::moveAside() const {
    PerSet usable{};
    for (std::size_t set = 0; set < kSets; ++set) {
        usable[set] = Usable(workingCopy(set));
    }
    // Each copy replaces its destination as a whole, so an old backup is never deleted before
    // its replacement is complete.
    for (std::size_t set = 0; set < kSets; ++set) {
        if (usable[set]) {
            CopyFileBlocks(workingCopy(set), backup(set));
        }
    }
    for (std::size_t set = 0; set < kSets; ++set) {
        if (usable[set]) {
            CopyFileBlocks(workingCopy(set), lastInfoCopy(set));
        }
    }
    for (std::size_t set = 0; set < kSets; ++set) {
        DeleteFileIfAny(workingCopy(set));
    }
    return usable;
}

bool WorkingCopies::putBack(const PerSet& backedUp) const noexcept {
    bool all = true;
    for (std::size_t set = 0; set < kSets; ++set) {
        if (!backedUp[set] || Usable(workingCopy(set))) {
            continue;
        }
        try {
            if (!CopyFileBlocks(backup(set), workingCopy(set))) {
                all = false;
            }
        } catch (const std::exception&) {
            all = false;
        }
    }
    return all;
}

}  // namespace kodrun
