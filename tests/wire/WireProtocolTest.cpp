// Frames and messages of the wire protocol: what a peer may send and what is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wire/FrameCodec.h"
#include "wire/FrameReader.h"
#include "wire/WireError.h"
#include "wire/WireMessages.h"
#include "wire/WirePayloadWriter.h"

namespace kodrun::wire {
namespace {

// The frame length as sent, lowest byte first: 300 (0x12C) becomes 2C 01 00 00. It lets a test
// send a length with no frame behind it.
std::string LengthBytes(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// Plays a socket that delivers `piece` bytes at a time and collects the frames that come out. The
// last piece may be shorter.
std::vector<Frame> FeedInPieces(FrameReader& reader, const std::string& stream, std::size_t piece) {
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::string_view part =
            std::string_view(stream).substr(at, std::min(piece, stream.size() - at));
        std::size_t used = 0;
        // One piece can hold the end of one frame and the start of others, but feed() stops at the
        // end of the current frame and returns how much it used. The rest is offered again after
        // take() has emptied the reader; without the take() it would accept nothing more and this
        // loop would not end.
        while (used < part.size()) {
            used += reader.feed(part.substr(used));
            if (auto frame = reader.take()) {
                frames.push_back(*frame);
            }
        }
        at += part.size();
    }
    return frames;
}

TEST(FrameReader, CutsAStreamIntoFramesWhateverThePieces) {
    // Frames of 8, 5 and 305 bytes, 318 in all. In pieces of 7, the second piece holds the last
    // byte of the first frame, the whole Bye and the first byte of the third frame, so it needs
    // three feeds.
    const std::string stream = EncodeFrame(MessageType::GetRecords, "abc") +
                               EncodeFrame(MessageType::Bye, "") +
                               EncodeFrame(MessageType::PacketChunk, std::string(300, 'x'));
    // A piece of 1 splits even the length field, and the last size gives the whole stream at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        FrameReader reader(kMaxRequestBody);
        const std::vector<Frame> frames = FeedInPieces(reader, stream, piece);
        ASSERT_EQ(frames.size(), 3u) << "piece " << piece;
        EXPECT_EQ(frames[0].type, static_cast<std::uint8_t>(MessageType::GetRecords));
        EXPECT_EQ(frames[0].payload, "abc");
        EXPECT_EQ(frames[1].type, static_cast<std::uint8_t>(MessageType::Bye));
        EXPECT_EQ(frames[1].payload, "");
        EXPECT_EQ(frames[2].payload, std::string(300, 'x'));
        // Nothing is left over once the last frame has been taken.
        EXPECT_FALSE(reader.midFrame());
    }
}

// Follows one frame of 10 bytes: four of length, one of type, five of "hello". After 3 bytes one
// is missing from the length. The next 2 complete the length and bring the type, which leaves 5. A
// caller that reads no more than wanted() thus never takes bytes of the next frame.
TEST(FrameReader, WantsExactlyTheRestOfTheCurrentFrame) {
    FrameReader reader(kMaxRequestBody);
    EXPECT_EQ(reader.wanted(), 4u);
    const std::string frame = EncodeFrame(MessageType::GetRecords, "hello");
    EXPECT_EQ(reader.feed(std::string_view(frame).substr(0, 3)), 3u);
    EXPECT_TRUE(reader.midFrame());
    EXPECT_EQ(reader.wanted(), 1u);
    reader.feed(std::string_view(frame).substr(3, 2));
    EXPECT_EQ(reader.wanted(), frame.size() - 5);
    // Bytes of the next frame are left alone.
    const std::string more = frame.substr(5) + "NEXT";
    EXPECT_EQ(reader.feed(more), frame.size() - 5);
    // 0 means a complete frame is waiting: until it is taken the reader wants nothing, and
    // afterwards it asks for the next length.
    EXPECT_EQ(reader.wanted(), 0u);
    ASSERT_TRUE(reader.take().has_value());
    EXPECT_EQ(reader.wanted(), 4u);
}

TEST(FrameReader, RefusesABadLengthBeforeAnyPayloadArrives) {
    struct Case {
        std::uint32_t length;
        const char* what;
    };
    // The length counts the type byte, so 0 cannot be a frame. 0xFFFFFFFF would be -1 as a signed
    // number and slip under an upper limit, so it must be compared unsigned.
    for (const Case& c : {Case{0, "empty frame"}, Case{kMaxRequestBody + 1, "exceeds the limit"},
                          Case{0xFFFFFFFFu, "exceeds the limit"}}) {
        FrameReader reader(kMaxRequestBody);
        try {
            // Just the four length bytes are fed, so the refusal cannot depend on payload that a
            // peer may never send.
            reader.feed(LengthBytes(c.length));
            FAIL() << "length " << c.length << " was taken";
        } catch (const WireError& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
    // The limit itself is allowed. A new reader is used so that no state from a refused length
    // plays a part.
    FrameReader atLimit(kMaxRequestBody);
    EXPECT_NO_THROW(atLimit.feed(LengthBytes(kMaxRequestBody)));
}

TEST(WireMessages, RoundTrip) {
    HelloMessage hello;
    hello.serverGuid = kServerGuid;
    hello.serverName = kServerName;
    Frame f;
    FrameReader reader(kMaxFrameBody);
    // Passes the encoded bytes through a real reader and keeps the frame in `f`, so its type can
    // be checked too. One reader serves all the messages because each frame is taken before the
    // next is fed.
    auto decodeFrame = [&](const std::string& bytes) {
        reader.feed(bytes);
        f = *reader.take();
        return f.payload;
    };
    const HelloMessage h = DecodeHello(decodeFrame(EncodeHello(hello)));
    EXPECT_EQ(f.type, static_cast<std::uint8_t>(MessageType::Hello));
    EXPECT_EQ(h.serverGuid, kServerGuid);
    EXPECT_EQ(h.serverName, kServerName);
    // The version fields were not set, so these are the values a hello carries by default.
    EXPECT_EQ(h.lowestVersion, kWireLowestVersion);
    EXPECT_EQ(h.highestVersion, kWireVersion);

    // The two flags differ in the first two requests, so a swap of their bits would show. The
    // counts include the lowest accepted value, -1.
    for (const RecordsRequest& request : {RecordsRequest{"DataSetProviderFunc", -1, true, false},
                                          RecordsRequest{"DataSetProviderTop", 0, false, true},
                                          RecordsRequest{"x", 12345, true, true}}) {
        const RecordsRequest r = DecodeGetRecords(decodeFrame(EncodeGetRecords(request)));
        EXPECT_EQ(r.provider, request.provider);
        EXPECT_EQ(r.count, request.count);
        EXPECT_EQ(r.fieldDefinitions, request.fieldDefinitions);
        EXPECT_EQ(r.reset, request.reset);
    }

    // The cap itself must pass; the test of malformed payloads refuses one byte more.
    const PacketBeginMessage b =
        DecodePacketBegin(decodeFrame(EncodePacketBegin({kMaxPacketSize, 7})));
    EXPECT_EQ(b.totalSize, kMaxPacketSize);
    EXPECT_EQ(b.recordCount, 7u);
}

// Sender and receiver cut on their own, so the limit holds even if the peer does not keep it. The
// text is 4196 bytes long and 4096 remain on both ways. An empty error text is refused, not shown
// as a blank message.
TEST(WireMessages, ErrorTextsAreCutAt4KB) {
    const std::string longText(kMaxErrorText + 100, 'e');
    FrameReader reader(kMaxFrameBody);
    reader.feed(EncodeError(longText));
    EXPECT_EQ(reader.take()->payload.size(), kMaxErrorText);
    EXPECT_EQ(DecodeError(longText), std::string(kMaxErrorText, 'e'));
    EXPECT_THROW(DecodeError(""), WireError);
}

TEST(WireMessages, MalformedPayloadsAreRefused) {
    // Builds a valid hello and lets the case spoil one thing in it, so the refusal has a single
    // cause. The magic takes bytes 0 to 3, the lowest version 4 and 5, the highest 6 and 7;
    // setting byte 4 to 2 gives a range from 2 to 1, which is empty.
    auto hello = [](auto&& edit) {
        WirePayloadWriter w;
        w.raw("KDRW");
        w.u16(1);
        w.u16(1);
        w.str16(kServerGuid);
        w.str16("");
        std::string p = w.bytes();
        edit(p);
        return p;
    };
    // The payload has 28 bytes: 2 for the name's length, 18 for the name, 4 for the count and 4
    // for the options. Cut to 10, it ends inside the name.
    auto records = [](std::int32_t count, std::uint32_t options) {
        WirePayloadWriter w;
        w.str16("DataSetProviderTop");
        w.i32(count);
        w.u32(options);
        return w.bytes();
    };
    auto begin = [](std::uint64_t size) {
        WirePayloadWriter w;
        w.u64(size);
        w.u32(0);
        return w.bytes();
    };
    // The length field in front of the name. Both bytes are equal, so it reads 257 in either byte
    // order.
    std::string longName(2, '\0');
    longName[0] = static_cast<char>(0x01);  // 257
    longName[1] = static_cast<char>(0x01);
    // The 257 characters are really there, and the case adds an empty second string, so the length
    // is refused for its size and not because data is missing.
    longName += std::string(257, 'n');

    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    const std::vector<Case> cases = {
        {"hello: bad magic", [&] { DecodeHello(hello([](std::string& p) { p[0] = 'X'; })); }},
        {"hello: truncated", [&] { DecodeHello(hello([](std::string& p) { p.pop_back(); })); }},
        {"hello: trailing bytes", [&] { DecodeHello(hello([](std::string& p) { p += 'z'; })); }},
        {"hello: empty version range",
         [&] { DecodeHello(hello([](std::string& p) { p[4] = 2; })); }},
        {"hello: name over the limit",
         [&] { DecodeHello(std::string("KDRW\1\0\1\0", 8) + longName + std::string(2, '\0')); }},
        {"records: count below -1", [&] { DecodeGetRecords(records(-2, 0)); }},
        {"records: unknown option", [&] { DecodeGetRecords(records(-1, 4)); }},
        {"records: truncated", [&] { DecodeGetRecords(records(-1, 1).substr(0, 10)); }},
        {"begin: empty packet", [&] { DecodePacketBegin(begin(0)); }},
        {"begin: over the cap", [&] { DecodePacketBegin(begin(kMaxPacketSize + 1)); }},
        {"bye: payload", [&] { DecodeBye("x"); }},
        {"welcome: empty", [&] { DecodeWelcome(""); }},
    };
    // The type matters as well as the refusal: another exception, or none, fails the case.
    for (const Case& c : cases) {
        EXPECT_THROW(c.decode(), WireError) << c.name;
    }
}

}  // namespace
}  // namespace kodrun::wire
