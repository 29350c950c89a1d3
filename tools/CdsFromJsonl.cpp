// cds from-jsonl --set topics|groups|functions IN.jsonl OUT: builds a record-set file from
// JSON Lines. OUT ending in ".xml" gets the XML form. OUT is replaced atomically and only
// when the whole input was good.
#include <fstream>
#include <iostream>

#include "catalogue/JsonlPacket.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

int CdsFromJsonlMain(int argc, char** argv) {
    return RunCdsCommand("from-jsonl", "--set topics|groups|functions IN.jsonl|- OUT", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {"--set"}, 2);
        if (!args.has("--set"))
            throw UsageError("--set is required");
        const CatalogueSet set = SetByName(args.option("--set"));
        const std::string& inPath = args.positional[0];
        const std::string& outPath = args.positional[1];

        Packet packet;
        try {
            if (inPath == "-") {
                packet = PacketFromJsonl(std::cin, set);
            } else {
                std::ifstream in(inPath, std::ios::binary);
                if (!in)
                    throw Error("Cannot open file " + inPath);
                packet = PacketFromJsonl(in, set);
            }
        } catch (const UsageError&) {
            throw;
        } catch (const Error& e) {
            const std::string text = e.what();
            if (text.compare(0, 5, "line ") == 0)
                throw FileContextError(inPath, text);
            throw;
        }
        WritePacketFile(outPath, packet, PacketFormForFileName(outPath));
        return 0;
    });
}
