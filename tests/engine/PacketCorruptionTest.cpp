// Damaged packets: every flipped byte and every truncation of a small packet gives a clean
// PacketError or the very same records, never a crash (this suite also runs under ASan).
#include <gtest/gtest.h>

#include "tests/support/EngineFixtures.h"

namespace kodrun {
namespace {

using test::Dump;

// Three records that mix set and empty values: NAME is left unset in record 1, TEXT is set in each
// record with 0, 5 and 10 characters, and NUMPP runs 0.5, 1.5, 2.5. The damage loops below run
// over each byte of the encoded result, so growing this packet lengthens them all.
Packet SmallPacket() {
    PacketBuilder b({{"NUMPP", FieldKind::Float, 0},
                     {"NAME", FieldKind::String, 8},
                     {"DAY", FieldKind::Date, 0},
                     {"TEXT", FieldKind::Memo, 0}});
    const char* names[] = {"one", "", "three"};
    for (int r = 0; r < 3; ++r) {
        b.beginRecord();
        b.setFloat(0, r + 0.5);
        // Skipping the call, rather than passing "", is what leaves NAME null in record 1.
        if (r != 1)
            b.setText(1, names[r]);
        b.setDate(2, 100 * r);
        b.setText(3, std::string(static_cast<std::size_t>(r) * 5, 'x'));
        b.endRecord();
    }
    return b.finish();
}

// Decodes; returns the dump, or "" after a PacketError.
std::string DecodeOrError(const std::string& bytes) {
    try {
        return Dump(Packet::decode(bytes));
    } catch (const PacketError& e) {
        EXPECT_NE(std::string(e.what()), "");
        return "";
    }
}

TEST(PacketCorruption, EveryFlippedByteOfTheBinaryForm) {
    const std::string good = EncodePacket(SmallPacket(), PacketForm::Binary);
    const std::string expected = Dump(SmallPacket());
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Lowest bit, highest bit, then all eight bits. No mask is zero, so each copy really
        // differs from the good bytes in one place.
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ mask);
            const std::string got = DecodeOrError(bad);
            // Both outcomes pass: a refusal, or a dump equal to the undamaged one. What fails is a
            // decode that succeeds with different records.
            EXPECT_TRUE(got.empty() || got == expected) << "byte " << i << " mask " << int(mask);
        }
    }
}

// Stricter than the flips: a shortened packet has no acceptable reading, so each length from 0 to
// size - 1 must be refused.
TEST(PacketCorruption, EveryTruncationOfTheBinaryForm) {
    const std::string good = EncodePacket(SmallPacket(), PacketForm::Binary);
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(DecodeOrError(good.substr(0, n)), "") << "length " << n;
    // And a byte too many.
    EXPECT_EQ(DecodeOrError(good + '\0'), "");
}

