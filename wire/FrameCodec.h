#pragma once
// Frames of the wire protocol: u32 little-endian length of what follows, u8 type, payload.
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/WireProtocol.h"

namespace kodrun::wire {

struct Frame {
    std::uint8_t type = 0;  // a MessageType value, or an unknown one the receiver rejects
    std::string payload;
};

// The five header bytes of a frame whose payload has `payloadSize` bytes.
void EncodeFrameHeader(MessageType type, std::uint32_t payloadSize, char out[kFrameHeaderSize]);
std::string EncodeFrame(MessageType type, std::string_view payload);

// The body length (type + payload) from the first four bytes of a frame. Raises WireError
// when it is 0 or larger than `maxBody`.
std::uint32_t DecodeFrameLength(const char* lengthBytes, std::uint32_t maxBody);

}  // namespace kodrun::wire
