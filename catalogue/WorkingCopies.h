#pragma once
// The catalogue's files in the program folder: the working copies "Top.cds", "Obj.cds" and
// "Func.cds", their backups "Top_.cds", "Obj_.cds" and "Func_.cds", and the second backup
// copies in "ARC/LastInfo/"; and the check of a record-set file as the set it stands for,
// which working copies, backups and archives all go through.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/CatalogueSchema.h"
#include "engine/Packet.h"

namespace kodrun {

// A record-set file read as one set's file.
struct SetFile {
    bool exists = false;  // a file of that name with content (a 0-byte file counts as none)
    bool usable = false;  // it reads as a whole, valid packet with exactly the set's fields
    std::string error;    // why not, as the set reports it ("ClientDataSetObj: ...", ...)
    Packet packet;        // the packet when usable
    std::size_t records() const { return usable ? packet.recordCount() : 0; }
};

// Reads `path` as the file of `set`. Never raises: what goes wrong is in `error`.
SetFile ReadSetFile(const std::string& path, CatalogueSet set);

// The error of a packet whose fields are not exactly the set's, or "" when they are: a missing
// field, a field of another kind, or a field the set does not have (IDTHIS allowed where the
// set carries it), in the record set's words.
std::string SetFieldsError(const Packet& packet, CatalogueSet set);

class WorkingCopies {
  public:
    static constexpr std::size_t kSets = 3;  // topics, groups, functions

    explicit WorkingCopies(std::string programFolder);  // with its trailing separator

    const std::string& folder() const { return folder_; }
    std::string workingCopy(std::size_t set) const;   // "Top.cds", ...
    std::string backup(std::size_t set) const;        // "Top_.cds", ...
    std::string lastInfoCopy(std::size_t set) const;  // "ARC/LastInfo/Top.cds", ...
    // The same, relative to the program folder.
    static std::string WorkingCopyName(std::size_t set);
    static std::string BackupName(std::size_t set);
    static std::string LastInfoName(std::size_t set);
    // Every file a refresh replaces, relative to the program folder.
    static std::vector<std::string> RefreshedNames();

    // A working copy that may replace its backup: it exists and reads as its set's file.
    static bool Usable(const std::string& path, CatalogueSet set);

    // Whether the refresh replaces the backups with the working copies: only as a whole
    // generation, when each of the three is usable and none has no records while its backup
    // has some. Otherwise all three backups (and their second copies) stay as they are.
    bool backupsTakeWorkingCopies() const;

  private:
    std::string folder_;
};

}  // namespace kodrun
