/*
 * Judges whether the files of the catalogue sets can be used and names the places where a set's
 * file lives: working copy, backup and LastInfo copy. ReadSetFile does the judging with the help
 * of SetFieldsError and turns a failed read into an error text instead of an exception; Usable and
 * backupsTakeWorkingCopies build on its result. The static name functions give paths relative to
 * the program folder, and their member counterparts put folder_ in front.
 */
#include "catalogue/WorkingCopies.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "catalogue/CatalogueSets.h"
#include "util/Error.h"
#include "util/FileUtils.h"

namespace kodrun {

namespace {

std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

const char* const kLastInfoFolder[] = {"ARC", "LastInfo"};

}  // namespace

// Returns the first mismatch as text, or an empty string if the packet fits. Missing fields and
// wrong types are looked for first, in schema order, and foreign fields after that.
std::string SetFieldsError(const Packet& packet, CatalogueSet set) {
    const SetSchema& schema = Schema(set);
    const DataSetSpec display = SetSpec(set);
    const std::string prefix = schema.componentName + ": ";
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
        const FieldDef& wanted = schema.fields[i];
        const int index = packet.fieldIndex(wanted.name);
        if (index < 0) {
            // Relies on SetSpec listing its fields in the same order as the schema.
            const std::string& label = display.fields[i].displayLabel;
            return prefix + "Field '" + (label.empty() ? wanted.name : label) + "' not found";
        }
        const FieldKind actual = packet.fields()[static_cast<std::size_t>(index)].kind;
        if (actual != wanted.kind)
            return prefix + "Type mismatch for field '" + wanted.name +
                   "', expecting: " + FieldKindName(wanted.kind) +
                   " actual: " + FieldKindName(actual);
    }
    if (!HasFieldsOf(packet.fields(), set)) {
        for (const FieldDef& f : packet.fields()) {
            const std::string name = AsciiUpper(f.name);
            const bool known = std::any_of(schema.fields.begin(), schema.fields.end(),
                                           [&](const FieldDef& d) { return d.name == name; });
            const bool idThis = schema.carriesIdThis && name == IdThisFieldDef().name &&
                                f.kind == FieldKind::String;
            if (!known && !idThis)
                return prefix + "Field '" + f.name + "' does not belong to this data set";
        }
        // Here every schema field is present with its type and no foreign one was found; what is
        // left is some other difference that HasFieldsOf rejects.
        return prefix + "Fields of the packet do not match the data set";
    }
    return std::string();
}

SetFile ReadSetFile(const std::string& path, CatalogueSet set) {
    SetFile file;
    try {
        file.exists = TryReadPacketFile(path, file.packet) && !file.packet.empty();
        if (!file.exists)
            return file;
        file.error = SetFieldsError(file.packet, set);
    } catch (const PacketError& e) {
        // The read threw before exists was assigned; setting it here keeps a damaged file apart
        // from a missing one.
        file.exists = true;
        file.error = Schema(set).componentName + ": " + e.what();
    } catch (const std::exception& e) {
        file.exists = true;
        file.error = e.what();
    }
    file.usable = file.error.empty();
    if (!file.usable)
        file.packet = Packet();
    return file;
}

// No separator is added between folder_ and a name, so programFolder has to end with one.
WorkingCopies::WorkingCopies(std::string programFolder) : folder_(std::move(programFolder)) {}

std::string WorkingCopies::WorkingCopyName(std::size_t set) {
    return Schema(kCatalogueSets[set]).fileName;
}

std::string WorkingCopies::BackupName(std::size_t set) {
    return Schema(kCatalogueSets[set]).backupName;
}

std::string WorkingCopies::LastInfoName(std::size_t set) {
    return std::string(kLastInfoFolder[0]) + kPathSep + kLastInfoFolder[1] + kPathSep +
           WorkingCopyName(set);
}

std::vector<std::string> WorkingCopies::RefreshedNames() {
    std::vector<std::string> names;
    for (std::size_t set = 0; set < kSets; ++set) {
        names.push_back(BackupName(set));
        names.push_back(LastInfoName(set));
        names.push_back(WorkingCopyName(set));
    }
    return names;
}

std::string WorkingCopies::workingCopy(std::size_t set) const {
    return folder_ + WorkingCopyName(set);
}

std::string WorkingCopies::backup(std::size_t set) const {
    return folder_ + BackupName(set);
}

std::string WorkingCopies::lastInfoCopy(std::size_t set) const {
    return folder_ + LastInfoName(set);
}

bool WorkingCopies::Usable(const std::string& path, CatalogueSet set) {
    return ReadSetFile(path, set).usable;
}

// Answers for all sets together: one unusable working copy is enough for false.
bool WorkingCopies::backupsTakeWorkingCopies() const {
    for (std::size_t set = 0; set < kSets; ++set) {
        const CatalogueSet which = kCatalogueSets[set];
        const SetFile working = ReadSetFile(workingCopy(set), which);
        if (!working.usable)
            return false;
        // An empty working copy does not pass while its backup still holds records: 0 against 120
        // gives false, 0 against 0 goes on. The backup is read only when the working copy has no
        // records.
        if (working.records() == 0 && ReadSetFile(backup(set), which).records() > 0)
            return false;
    }
    return true;
}

}  // namespace kodrun
