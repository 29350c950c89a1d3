// cds to-jsonl FILE: prints the records of a record-set file as JSON Lines. The file is read
// through a mapping (ReadPacketFileMapped); one cut short by another program meanwhile, while
// the records are being written, is reported as changed (status 1, the output cut short).
#include <iostream>

#include "catalogue/JsonlPacket.h"
#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"

using namespace kodrun;

int CdsToJsonlMain(int argc, char** argv) {
    return RunCdsCommand("to-jsonl", "FILE", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {}, 1);
        const std::string& path = args.positional[0];
        const Packet packet = ReadMappedPacketToPrint("to-jsonl", path);
        std::ios::sync_with_stdio(false);
        PacketToJsonl(packet, std::cout);
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
