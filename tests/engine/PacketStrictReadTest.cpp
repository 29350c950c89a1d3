// Damaged or hostile packets that a lax reader would take: each gives a clean PacketError
// naming the fault, and the well-formed neighbours of each still read.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/PacketFormat.h"
#include "tests/support/EngineFixtures.h"

namespace kodrun {
namespace {

namespace pf = packet_format;

// An XML packet of one String field S (size 8) and one Float field F; `records` goes inside
// <records>, `after` after </packet>.
std::string Xml(const std::string& records, const std::string& after = "",
                const std::string& rootAttributes = "version=\"1\"",
                const std::string& field = "<field name=\"S\" kind=\"String\" size=\"8\"/>") {
    // Replacing `field` changes only the definition of S; F always follows it, so S is field 0 and
    // F field 1. `after` lands behind the closed root, which is how the cases for trailing content
    // are made.
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<packet " + rootAttributes +
           ">\n<fields>" + field + "<field name=\"F\" kind=\"Float\"/></fields>\n<records>" +
           records + "</records>\n</packet>\n" + after;
}

// Gives the error's text, or "" when the packet decodes. Other exception types pass through and
// fail the test.
std::string ErrorOf(const std::string& bytes) {
    try {
        Packet::decode(bytes);
    } catch (const PacketError& e) {
        return e.what();
    }
    return "";
}

TEST(PacketStrictRead, DamagedXmlGivesACleanError) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;  // a part of the message
    };
    // Each case puts one fault into the frame made by Xml(), so the rest of the document is well
    // formed. In the last one nine references stand for nine characters, one more than S can hold.
    const std::vector<Case> cases = {
        {"surrogate reference", Xml("<record S=\"&#xD800;\"/>"),
         "character reference '&#xD800;' names no XML character"},
        {"NUL reference", Xml("<record S=\"a&#0;b\"/>"),
         "character reference '&#0;' names no XML character"},
        {"reference past Unicode", Xml("<record S=\"&#x110000;\"/>"), "names no XML character"},
        {"non-character U+FFFE", Xml("<record S=\"&#xFFFE;\"/>"), "names no XML character"},
        {"character outside CP1251", Xml("<record S=\"&#x4E2D;\"/>"),
         "names U+4E2D, which CP1251 cannot hold"},
        {"reference without digits", Xml("<record S=\"&#;\"/>"), "malformed character reference"},
        {"reference with a stray letter", Xml("<record S=\"&#12a;\"/>"),
         "malformed character reference"},
        {"signed reference", Xml("<record S=\"&#+65;\"/>"), "malformed character reference"},
        {"unknown entity", Xml("<record S=\"&nbsp;\"/>"), "unknown entity '&nbsp;'"},
        {"bare ampersand", Xml("<record S=\"a & b\"/>"), "a '&' that starts no reference"},
        {"reference in a float", Xml("<record F=\"&#x4E2D;\"/>"), "field 'F'"},
        {"a second packet", Xml("", Xml("")), "content after the root element"},
        {"an element after the root", Xml("", "<junk/>"), "content after the root element: <junk>"},
        {"text after the root", Xml("", "trailing words"), "content after the root element"},
        {"duplicate root attribute", Xml("", "", "version=\"1\" version=\"1\""),
         "attribute 'version' given twice in <packet>"},
        {"duplicate field attribute",
         Xml("", "", "version=\"1\"", "<field name=\"S\" name=\"T\" kind=\"String\" size=\"8\"/>"),
         "attribute 'name' given twice in <field>"},
        {"duplicate record attribute", Xml("<record S=\"a\" S=\"b\"/>"), "two values of field 'S'"},
        {"processing instruction inside", Xml("<?go now?>"), "processing instruction"},
        {"document type", "<!DOCTYPE packet>" + Xml(""), "document type declaration"},
        {"NUL byte", Xml(std::string("<record S=\"a\0b\"/>", 18)),
         "XML packet is malformed: a NUL character at offset"},
        {"a reference making a String too long",
         Xml("<record S=\"&#1040;&#1040;&#1040;"
             "&#1040;&#1040;&#1040;&#1040;&#1040;&#1040;\"/>"),
         "longer than 8 characters"},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.bytes);
        // A packet that decodes by mistake gives "", in which no expected part can be found, so
        // silent acceptance fails here as well.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": got \"" << error << "\"";
    }
}

