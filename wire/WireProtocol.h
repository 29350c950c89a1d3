#pragma once
// Constants of the wire protocol between the client and the application server. The frame
// layout, the messages and the rules are written down in docs/wire_protocol.md.
#include <cstddef>
#include <cstdint>

namespace kodrun::wire {

// Protocol versions this build speaks.
inline constexpr std::uint16_t kWireVersion = 1;
inline constexpr std::uint16_t kWireLowestVersion = 1;
// Magic at the start of Hello and Welcome.
inline constexpr char kWireMagic[4] = {'K', 'D', 'R', 'W'};

inline constexpr std::uint16_t kDefaultPort = 211;
inline constexpr const char* kServerGuid = "{B1AEC503-21E4-11D7-8222-0080AD91448C}";
inline constexpr const char* kServerName = "Vizivozez.SRV";

// Frame: u32 length of what follows, u8 type, payload.
inline constexpr std::size_t kFrameLengthSize = 4;
inline constexpr std::size_t kFrameTypeSize = 1;
inline constexpr std::size_t kFrameHeaderSize = kFrameLengthSize + kFrameTypeSize;
inline constexpr std::uint32_t kMaxChunkPayload = 1u << 20;  // 1 MiB
inline constexpr std::uint32_t kMaxFrameBody = kFrameTypeSize + kMaxChunkPayload;
inline constexpr std::uint32_t kMaxRequestBody = 1024;  // what the server accepts
inline constexpr std::size_t kMaxNameLength = 256;      // identifier, name, provider
inline constexpr std::size_t kMaxErrorText = 4096;
inline constexpr std::uint64_t kMaxPacketSize = 1ull << 30;  // 1 GiB

enum class MessageType : std::uint8_t {
    Hello = 0x01,
    GetRecords = 0x02,
    Bye = 0x03,
    Welcome = 0x81,
    PacketBegin = 0x82,
    PacketChunk = 0x83,
    Error = 0x84,
};

// GetRecords options.
inline constexpr std::uint32_t kRequestFieldDefinitions = 1u << 0;
inline constexpr std::uint32_t kRequestReset = 1u << 1;
inline constexpr std::uint32_t kRequestKnownOptions = kRequestFieldDefinitions | kRequestReset;

// Time-outs, milliseconds.
inline constexpr int kConnectTimeoutMs = 20'000;       // client: TCP connect
inline constexpr int kReplyTimeoutMs = 60'000;         // client: a reply sends no byte
inline constexpr int kHandshakeTimeoutMs = 10'000;     // server: Hello not complete
inline constexpr int kPartialFrameTimeoutMs = 30'000;  // server: a frame left half sent
inline constexpr int kStalledReplyTimeoutMs = 60'000;  // server: an answer not taken

// Texts of the connection.
inline constexpr const char* kErrorReadingFromSocket = "Error reading from socket";
inline constexpr const char* kInvalidDataPrefix = "Invalid data from the application server: ";

}  // namespace kodrun::wire
