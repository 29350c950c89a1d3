/*
 * Connects to an application server, asks for the records of one provider and stores the reply in
 * a record-set file. The output name picks one of two paths: the XML form is written from the
 * finished packet, while the binary form is streamed into an AtomicFileWriter during the transfer.
 * Both paths disconnect before the file is completed, and an exception in either becomes one line
 * on stderr and status 1.
 */
#include "tools/CdsFetch.h"

#include <iostream>
#include <memory>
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
        if (PacketFormForFileName(out) == PacketForm::Xml) {
            const Packet packet = connection.getPacket(request);
            connection.disconnect();
            WritePacketFile(out, packet, PacketForm::Xml);
            return 0;
        }
        // The binary form goes to the file as it arrives, so that writing overlaps the
        // transfer; the file replaces OUT only once the whole packet has been checked.
        std::unique_ptr<AtomicFileWriter> file;
        try {
            // Only the creation is rewrapped, so that the message names OUT; errors from writing
            // and committing reach the outer handler with their own text.
            file = std::make_unique<AtomicFileWriter>(out);
        } catch (const InOutError&) {
            throw Error("Cannot create file " + out);
        }
        const Packet packet =
            connection.getPacket(request, [&file](const char* data, std::size_t size) {
                file->write(std::string_view(data, size));
            });
        connection.disconnect();
        // Must come before commit, so that a reply without a packet ends as an error.
        if (packet.empty()) {
            throw Error("Missing data provider or data packet");
        }
        file->commit();
    } catch (const std::exception& e) {
        std::cerr << "cds fetch: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