// Several of these inputs are wrong in more than one way, so the expected texts also fix which
// check speaks first. Changing the version byte or the length spoils the checksum too, yet the
// version or size message is the one wanted.
TEST(PacketCorruption, ErrorTexts) {
    const std::string good = EncodePacket(SmallPacket(), PacketForm::Binary);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string flipped = good;
    // XOR with a nonzero mask changes the byte whatever it held. The middle of the packet is used
    // so that the checksum, not a header check, reports it.
    flipped[good.size() / 2] ^= 0x10;
    std::string version = good;
    version[8] = 7;
    // Five bytes of the magic count as a truncated packet, while bytes that do not begin like one
    // are "Not a data packet". The junk literal is split after \x7F because the E that follows is
    // a hex digit and would be read as part of the escape.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1), "Packet is truncated"},
        {"magic only", good.substr(0, 5), "Packet is truncated"},
        {"flipped", flipped, "Packet checksum mismatch"},
        {"newer version", version, "Packet version 7 is not supported"},
        {"text file", "just some text\n", "Not a data packet"},
        {"binary junk",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7),
         "Not a data packet"},
        {"trailing byte", good + "x", "Packet is damaged (size)"},
    };
    for (const Case& c : cases) {
        try {
            // The returned packet is dropped, since only the throw matters here. Reaching the next
            // line means the damage was accepted.
            Packet::decode(c.bytes);
            ADD_FAILURE() << c.what;
        } catch (const PacketError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(PacketCorruption, EveryFlippedByteOfTheXmlForm) {
    // The XML form has no checksum: a flip may give another valid packet, but never a crash
    // or an error other than PacketError.
    const std::string good = EncodePacket(SmallPacket(), PacketForm::Xml);
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        // Flipping 0x20 swaps the case of an ASCII letter, turns a space into NUL and '<' (0x3C)
        // into the control character 0x1C, so names, separators and markup are all hit.
        bad[i] = static_cast<char>(bad[i] ^ 0x20);
        // The results are ignored on purpose. The check is that nothing but a PacketError with a
        // text comes out of the decoder, for the flip and for the first i bytes alone.
        DecodeOrError(bad);
        DecodeOrError(good.substr(0, i));
    }
}

TEST(PacketCorruption, MalformedAndInvalidXml) {
    // Leaves <packet> open, so each case built on it must close the root itself. The first case
    // omits that and is malformed for this reason alone.
    const std::string head = "<?xml version=\"1.0\"?><packet version=\"1\" options=\"0\">";
    const std::string fields =
        "<fields><field name=\"N\" kind=\"Float\"/><field name=\"S\" kind=\"String\" "
        "size=\"2\"/></fields>";
    struct Case {
        std::string xml;
        const char* message;  // nullptr: any PacketError
    };
    // Each case holds one fault, so its message can be matched in full. Limits are missed
    // narrowly: "abc" has 3 characters for a size of 2, 2023 is no leap year, and 'n' repeats 'N'
    // because field names ignore letter case.
    const Case cases[] = {
        {head + fields + "<records><record N=\"1\"/></records>", nullptr},  // unclosed root
        {"<other/>", "Not a data packet"},
        {head + fields + "<records><record N=\"x\"/></records></packet>",
         "XML packet is invalid: 'x' is not a number (field 'N')"},
        {head + fields + "<records><record S=\"abc\"/></records></packet>",
         "XML packet is invalid: value of field 'S' is longer than 2 characters"},
        {head + fields + "<records><record Q=\"1\"/></records></packet>",
         "XML packet is invalid: record value of unknown field 'Q'"},
        {head + "<fields><field name=\"D\" kind=\"Time\"/></fields><records/></packet>",
         "XML packet is invalid: unknown field kind 'Time'"},
        {head + "<fields><field name=\"S\" kind=\"String\"/></fields><records/></packet>",
         "XML packet is invalid: field 'S' needs a size"},
        {head + fields + "</packet>", "XML packet is invalid: <fields> and <records> are required"},
        {head + fields + "<records>text</records></packet>",
         "XML packet is invalid: text inside <records>"},
        {"<packet version=\"2\"><fields/><records/></packet>", "Packet version 2 is not supported"},
        {head + "<fields><field name=\"D\" kind=\"Date\"/></fields><records><record "
                "D=\"2023-02-29\"/></records></packet>",
         "XML packet is invalid: '2023-02-29' is not a date (field 'D')"},
        {head + fields + "<records><record N=\"1\" N=\"2\"/></records></packet>", nullptr},
        {head + "<fields><field name=\"N\" kind=\"Float\"/><field name=\"n\" "
                "kind=\"Memo\"/></fields><records/></packet>",
         "XML packet is invalid: Duplicate field name 'n'"},
    };
    for (const Case& c : cases) {
        try {
            Packet::decode(c.xml);
            ADD_FAILURE() << c.xml;
        } catch (const PacketError& e) {
            // Without this guard a nullptr case would fail, since EXPECT_STREQ does not treat a
            // null pointer as equal to a text.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.xml;
            }
        }
    }
    // The same shape, well formed, reads.
    const Packet ok = Packet::decode(
        head + fields + "<records><record N=\"-2.5\" S=\"ab\"/><record/></records></packet>");
    // The second record has no attributes at all and still counts. Its S reads as null.
    EXPECT_EQ(ok.recordCount(), 2u);
    EXPECT_EQ(ok.floatValue(0, 0), -2.5);
    EXPECT_TRUE(ok.isNull(1, 1));
}

}  // namespace
}  // namespace kodrun
