// libFuzzer harness: wire frames and messages from outside bytes, in pieces of varying size.
// The reader cuts frames or raises WireError; every decoder takes any payload or raises
// WireError, and a message decoded encodes back to a frame that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wire/FrameReader.h"
#include "wire/WireError.h"
#include "wire/WireMessages.h"

using namespace kodrun;
using namespace kodrun::wire;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The payload of a whole frame made by an Encode function.
std::string PayloadOf(const std::string& frame) {
    return frame.substr(kFrameHeaderSize);
}

void DecodeAll(const Frame& frame) {
    const std::string& p = frame.payload;
    try {
        const HelloMessage h = DecodeHello(p);
        const HelloMessage again = DecodeHello(PayloadOf(EncodeHello(h)));
        Check(again.serverGuid == h.serverGuid && again.serverName == h.serverName &&
              again.lowestVersion == h.lowestVersion && again.highestVersion == h.highestVersion);
    } catch (const WireError&) {
    }
    try {
        const WelcomeMessage w = DecodeWelcome(p);
        Check(DecodeWelcome(PayloadOf(EncodeWelcome(w))).description == w.description);
    } catch (const WireError&) {
    }
    try {
        const RecordsRequest r = DecodeGetRecords(p);
        const RecordsRequest again = DecodeGetRecords(PayloadOf(EncodeGetRecords(r)));
        Check(again.provider == r.provider && again.count == r.count);
    } catch (const WireError&) {
    }
    try {
        DecodeBye(p);
    } catch (const WireError&) {
    }
    try {
        const PacketBeginMessage b = DecodePacketBegin(p);
        Check(DecodePacketBegin(PayloadOf(EncodePacketBegin(b))).totalSize == b.totalSize);
    } catch (const WireError&) {
    }
    try {
        DecodeError(p);
    } catch (const WireError&) {
    }
    MessageTypeName(frame.type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte: the size of the pieces the stream arrives in (1 to 256).
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const std::uint32_t limit : {kMaxRequestBody, kMaxFrameBody}) {
        FrameReader reader(limit);
        std::string_view stream = rest;
        try {
            while (!stream.empty()) {
                std::string_view chunk = stream.substr(0, piece);
                while (!chunk.empty()) {
                    const std::size_t took = reader.feed(chunk);
                    chunk.remove_prefix(took);
                    stream.remove_prefix(took);
                    if (auto frame = reader.take()) {
                        Check(frame->payload.size() + kFrameTypeSize <= limit);
                        DecodeAll(*frame);
                    } else {
                        Check(took > 0 || chunk.empty());
                    }
                }
            }
        } catch (const WireError&) {
        }
    }
    return 0;
}
