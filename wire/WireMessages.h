#pragma once
// The messages of the wire protocol: each Encode function returns a whole frame, each Decode
// function takes the payload of a frame of that type and raises WireError when it is
// malformed.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/AppServerLink.h"
#include "wire/WireProtocol.h"

namespace kodrun::wire {

struct HelloMessage {
    std::uint16_t lowestVersion = kWireLowestVersion;
    std::uint16_t highestVersion = kWireVersion;
    std::string serverGuid;
    std::string serverName;
};

struct WelcomeMessage {
    std::uint16_t version = kWireVersion;
    std::string description;
};

struct PacketBeginMessage {
    std::uint64_t totalSize = 0;  // at least 1; a receiver takes at most its own limit
    std::uint32_t recordCount = 0;
};

std::string EncodeHello(const HelloMessage& hello);
HelloMessage DecodeHello(std::string_view payload);

std::string EncodeWelcome(const WelcomeMessage& welcome);
WelcomeMessage DecodeWelcome(std::string_view payload);

// count >= -1; options from fieldDefinitions and reset.
std::string EncodeGetRecords(const RecordsRequest& request);
RecordsRequest DecodeGetRecords(std::string_view payload);

std::string EncodeBye();
void DecodeBye(std::string_view payload);

std::string EncodePacketBegin(const PacketBeginMessage& begin);
// A receiver takes a total size of 1 .. `maxPacketSize` (the client: what its memory allows).
PacketBeginMessage DecodePacketBegin(std::string_view payload,
                                     std::uint64_t maxPacketSize = kMaxPacketSize);

// The text is cut at kMaxErrorText bytes; an empty text is sent as "Unknown error".
std::string EncodeError(std::string_view text);
// The text cut at kMaxErrorText bytes; an empty payload is malformed.
std::string DecodeError(std::string_view payload);

// The name of a message type for error texts ("Hello", ..., or "type 0x42").
std::string MessageTypeName(std::uint8_t type);

}  // namespace kodrun::wire
