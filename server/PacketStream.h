#pragma once
// What a connection sends for one records request: the bytes of one packet in the binary
// form (docs/packet_format.md), handed out a chunk at a time as views. Two kinds:
//   - a whole shared packet: the views point into the packet's own pieces;
//   - a range of its records as a packet of their own: the field table, the values and the
//     text bytes are views into the shared packet; only the header, the null bitmaps, the
//     text offsets and the checksum are made, a small block at a time, so that a stream
//     holds a few KiB of its own however many records it sends.
// A stream keeps its packet alive until it is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/ServedPacket.h"

namespace kodrun::server {

class PacketStream {
  public:
    virtual ~PacketStream() = default;
    // Bytes of the whole packet, checksum included.
    virtual std::uint64_t size() const = 0;
    virtual std::uint32_t recordCount() const = 0;
    // Appends to `out` views of the next bytes, at most `max` of them (max > 0), and returns
    // how many; 0 only when every byte has been handed out. The views stay valid until the
    // next call of next() or the end of the stream, whichever comes first.
    virtual std::size_t next(std::size_t max, std::vector<std::string_view>& out) = 0;
};

// The bytes of `packet` as they are.
std::unique_ptr<PacketStream> StreamWholePacket(ServedPacketPtr packet);
// The records [from, from + count) of `packet` (cut at its end) as a packet of their own,
// with the same fields and options: the same bytes the engine would write for them.
std::unique_ptr<PacketStream> StreamRecordRange(ServedPacketPtr packet, std::uint64_t from,
                                                std::uint64_t count);
// Every byte that remains in `stream`, in one string (tests, small packets).
std::string ReadWholeStream(PacketStream& stream);

}  // namespace kodrun::server
