/*
 * Translates between message structures and the bytes exchanged by client and server. Each encoder
 * that has fields writes them in a fixed order and returns a complete frame, while the decoders
 * take only a frame's payload, so the caller must already have picked the decoder by message type.
 * Decoders read in the same order as the encoders write, so both sides of a pair have to change
 * together. Values that break a message's rules are raised as WireError.
 */
#include "wire/WireMessages.h"

#include <cstdio>

#include "wire/FrameCodec.h"
#include "wire/WireError.h"
#include "wire/WirePayloadReader.h"
#include "wire/WirePayloadWriter.h"

namespace kodrun::wire {

namespace {

// Must run before any other read, since the magic is the first thing in both Hello and Welcome.
// Comparing with an explicit length makes every byte of the array count, zero bytes included.
void CheckMagic(WirePayloadReader& in) {
    const std::string_view magic = in.raw(sizeof kWireMagic);
    if (magic != std::string_view(kWireMagic, sizeof kWireMagic)) {
        throw WireError("not a peer of this protocol (bad magic)");
    }
}

}  // namespace

std::string EncodeHello(const HelloMessage& hello) {
    WirePayloadWriter out;
    out.raw(std::string_view(kWireMagic, sizeof kWireMagic));
    out.u16(hello.lowestVersion);
    out.u16(hello.highestVersion);
    out.str16(hello.serverGuid);
    out.str16(hello.serverName);
    return EncodeFrame(MessageType::Hello, out.bytes());
}

HelloMessage DecodeHello(std::string_view payload) {
    WirePayloadReader in(payload);
    CheckMagic(in);
    HelloMessage hello;
    hello.lowestVersion = in.u16();
    hello.highestVersion = in.u16();
    // Equal bounds are valid and mean a single version: 2 to 2 passes, 3 to 2 is refused.
    if (hello.lowestVersion > hello.highestVersion) {
        throw WireError("empty range of protocol versions");
    }
    hello.serverGuid = in.str16();
    hello.serverName = in.str16();
    in.finish();
    return hello;
}

std::string EncodeWelcome(const WelcomeMessage& welcome) {
    WirePayloadWriter out;
    out.raw(std::string_view(kWireMagic, sizeof kWireMagic));
    out.u16(welcome.version);
    out.str16(welcome.description);
    return EncodeFrame(MessageType::Welcome, out.bytes());
}

WelcomeMessage DecodeWelcome(std::string_view payload) {
    WirePayloadReader in(payload);
    CheckMagic(in);
    WelcomeMessage welcome;
    welcome.version = in.u16();
    welcome.description = in.str16();
    in.finish();
    return welcome;
}

std::string EncodeGetRecords(const RecordsRequest& request) {
    // Checked here as well as in the decoder, so a bad count fails at the sender before anything
    // is encoded. -1 is the lowest value accepted, and 0 passes too.
    if (request.count < -1) {
        throw WireError("record count below -1");
    }
    WirePayloadWriter out;
    out.str16(request.provider);
    out.i32(request.count);
    // The two flags travel as bits of one 32-bit word. A new option also has to be added to
    // kRequestKnownOptions, or DecodeGetRecords() refuses it.
    std::uint32_t options = 0;
    if (request.fieldDefinitions) {
        options |= kRequestFieldDefinitions;
    }
    if (request.reset) {
        options |= kRequestReset;
    }
    out.u32(options);
    return EncodeFrame(MessageType::GetRecords, out.bytes());
}

RecordsRequest DecodeGetRecords(std::string_view payload) {
    WirePayloadReader in(payload);
    RecordsRequest request;
    request.provider = in.str16();
    request.count = in.i32();
    const std::uint32_t options = in.u32();
    in.finish();
    if (request.count < -1) {
        throw WireError("record count below -1");
    }
    // An unknown bit fails the request instead of being ignored, so a sender never gets an answer
    // that silently left out an option it asked for.
    if ((options & ~kRequestKnownOptions) != 0) {
        throw WireError("unknown records request options");
    }
    request.fieldDefinitions = (options & kRequestFieldDefinitions) != 0;
    request.reset = (options & kRequestReset) != 0;
    return request;
}

std::string EncodeBye() {
    return EncodeFrame(MessageType::Bye, {});
}

void DecodeBye(std::string_view payload) {
    WirePayloadReader(payload).finish();
}

std::string EncodePacketBegin(const PacketBeginMessage& begin) {
    // How large a packet may be is the receiver's and the sender's own limit, not the
    // frame's: the server has an option for it.
    if (begin.totalSize == 0) {
        throw WireError("packet size out of range");
    }
    WirePayloadWriter out;
    out.u64(begin.totalSize);
    out.u32(begin.recordCount);
    return EncodeFrame(MessageType::PacketBegin, out.bytes());
}

PacketBeginMessage DecodePacketBegin(std::string_view payload, std::uint64_t maxPacketSize) {
    WirePayloadReader in(payload);
    PacketBeginMessage begin;
    begin.totalSize = in.u64();
    begin.recordCount = in.u32();
    in.finish();
    // The size is the peer's claim, so it is held against the caller's limit before the caller
    // acts on it. A size equal to the limit passes. With a limit of 1000, 1000 is accepted, while
    // 0 and 1001 are refused.
    if (begin.totalSize == 0 || begin.totalSize > maxPacketSize) {
        throw WireError("announced packet size of " + std::to_string(begin.totalSize) +
                        " bytes is out of range");
    }
    return begin;
}

std::string EncodeError(std::string_view text) {
    if (text.empty()) {
        text = "Unknown error";
    }
    return EncodeFrame(MessageType::Error, text.substr(0, kMaxErrorText));
}

std::string DecodeError(std::string_view payload) {
    if (payload.empty()) {
        throw WireError("empty error text");
    }
    // Cut on this side too, because the peer may not have kept to the limit; a longer text is
    // shortened, not refused.
    return std::string(payload.substr(0, kMaxErrorText));
}

// Takes the raw byte, so it can also describe a type that is not part of the protocol. Such a
// value matches no case and comes out as hex, for example 42 as "type 0x2A".
std::string MessageTypeName(std::uint8_t type) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::Hello:
            return "Hello";
        case MessageType::GetRecords:
            return "GetRecords";
        case MessageType::Bye:
            return "Bye";
        case MessageType::Welcome:
            return "Welcome";
        case MessageType::PacketBegin:
            return "PacketBegin";
        case MessageType::PacketChunk:
            return "PacketChunk";
        case MessageType::Error:
            return "Error";
    }
    // The longest result is 9 characters and the terminator, since a byte needs at most two hex
    // digits.
    char buf[16];
    std::snprintf(buf, sizeof buf, "type 0x%02X", type);
    return buf;
}

}  // namespace kodrun::wire
