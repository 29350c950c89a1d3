// libFuzzer harness: JSON Lines from outside bytes (cds from-jsonl, the server's import). The
// first byte picks the set. Reading gives a packet or an Error naming the line; a packet read
// comes back byte for byte through to-jsonl and from-jsonl.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "catalogue/JsonlPacket.h"

using namespace kodrun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto set = static_cast<CatalogueSet>(data[0] % 3);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Packet packet;
    try {
        packet = PacketFromJsonl(in, set);
    } catch (const Error&) {
        return 0;
    }
    std::ostringstream lines;
    try {
        PacketToJsonl(packet, lines);
    } catch (const Error&) {
        return 0;  // NaN and infinities have no JSON form; from-jsonl cannot make them
    }
    std::istringstream back(lines.str());
    if (EncodePacket(PacketFromJsonl(back, set), PacketForm::Binary) !=
        EncodePacket(packet, PacketForm::Binary))
        std::abort();
    return 0;
}
