// The packet's two forms: what goes in comes out, value for value, and the binary layout sits
// where PacketFormat.h says.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <limits>

#include "engine/PacketFormat.h"
#include "tests/support/EngineFixtures.h"

namespace kodrun {
namespace {

namespace pf = packet_format;
using test::Dump;

// A packet with every kind, empty values next to empty texts, the whole byte range in text
// and the awkward floats and dates. The XML form has one form for an empty text and the empty
// value: `xmlForm` builds the packet as that form gives it back.
Packet AllKindsPacket(bool xmlForm = false) {
    // The String size of 300 leaves room for the 255 bytes of allBytes. A nonzero option is set so
    // that losing the options in either form would show.
    PacketBuilder b({{"F", FieldKind::Float, 0},
                     {"S", FieldKind::String, 300},
                     {"D", FieldKind::Date, 0},
                     {"M", FieldKind::Memo, 0}},
                    kPacketOptionNoReset);
    std::string allBytes;
    // Starts at 1 because the XML form refuses NUL; XmlFormCannotCarryNul covers that byte.
    for (int c = 1; c < 256; ++c)
        allBytes.push_back(static_cast<char>(c));
    // Both zeros, a large negative, the smallest subnormal, infinity and NaN. The last literal,
    // 2^53 + 1, has no exact double and is stored as 9007199254740992, so a text form has to print
    // enough digits to get that value back.
    const double floats[] = {0.0,
                             -0.0,
                             2.5,
                             -1e300,
                             5e-324,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             9007199254740993.0};
    // Day 0 and the day before it, the first and last days of four-digit years, and the two limits
    // of the type, which lie far outside such years.
    const DateDays dates[] = {0,
                              -1,
                              19000,
                              2932896 /* 9999-12-31 */,
                              -719528 /* 0000-01-01 */,
                              std::numeric_limits<DateDays>::max(),
                              std::numeric_limits<DateDays>::min()};
    // Nine records against eight floats and seven dates, so the columns run out at different rows.
    // Record 8 gets no value in any field, which covers a wholly empty record.
    for (int r = 0; r < 9; ++r) {
        b.beginRecord();
        if (r < 8)
            b.setFloat(0, floats[r]);
        // Rows 0, 3 and 6 hold all bytes, rows 1, 4 and 7 the empty text, rows 2, 5 and 8 nothing.
        // With xmlForm the middle group is left unset too, as the XML form reads an empty text
        // back as null.
        if (r % 3 == 0)
            b.setText(1, allBytes);
        else if (r % 3 == 1 && !xmlForm)
            b.setText(1, "");  // empty but not null
        if (r < 7)
            b.setDate(2, dates[r]);
        // Record 4 carries the empty memo, or none with xmlForm. The others mix CRLF, LF and a
        // tab, which an XML reader would normalise in an attribute if they were written raw.
        if (r != 8 && !(r == 4 && xmlForm))
            b.setText(3, r == 4 ? std::string() : "line 1\r\nline 2\n\t\xC0\xFF" + allBytes);
        b.endRecord();
    }
    return b.finish();
}

TEST(PacketFormat, BothFormsCarryEveryValue) {
    const Packet original = AllKindsPacket();
    ASSERT_EQ(original.recordCount(), 9u);
    // These checks pin the source packet before any encoding: null and empty text are two
    // different states, and a round trip proves little if the builder had already merged them.
    EXPECT_TRUE(original.isNull(8, 0));
    EXPECT_TRUE(original.isNull(2, 1));
    EXPECT_FALSE(original.isNull(1, 1));
    EXPECT_EQ(original.textValue(1, 1), "");
    for (PacketForm form : {PacketForm::Binary, PacketForm::Xml}) {
        const Packet back = Packet::decode(EncodePacket(original, form));
        // The XML result is compared with the packet rebuilt under xmlForm, since the empty texts
        // of the original come back as null.
        EXPECT_EQ(Dump(back), form == PacketForm::Xml ? Dump(AllKindsPacket(true)) : Dump(original))
            << (form == PacketForm::Xml ? "xml" : "binary");
        EXPECT_EQ(back.options(), kPacketOptionNoReset);
    }
}

TEST(PacketFormat, BinaryFormIsCanonical) {
    // Decoding and encoding again gives the same bytes, through either form (for a packet the
    // XML form can carry exactly: no empty texts beside empty values).
    const std::string bytes = EncodePacket(AllKindsPacket(), PacketForm::Binary);
    // Encodes from a decoded packet, not from the builder's, so the decoder must keep all that the
    // encoder needs.
    EXPECT_EQ(EncodePacket(Packet::decode(bytes), PacketForm::Binary), bytes);
    const std::string xmlable = EncodePacket(AllKindsPacket(true), PacketForm::Binary);
    const std::string xml = EncodePacket(Packet::decode(xmlable), PacketForm::Xml);
    // Goes binary, packet, XML, packet, binary. Comparing final bytes is stricter than comparing
    // dumps, as layout and padding must match too.
    EXPECT_EQ(EncodePacket(Packet::decode(xml), PacketForm::Binary), xmlable);
}

TEST(PacketFormat, HeaderFieldsSitAtTheirOffsets) {
    const Packet p = test::TopicsPacket({{1, 10, "a"}, {2, 20, "b"}}, kPacketOptionNoReset);
    const std::string b = EncodePacket(p, PacketForm::Binary);
    // Copies with memcpy, because the offset gives no promise of alignment within the string. The
    // value is read in the host's byte order.
    auto u64 = [&](std::size_t at) {
        std::uint64_t v;
        std::memcpy(&v, b.data() + at, 8);
        return v;
    };
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(
        b.compare(0, pf::kMagicSize, reinterpret_cast<const char*>(pf::kMagic), pf::kMagicSize), 0);
    EXPECT_EQ(static_cast<unsigned char>(b[pf::kVersionOffset]), pf::kVersion);
    EXPECT_EQ(static_cast<unsigned char>(b[pf::kHeaderSizeOffset]), pf::kHeaderSize);
    EXPECT_EQ(u32(pf::kOptionsOffset), kPacketOptionNoReset);
    // The stored total covers the whole encoding, checksum included.
    EXPECT_EQ(u64(pf::kTotalSizeOffset), b.size());
    EXPECT_EQ(u64(pf::kRecordCountOffset), 2u);
    EXPECT_EQ(u32(pf::kFieldCountOffset), 3u);
    // First field entry: NUMPP, Float.
    EXPECT_EQ(b[pf::kHeaderSize + pf::kFieldKindOffset], static_cast<char>(FieldKind::Float));
    EXPECT_EQ(b[pf::kHeaderSize + pf::kFieldNameLengthOffset], 5);
    EXPECT_EQ(b.substr(pf::kHeaderSize + pf::kFieldNameOffset, 5), "NUMPP");
    EXPECT_EQ(b.size() % pf::kAlignment, 0u);
}

TEST(PacketFormat, ChecksumIsTheLibrarysPlainXxh3OfEveryByteBeforeIt) {
    // The engine hashes through libxxhash's run-time choice of vector code; the value must be
    // the one of the library's plain entry point (called here), so that files written by any
    // build verify in any other. The sizes cross XXH3's short, medium and long inputs and the
    // 1 MiB pieces of the writer; both writer paths (the builder's bytes, and records written
    // in another order) are checked.
    std::vector<Packet> packets;
    // The smallest inputs: a packet with no fields at all, then one with fields but no records.
    packets.push_back(PacketBuilder({}).finish());
    packets.push_back(test::TopicsPacket({}));
    // The largest text is 3 MiB + 77 = 3145805 bytes, and a third of it is 1048601, still above 1
    // MiB (1048576). Both memos of that packet therefore cross a piece boundary.
    for (const std::size_t text : {std::size_t{0}, std::size_t{5000}, (std::size_t{3} << 20) + 77})
        packets.push_back(test::FunctionsPacket(
            {{1, 1, 1, "b", std::string(text, 'q')}, {2, 1, 1, "a", std::string(text / 3, 'r')}}));
    for (const Packet& p : packets) {
        // For two records this gives {1, 0}. For the packets without records it stays empty, and
        // passing it still asks for the reordering path.
        std::vector<std::uint32_t> reversed(p.recordCount());
        for (std::size_t i = 0; i < reversed.size(); ++i)
            reversed[i] = static_cast<std::uint32_t>(reversed.size() - 1 - i);
        for (const std::string& b : {EncodePacket(p, PacketForm::Binary),
                                     EncodePacket(p, PacketForm::Binary, &reversed)}) {
            // Must stop the test on failure: with fewer bytes than the checksum takes, the
            // subtraction below would wrap round to a huge length.
            ASSERT_GE(b.size(), pf::kMinimumPacketSize);
            const std::size_t hashed = b.size() - pf::kChecksumSize;
            std::uint64_t stored;
            std::memcpy(&stored, b.data() + hashed, sizeof stored);
            EXPECT_EQ(stored, XXH3_64bits_withSeed(b.data(), hashed, pf::kChecksumSeed))
                << b.size() << " bytes";
        }
    }
}

TEST(PacketFormat, RecordsCanBeWrittenInAnotherOrder) {
    const Packet p = test::TopicsPacket({{3, 30, "c"}, {1, 10, "a"}, {2, 20, "b"}});
    // order[i] is the record to write at place i. Place 0 takes record 1 ("a"), place 1 record 2
    // ("b") and place 2 record 0 ("c").
    const std::vector<std::uint32_t> order = {1, 2, 0};
    for (PacketForm form : {PacketForm::Binary, PacketForm::Xml}) {
        const Packet back = Packet::decode(EncodePacket(p, form, &order));
        ASSERT_EQ(back.recordCount(), 3u);
        EXPECT_EQ(back.textValue(0, 2), "a");
        EXPECT_EQ(back.textValue(1, 2), "b");
        EXPECT_EQ(back.textValue(2, 2), "c");
        // Checks a second column, so that moving the texts without their numbers would fail: 30
        // belongs with "c".
        EXPECT_EQ(back.floatValue(2, 1), 30);
    }
    // Has the right length and only valid indexes, but repeats 1 and omits 2, so a check of length
    // or range alone would let it through. A bad order is the caller's mistake, hence
    // invalid_argument and not PacketError.
    const std::vector<std::uint32_t> notAPermutation = {1, 1, 0};
    EXPECT_THROW(EncodePacket(p, PacketForm::Binary, &notAPermutation), std::invalid_argument);
}

TEST(PacketFormat, PacketWithoutRecordsAndEmptyPacket) {
    const Packet none = test::TopicsPacket({});
    for (PacketForm form : {PacketForm::Binary, PacketForm::Xml}) {
        const Packet back = Packet::decode(EncodePacket(none, form));
        // A packet with fields and no records is not empty(); that state belongs to a
        // default-built Packet.
        EXPECT_FALSE(back.empty());
        EXPECT_EQ(back.recordCount(), 0u);
        EXPECT_EQ(back.fields().size(), 3u);
    }
    // "No packet" has an encoding, zero bytes, but it does not round trip: decode treats zero
    // bytes as an error, and the file readers handle the empty file themselves.
    EXPECT_EQ(EncodePacket(Packet(), PacketForm::Binary), "");
    EXPECT_THROW(Packet::decode(""), PacketError);
}

TEST(PacketFormat, FieldLookupIgnoresLetterCase) {
    const Packet p = test::TopicsPacket({{1, 10, "a"}});
    EXPECT_EQ(p.fieldIndex("namemax"), 2);
    EXPECT_EQ(p.fieldIndex("NameMax"), 2);
    // NAME is only the start of NAMEMAX. The whole name must match, and -1 means there is no such
    // field.
    EXPECT_EQ(p.fieldIndex("NAME"), -1);
}

TEST(PacketFormat, BuilderRefusesWhatThePacketCannotHold) {
    struct Case {
        const char* what;
        std::vector<FieldDef> fields;
        const char* message;
    };
    // The constructor itself must throw, before any record is begun. Names that differ only in
    // case count as duplicates, in line with the lookup above. A nullptr message accepts any
    // PacketError text.
    const Case cases[] = {
        {"duplicate name",
         {{"A", FieldKind::Float, 0}, {"a", FieldKind::Float, 0}},
         "Duplicate field name 'a'"},
        {"empty name", {{"", FieldKind::Float, 0}}, "Invalid field name ''"},
        {"name with a blank", {{"A B", FieldKind::Float, 0}}, "Invalid field name 'A B'"},
        {"name too long", {{std::string(65, 'N'), FieldKind::Float, 0}}, nullptr},
        {"string without size", {{"S", FieldKind::String, 0}}, "Field 'S' has an invalid size"},
        {"float with size", {{"F", FieldKind::Float, 8}}, "Field 'F' has an invalid size"},
        {"unknown kind", {{"K", static_cast<FieldKind>(9), 0}}, "Field 'K' has an unknown kind"},
    };
    for (const Case& c : cases) {
        try {
            PacketBuilder b(c.fields);
            ADD_FAILURE() << c.what;
        } catch (const PacketError& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.what;
            }
        }
    }
    PacketBuilder b({{"S", FieldKind::String, 3}});
    b.beginRecord();
    b.setText(0, "abc");
    try {
        // One character over the size of 3, where "abc" just fits.
        b.setText(0, "abcd");
        ADD_FAILURE() << "too long a value";
    } catch (const PacketError& e) {
        EXPECT_STREQ(e.what(), "Value of field 'S' is longer than 3 characters");
    }
    // Setting a float in a String field is a programming error, so it raises logic_error, unlike
    // the oversized value, which is bad data.
    EXPECT_THROW(b.setFloat(0, 1), std::logic_error);
    b.endRecord();
    // Both refused calls must leave the open record usable and its earlier value intact.
    EXPECT_EQ(b.finish().textValue(0, 0), "abc");
}

TEST(PacketFormat, ValueSetTwiceInARecordKeepsTheLast) {
    PacketBuilder b({{"S", FieldKind::String, 10}, {"M", FieldKind::Memo, 0}});
    b.beginRecord();
    b.setText(0, "first");
    b.setText(0, "second");
    b.setText(1, "memo");
    // Clears a value already stored in this record, so the text "memo" must not show up in the
    // result.
    b.setNull(1);
    b.endRecord();
    b.beginRecord();
    // Follows the cleared memo: this text has to be found at its own place, with nothing left over
    // from record 0.
    b.setText(1, "next");
    b.endRecord();
    const Packet p = b.finish();
    EXPECT_EQ(p.textValue(0, 0), "second");
    EXPECT_TRUE(p.isNull(0, 1));
    EXPECT_TRUE(p.isNull(1, 0));
    EXPECT_EQ(p.textValue(1, 1), "next");
}

TEST(PacketFormat, FormFollowsTheFileName) {
    EXPECT_EQ(PacketFormForFileName("/a/Top.cds"), PacketForm::Binary);
    EXPECT_EQ(PacketFormForFileName("/a/Top.xml"), PacketForm::Xml);
    EXPECT_EQ(PacketFormForFileName("/a/Top.XmL"), PacketForm::Xml);
    // Without a dot "xml" is a plain name, not an extension, and in the next case only the last
    // extension counts.
    EXPECT_EQ(PacketFormForFileName("xml"), PacketForm::Binary);
    EXPECT_EQ(PacketFormForFileName("/a/Top.xml.cds"), PacketForm::Binary);
}

TEST(PacketFormat, XmlFormIsReadableText) {
    const std::string xml =
        EncodePacket(test::TopicsPacket({{1, 10, "\xD2\xE5\xEC\xE0 & <1>"}}), PacketForm::Xml);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(xml.rfind(pf::kXmlDeclaration, 0), 0u);
    EXPECT_NE(xml.find("<field name=\"NAMEMAX\" kind=\"String\" size=\"64\" />"), std::string::npos)
        << xml;
    // Only '&' and '<' are escaped here. The '>' and the bytes above 0x7F go out as they are.
    EXPECT_NE(
        xml.find("<record NUMPP=\"1\" CODE=\"10\" NAMEMAX=\"\xD2\xE5\xEC\xE0 &amp; &lt;1>\" />"),
        std::string::npos)
        << xml;
}

TEST(PacketFormat, XmlFormCannotCarryNul) {
    PacketBuilder b({{"M", FieldKind::Memo, 0}});
    b.beginRecord();
    // The length is given because the string would otherwise end at the NUL and hold just "a".
    b.setText(0, std::string("a\0b", 3));
    b.endRecord();
    const Packet p = b.finish();
    EXPECT_EQ(Packet::decode(EncodePacket(p, PacketForm::Binary)).textValue(0, 0),
              std::string("a\0b", 3));
    // The refusal comes when writing, so no XML is produced that the decoder would then reject.
    EXPECT_THROW(EncodePacket(p, PacketForm::Xml), PacketError);
}

}  // namespace
}  // namespace kodrun
