// cds diff OLD NEW: the functions new in NEW, changed between the two and removed from OLD,
// matched by CODE, as JSON lines: first every new one, then the changed, then the removed.
#include <iostream>

#include "catalogue/CatalogueDiff.h"
#include "catalogue/JsonlPacket.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

namespace {

// Appends one JSON object per function to `out`, keeping what is already there. FUNCNAME gets no
// quotes here, so JsonlString has to supply them.
void AppendList(const char* change, const std::vector<FunctionSummary>& list, std::string& out) {
    for (const FunctionSummary& f : list) {
        out += "{\"change\":\"";
        out += change;
        out += "\",\"CODE\":";
        out += JsonlFloat(f.code);
        out += ",\"FUNCNAME\":";
        out += JsonlString(f.funcName);
        out += ",\"CODETOP\":";
        out += JsonlFloat(f.codeTop);
        out += ",\"CODEOBJ\":";
        out += JsonlFloat(f.codeObj);
        out += "}\n";
    }
}

FunctionsSnapshot ReadFunctions(const std::string& path) {
    const Packet packet = ReadMappedPacketToPrint("diff", path);
    // A packet of another set can be read without error, so the two fields are checked before the
    // snapshot is built.
    if (packet.fieldIndex("CODE") < 0 || packet.fieldIndex("FUNCNAME") < 0)
        throw FileContextError(path, "not a functions file (no CODE or FUNCNAME field)");
    return FunctionsSnapshot(packet);
}

}  // namespace

int CdsDiffMain(int argc, char** argv) {
    // Arguments are parsed inside the body so that a UsageError reaches the guard and yields the
    // usage line and status 2.
    return RunCdsCommand("diff", "OLD NEW", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {}, 2);
        const FunctionsSnapshot before = ReadFunctions(args.positional[0]);
        const FunctionsSnapshot after = ReadFunctions(args.positional[1]);
        const CatalogueChanges changes = CompareFunctions(before, after);
        // The output is gathered first, so an error in reading or comparing leaves stdout empty.
        std::string out;
        AppendList("new", changes.added, out);
        AppendList("changed", changes.changed, out);
        AppendList("removed", changes.removed, out);
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Buffered output may fail only when flushed, so the stream is tested after this; a full
        // disk then gives status 1.
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