TEST(PacketStrictRead, CharacterReferencesStoreTheCp1251ByteOfTheirCharacter) {
    struct Case {
        const char* attribute;
        std::string stored;
    };
    // The size limit applies to the decoded bytes, not to the source text: "&#1040;&#1041;" is 14
    // characters long but stores two bytes, well within the 8 of S. 1040 is U+0410, which CP1251
    // keeps at 0xC0.
    const std::vector<Case> cases = {
        {"&#1040;&#1041;", "\xC0\xC1"},   // АБ
        {"&#x0401;&#x451;", "\xA8\xB8"},  // Ёё
        {"&#8470;&#x20AC;", "\xB9\x88"},  // № €
        {"&#152;", "\x98"},               // the unassigned byte, as the codec maps it
        {"&#1;&#9;&#10;&#13;&#31;", "\x01\t\n\r\x1F"},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"x&#65;y&#x42;z", "xAyBz"},
        {"\xC0&#1041;\xC2", "\xC0\xC1\xC2"},  // raw CP1251 bytes around a reference
    };
    for (const Case& c : cases) {
        const Packet p = Packet::decode(Xml("<record S=\"" + std::string(c.attribute) + "\"/>"));
        // Stops before the value is read if the record is not there.
        ASSERT_EQ(p.recordCount(), 1u) << c.attribute;
        EXPECT_EQ(p.textValue(0, 0), c.stored) << c.attribute;
    }
    // What the writer makes of every byte but NUL reads back as it was.
    std::string every;
    // NUL is left out because the XML writer refuses it.
    for (int b = 1; b < 256; ++b)
        every.push_back(static_cast<char>(b));
    // A Memo has no size limit, so all 255 bytes fit, where the String S of the helper would
    // refuse them.
    PacketBuilder b({{"M", FieldKind::Memo, 0}});
    b.beginRecord();
    b.setText(0, every);
    b.endRecord();
    EXPECT_EQ(Packet::decode(EncodePacket(b.finish(), PacketForm::Xml)).textValue(0, 0), every);
}

TEST(PacketStrictRead, AnEmptyXmlValueIsTheEmptyValue) {
    const Packet p = Packet::decode(Xml("<record S=\"\" F=\"1\"/><record F=\"2\"/>"));
    ASSERT_EQ(p.recordCount(), 2u);
    // S="" in record 0 and no S in record 1 must come out the same: null, not an empty text.
    EXPECT_TRUE(p.isNull(0, 0));
    EXPECT_TRUE(p.isNull(1, 0));
    // So both records have one binary form.
    PacketBuilder b({{"S", FieldKind::String, 8}, {"F", FieldKind::Float, 0}});
    // Builds the same two records without touching S at all.
    for (double f : {1.0, 2.0}) {
        b.beginRecord();
        b.setFloat(1, f);
        b.endRecord();
    }
    // Equal bytes show that no trace of the written S="" is left in the packet, which a check of
    // isNull alone could miss.
    EXPECT_EQ(EncodePacket(p, PacketForm::Binary), EncodePacket(b.finish(), PacketForm::Binary));
}

// An empty Float or Date still takes up a slot in the binary form. The decoder insists that the
// slot is zero; otherwise two different byte strings could stand for the same records.
TEST(PacketStrictRead, AValueUnderAnEmptyFloatOrDateIsDamage) {
    PacketBuilder b({{"F", FieldKind::Float, 0}, {"D", FieldKind::Date, 0}});
    for (int r = 0; r < 3; ++r) {
        b.beginRecord();
        // Record 1 stays empty between two filled ones: F is 0.5, empty, 2.5 and D is 100, empty,
        // 102.
        if (r != 1) {
            b.setFloat(0, r + 0.5);
            b.setDate(1, 100 + r);
        }
        b.endRecord();
    }
    const std::string good = EncodePacket(b.finish(), PacketForm::Binary);
    // The undamaged packet must read first, or the errors below would prove nothing.
    ASSERT_EQ(ErrorOf(good), "");
    // The slots of record 1: find them by their neighbours' values.
    auto find = [&](const void* value, std::size_t width) {
        return good.find(std::string(static_cast<const char*>(value), width));
    };
    const double f0 = 0.5;
    const std::int32_t d0 = 100;
    // The values of one field lie side by side in record order, so one slot width past record 0's
    // value is the slot of record 1.
    const std::size_t floatSlot = find(&f0, sizeof f0) + pf::kFloatValueSize;
    const std::size_t dateSlot = find(&d0, sizeof d0) + pf::kDateValueSize;
    // The first and last byte of each slot, 0 and 7 for the float, 0 and 3 for the date, so a
    // check that looks at only part of the slot is caught.
    for (const std::size_t at : {floatSlot, floatSlot + 7, dateSlot, dateSlot + 3}) {
        std::string bad = good;
        bad[at] = '\x01';
        // The checksum is computed again over the changed bytes. With the old one the decoder
        // would report a checksum mismatch and the check under test would not be reached.
        const std::size_t body = bad.size() - pf::kChecksumSize;
        const std::uint64_t sum = XXH3_64bits_withSeed(bad.data(), body, pf::kChecksumSeed);
        std::memcpy(bad.data() + body, &sum, sizeof sum);
        EXPECT_EQ(ErrorOf(bad), "Packet is damaged (value under an empty value)") << "byte " << at;
    }
}

}  // namespace
}  // namespace kodrun
