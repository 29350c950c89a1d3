// cds verify [--set topics|groups|functions] FILE: opens the file as the record set would
// (read, check the checksum and the layout, build every record, sort) and prints the record
// count. The set is told by --set, else by the file name (Top*, Obj*, Func*), else by the
// packet's fields. The file is loaded, not bound, so it is never written. It is read once,
// through a mapping, hashed while the set loads it on a thread of its own
// (ReadMappedInputCheckedAlongside): a file cut short by another program meanwhile is reported
// as changed.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "catalogue/CatalogueSets.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

namespace {

bool StartsWithUpper(const std::string& s, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::optional<DataSetSpec> SpecForFileName(const std::string& path) {
    const std::string base = std::filesystem::path(path).filename().string();
    if (StartsWithUpper(base, "TOP"))
        return TopicsSetSpec();
    if (StartsWithUpper(base, "OBJ"))
        return GroupsSetSpec();
    if (StartsWithUpper(base, "FUNC"))
        return FunctionsSetSpec();
    return std::nullopt;
}

DataSetSpec SpecForFields(const Packet& packet) {
    if (packet.fieldIndex("FUNCNAME") >= 0)
        return FunctionsSetSpec();
    if (packet.fieldIndex("CODETOP") >= 0)
        return GroupsSetSpec();
    return TopicsSetSpec();
}

}  // namespace

int CdsVerifyMain(int argc, char** argv) {
    return RunCdsCommand("verify", "[--set topics|groups|functions] FILE", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {"--set"}, 1);
        const std::string& path = args.positional[0];
        std::optional<DataSetSpec> spec =
            args.has("--set") ? SetSpec(SetByName(args.option("--set"))) : SpecForFileName(path);

        // The checksum is checked while the set loads and sorts the records on a thread of
        // its own; the count is printed only once both are done.
        std::size_t records = 0;
        std::exception_ptr loadFailure;
        try {
            ReadMappedInputCheckedAlongside("verify", path, [&](Packet& packet) {
                try {
                    const DataSetSpec loadSpec = spec ? *spec : SpecForFields(packet);
                    ClientDataSet set(loadSpec);
                    set.LoadFromPacket(std::move(packet));
                    records = set.recordCount();
                } catch (...) {
                    loadFailure = std::current_exception();
                }
            });
        } catch (const PacketError& e) {
            // As the set reports its read; a file whose set is not known yet, as a file.
            if (spec)
                throw PacketError(spec->componentName + ": " + e.what());
            throw FileContextError(path, e.what());
        }
        if (loadFailure)
            std::rethrow_exception(loadFailure);
        std::cout << records << " records\n";
        std::cout.flush();
        return std::cout ? 0 : 1;
    });
}
