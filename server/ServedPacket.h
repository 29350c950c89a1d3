#pragma once
// A packet as the server sends it: its bytes in the binary form, kept as a sequence of
// pieces (so that building it never copies the whole), shared by every connection that
// sends it. The layout of `parts` is fixed (ServedPacketWriter): parts[0] is the header
// and the field table, parts[1 + f] the null bitmap and the values (text offsets included)
// of field f, and the last part the checksum; chains[k] holds the text bytes, padding
// included, of the k-th String or Memo field. PacketStream reads a range of records from
// them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Packet.h"
#include "server/ByteChain.h"

namespace kodrun::server {

struct ServedPacket {
    std::uint64_t size = 0;  // bytes of the whole packet
    std::uint32_t recordCount = 0;
    std::vector<FieldDef> fields;
    std::vector<std::string_view> pieces;  // the bytes in order
    // What the pieces point into.
    std::vector<std::string> parts;
    std::vector<ByteChain> chains;

    std::string joined() const;  // every byte in one string
};
using ServedPacketPtr = std::shared_ptr<const ServedPacket>;

}  // namespace kodrun::server
