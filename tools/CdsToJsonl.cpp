// cds to-jsonl FILE: prints the records of a record-set file as JSON Lines. The file is read
// through a mapping (ReadPacketFileMapped); one cut short by another program meanwhile, while
// the records are being written, is reported as changed (status 1, the output cut short).
#include <iostream>

#include "tools/CdsCli.h"
#include "tools/CdsCommands.h"
#include "tools/JsonlPacket.h"

using namespace kodrun;

int CdsToJsonlMain(int argc, char** argv) {
    return RunCdsCommand("to-jsonl", "FILE", [&] {
        const CdsArgs args = ParseCdsArgs(argc, argv, {}, 1);
        const std::string& path = args.positional[0];
        InstallMappedReadFaultHandler("cds to-jsonl: " + path + " changed while being read\n");
        Packet packet;
        try {
            packet = ReadPacketFileMapped(path);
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
