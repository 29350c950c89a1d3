#pragma once
// The catalogue's files in the program folder: the working copies "Top.cds", "Obj.cds" and
// "Func.cds", their backups "Top_.cds", "Obj_.cds" and "Func_.cds", and the second backup
// copies in "ARC/LastInfo/". The refresh moves the working copies aside before it fetches the
// catalogue anew, and puts them back when the fetch fails.
#include <array>
#include <cstddef>
#include <string>

namespace kodrun {

class WorkingCopies {
  public:
    static constexpr std::size_t kSets = 3;  // topics, groups, functions
    using PerSet = std::array<bool, kSets>;

    explicit WorkingCopies(std::string programFolder);  // with its trailing separator

    std::string workingCopy(std::size_t set) const;   // "Top.cds", ...
    std::string backup(std::size_t set) const;        // "Top_.cds", ...
    std::string lastInfoCopy(std::size_t set) const;  // "ARC/LastInfo/Top.cds", ...

    // A file that may replace a backup: it exists, is not empty and reads as a whole, valid
    // record-set packet.
    static bool Usable(const std::string& path);

    // Copies every usable working copy to its backup and to its "ARC/LastInfo/" copy (each
    // replaced as a whole), all backups first, then all second copies, and then deletes the
    // three working copies. A working copy that is missing, empty or damaged replaces no
    // backup: that backup and its second copy stay as they were. A copy that fails raises its
    // error before any working copy is deleted. Returns which sets were backed up.
    PerSet moveAside() const;

    // Puts back, from the backups, the working copies that moveAside() backed up and that are
    // missing (or not usable) now. Returns false when one of them could not be put back (the
    // backups stay).
    bool putBack(const PerSet& backedUp) const noexcept;

  private:
    std::string folder_;
};

}  // namespace kodrun
