#include "tools/CdsFetch.h"

#include <iostream>
#include <string>

#include "engine/Packet.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "wire/SocketConnection.h"

using namespace kodrun;

int CdsFetchMain(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: cds fetch HOST[:PORT] PROVIDER OUT\n"
                     "  PROVIDER: DataSetProviderTop, DataSetProviderObj or "
                     "DataSetProviderFunc\n";
        return 2;
    }
    const std::string host = argv[1];
    const std::string provider = argv[2];
    const std::string out = argv[3];
    try {
        SocketConnection connection;
        connection.setHost(host);
        connection.connect();
        RecordsRequest request;
        request.provider = provider;
        request.count = -1;
        request.fieldDefinitions = true;
        std::string bytes = connection.getRecords(request);
        connection.disconnect();
        const Packet packet = Packet::decode(bytes);
        if (PacketFormForFileName(out) == PacketForm::Xml) {
            WritePacketFile(out, packet, PacketForm::Xml);
        } else {
            WriteFileAtomically(out, bytes);
        }
    } catch (const std::exception& e) {
        std::cerr << "cds fetch: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
