#pragma once
// A packet as the server sends it: its bytes in the binary form, kept as a sequence of
// pieces (so that building it never copies the whole), shared by every connection that
// sends it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/ByteChain.h"

namespace kodrun::server {

struct ServedPacket {
    std::uint64_t size = 0;  // bytes of the whole packet
    std::uint32_t recordCount = 0;
    std::vector<std::string_view> pieces;  // the bytes in order
    // What the pieces point into.
    std::vector<std::string> parts;
    std::vector<ByteChain> chains;

    std::string joined() const;  // every byte in one string
};
using ServedPacketPtr = std::shared_ptr<const ServedPacket>;

}  // namespace kodrun::server
