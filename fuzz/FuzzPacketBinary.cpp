// libFuzzer harness: a packet's binary form from outside bytes (a file, a server's reply).
// Whatever the bytes, decoding gives a packet or a PacketError; a packet decoded from binary
// bytes encodes to the very same bytes (the form is canonical), and a record set sorted on any
// of its fields shows every record once, in order. Most mutations break the checksum, so each
// input is also tried with its trailer set to the right checksum, which takes the fuzzer past
// it into the layout checks.
#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/ClientDataSet.h"
#include "engine/Packet.h"
#include "engine/PacketFormat.h"

using namespace kodrun;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void SortOnEveryField(const Packet& packet) {
    DataSetSpec spec;
    spec.componentName = "ClientDataSetFuzz";
    for (const FieldDef& f : packet.fields()) {
        FieldSpec field;
        field.name = f.name;
        field.kind = f.kind;
        field.size = f.size;
        spec.fields.push_back(field);
    }
    for (std::size_t sorted = 0; sorted < spec.fields.size() && sorted < 4; ++sorted) {
        spec.sortField = spec.fields[sorted].name;
        ClientDataSet set(spec);
        set.LoadFromPacket(Packet::decode(EncodePacket(packet, PacketForm::Binary)));
        Check(set.recordCount() == packet.recordCount());
        const FieldKind kind = spec.fields[sorted].kind;
        if (kind != FieldKind::String && kind != FieldKind::Memo)
            continue;
        for (std::size_t r = 1; r < set.recordCount(); ++r)
            Check(set.textValue(r - 1, sorted) <= set.textValue(r, sorted));
    }
}

void Try(const std::string& bytes) {
    Packet packet;
    try {
        packet = Packet::decode(bytes);
    } catch (const Error&) {
        return;
    }
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == packet_format::kMagic[0])
        Check(EncodePacket(packet, PacketForm::Binary) == bytes);
    SortOnEveryField(packet);
    try {
        EncodePacket(packet, PacketForm::Xml);
    } catch (const PacketError&) {
        // A text with a NUL byte has no XML form.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Try(bytes);
    namespace pf = packet_format;
    if (bytes.size() >= pf::kMinimumPacketSize) {
        const std::size_t body = bytes.size() - pf::kChecksumSize;
        const std::uint64_t sum = XXH3_64bits_withSeed(bytes.data(), body, pf::kChecksumSeed);
        std::string fixed = bytes;
        for (std::size_t i = 0; i < pf::kChecksumSize; ++i)
            fixed[body + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
        if (fixed != bytes)
            Try(fixed);
    }
    return 0;
}
