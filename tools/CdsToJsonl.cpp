// cds to-jsonl FILE: prints the records of a record-set file as JSON Lines.
#include <iostream>

#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"
#include "tools/JsonlPacket.h"

using namespace kodrun;

int CdsToJsonlMain(int argc, char** argv) {
    return RunCdsCommand("to-jsonl", "FILE", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {}, 1);
        const std::string& path = args.positional[0];
        Packet packet;
        try {
            packet = ReadPacketFile(path);
        } catch (const PacketError& e) {
            throw FileContextError(path, e.what());
        }
        if (packet.empty())
            throw FileContextError(path, "holds no packet (0-byte file)");
        std::ios::sync_with_stdio(false);
        PacketToJsonl(packet, std::cout);
        std::cout.flush();
        if (!std::cout)
            throw Error("cannot write the output");
        return 0;
    });
}
