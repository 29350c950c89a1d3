// libFuzzer harness: a packet's XML form from outside bytes (a hand-edited ".xml" file).
// Decoding gives a packet or a PacketError; a packet read from XML survives being written as
// XML and read again, value for value (compared through its canonical binary form).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/Packet.h"

using namespace kodrun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Packet packet;
    try {
        packet = Packet::decode(bytes);
    } catch (const Error&) {
        return 0;
    }
    const std::string binary = EncodePacket(packet, PacketForm::Binary);
    const std::string xml = EncodePacket(packet, PacketForm::Xml);
    if (EncodePacket(Packet::decode(xml), PacketForm::Binary) != binary)
        std::abort();
    return 0;
}
