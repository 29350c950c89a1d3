/*
 * Builds and checks frame headers, whose little-endian length covers the type byte and the
 * payload.
 */
#include "wire/FrameCodec.h"

#include <string>

#include "wire/WireError.h"

namespace kodrun::wire {

void EncodeFrameHeader(MessageType type, std::uint32_t payloadSize, char out[kFrameHeaderSize]) {
    // A payload of 300 bytes gives 301, sent as 2D 01 00 00.
    const std::uint32_t body = payloadSize + static_cast<std::uint32_t>(kFrameTypeSize);
    for (std::size_t i = 0; i < kFrameLengthSize; ++i) {
        out[i] = static_cast<char>((body >> (8 * i)) & 0xFF);
    }
    out[kFrameLengthSize] = static_cast<char>(type);
}

std::string EncodeFrame(MessageType type, std::string_view payload) {
    std::string out(kFrameHeaderSize, '\0');
    EncodeFrameHeader(type, static_cast<std::uint32_t>(payload.size()), out.data());
    out.append(payload);
    return out;
}

std::uint32_t DecodeFrameLength(const char* lengthBytes, std::uint32_t maxBody) {
    std::uint32_t body = 0;
    for (std::size_t i = 0; i < kFrameLengthSize; ++i) {
        // Without the cast to unsigned char, a byte of 0x80 or more could sign-extend into the
        // higher bits.
        body |= static_cast<std::uint32_t>(static_cast<unsigned char>(lengthBytes[i])) << (8 * i);
    }
    // Refusing 0 here lets a caller subtract the type byte from the result without wrapping
    // around.
    if (body < kFrameTypeSize) {
        throw WireError("empty frame");
    }
    if (body > maxBody) {
        throw WireError("frame of " + std::to_string(body) + " bytes exceeds the limit of " +
                        std::to_string(maxBody));
    }
    return body;
}

}  // namespace kodrun::wire
