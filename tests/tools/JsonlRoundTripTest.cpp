// cds from-jsonl then cds to-jsonl gives back the same lines, in the binary and the XML form,
// for text over the whole CP1251 range, every value kind and empty values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Packet.h"
#include "tests/support/CdsProcess.h"
#include "util/Cp1251.h"

using namespace kodrun;
using namespace kodrun::test;

namespace {

// A JSON string of CP1251 text, written by an encoder other than the tool's own.
std::string J(const std::string& cp1251) {
    return nlohmann::json(Utf8FromCp1251(cp1251)).dump();
}

// Both ends are included: Bytes(1, 64) has 64 characters and Bytes(193, 255) has 63. The counter
// is an int because a byte counter would wrap after 255 and the loop would not end.
std::string Bytes(int from, int to) {
    std::string s;
    for (int b = from; b <= to; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

// One input for the round trip. The lines are also the expected output, byte for byte, so they
// must stand as to-jsonl writes them: keys in field order, no key of the packet left out, and
// numbers spelled its way, such as 1e-04 and not 0.0001. Other spellings belong in
// InputIsReadLeniently.
struct Fixture {
    const char* set;
    std::string lines;
};

// `nul`: the texts include byte 0x00, which only the binary form carries (the XML form
// refuses it).
std::vector<Fixture> Fixtures(bool nul) {
    // This bound changes only the two FUNCTEXT memos built from it; the topics strings start at 1
    // in either form.
    const int first = nul ? 0 : 1;
    // Among the topics numbers, -0.0 must keep its sign, and 9007199254740992 is 2^53, the end of
    // the range in which each whole number has a double of its own.
    std::vector<Fixture> f;
    // Topics: NAMEMAX holds 1..255 in four strings of at most 64 characters; floats of
    // every form; empty values.
    f.push_back(
        {"topics", "{\"NUMPP\":1,\"CODE\":1,\"NAMEMAX\":" + J(Bytes(1, 64)) + "}\n" +
                       "{\"NUMPP\":2,\"CODE\":-7,\"NAMEMAX\":" + J(Bytes(65, 128)) + "}\n" +
                       "{\"NUMPP\":2.5,\"CODE\":1e+300,\"NAMEMAX\":" + J(Bytes(129, 192)) + "}\n" +
                       "{\"NUMPP\":0.1,\"CODE\":-0.0,\"NAMEMAX\":" + J(Bytes(193, 255)) + "}\n" +
                       "{\"NUMPP\":9007199254740992,\"CODE\":1e-04,\"NAMEMAX\":\"\"}\n" +
                       "{\"NUMPP\":null,\"CODE\":123456.789,\"NAMEMAX\":\" \"}\n"});
    // The text holds a literal &amp; that must come back as those five characters. An XML writer
    // that left the ampersand alone would have it read back as a bare &. The ]]> and the control
    // bytes put the same strain on the escaping.
    f.push_back({"groups", "{\"NUMPP\":1,\"CODE\":10,\"CODETOP\":1,\"NAMEMAX\":" +
                               J("<&amp;> \"q\" \\ \x01\x1F\x7F ]]> \xC3\xF0\xF3\xEF\xEF\xE0") +
                               "}\n" +
                               "{\"NUMPP\":2,\"CODE\":11,\"CODETOP\":1,\"NAMEMAX\":\"x\"}\n"});
    // Functions with IDTHIS: every byte in a memo, CR LF breaks, dates over the range.
    const std::string every = Bytes(first, 255) + "\r\n\r\n" + Bytes(first, 255);
    // Some values fill their field exactly: 20 characters in IDTHIS, 32 in FUNCAUTHOR. The dates
    // take in a leap day, both ends of the four-digit years, and 1899-12-30, day zero of the
    // Delphi date count, which must not turn into the null date of the third record.
    f.push_back(
        {"functions",
         "{\"NUMPP\":1,\"CODE\":100,\"CODEOBJ\":10,\"CODETOP\":1,\"IDTHIS\":\"00FF00FF00FF00FF\","
         "\"FUNCNAME\":" +
             J("\xD4\xF3\xED\xEA\xF6\xE8\xFF \xC0(\xC1)") +
             ",\"FUNCDATE\":\"2024-02-29\",\"FUNCVERS\":\"8.3.24\",\"FUNCAUTHOR\":" +
             J(Bytes(224, 255)) + ",\"PRIM\":" + J(Bytes(128, 191)) + ",\"FUNCNAME0\":" +
             J("\xC0") + ",\"FUNCTEXT\":" + J(every) + ",\"FUNCINFO\":" + J("\r\n") + "}\n" +
             "{\"NUMPP\":2,\"CODE\":101,\"CODEOBJ\":10,\"CODETOP\":1,\"IDTHIS\":\"\","
             "\"FUNCNAME\":\"\",\"FUNCDATE\":\"1899-12-30\",\"FUNCVERS\":\"\",\"FUNCAUTHOR\":\"\","
             "\"PRIM\":\"\",\"FUNCNAME0\":\"\",\"FUNCTEXT\":\"\",\"FUNCINFO\":\"\"}\n" +
             "{\"NUMPP\":null,\"CODE\":null,\"CODEOBJ\":null,\"CODETOP\":null,\"IDTHIS\":"
             "\"12345678901234567890\",\"FUNCNAME\":\"f\",\"FUNCDATE\":null,\"FUNCVERS\":\"v\","
             "\"FUNCAUTHOR\":\"a\",\"PRIM\":\"p\",\"FUNCNAME0\":\"F\",\"FUNCTEXT\":\"t\","
             "\"FUNCINFO\":\"i\"}\n" +
             "{\"NUMPP\":3,\"CODE\":102,\"CODEOBJ\":10,\"CODETOP\":1,\"IDTHIS\":\"x\","
             "\"FUNCNAME\":\"g\",\"FUNCDATE\":\"0001-01-01\",\"FUNCVERS\":\"\",\"FUNCAUTHOR\":\"\","
             "\"PRIM\":\"\",\"FUNCNAME0\":\"G\",\"FUNCTEXT\":\"\",\"FUNCINFO\":\"\"}\n" +
             "{\"NUMPP\":4,\"CODE\":103,\"CODEOBJ\":10,\"CODETOP\":1,\"IDTHIS\":\"y\","
             "\"FUNCNAME\":\"h\",\"FUNCDATE\":\"9999-12-31\",\"FUNCVERS\":\"\",\"FUNCAUTHOR\":\"\","
             "\"PRIM\":\"\",\"FUNCNAME0\":\"H\",\"FUNCTEXT\":\"\",\"FUNCINFO\":\"\"}\n"});
    // Functions without IDTHIS: the packet has no such field and the lines no such key.
    f.push_back({"functions",
                 "{\"NUMPP\":1,\"CODE\":5,\"CODEOBJ\":6,\"CODETOP\":7,\"FUNCNAME\":\"n\","
                 "\"FUNCDATE\":\"1970-01-01\",\"FUNCVERS\":\"\",\"FUNCAUTHOR\":\"\",\"PRIM\":\"\","
                 "\"FUNCNAME0\":\"N\",\"FUNCTEXT\":" +
                     J(Bytes(first, 255)) + ",\"FUNCINFO\":\"\"}\n"});
    // No records at all.
    f.push_back({"groups", ""});
    return f;
}

}  // namespace

// Five fixtures go through three file names, fifteen round trips, each in a scratch folder of its
// own so that no output of an earlier pass can be read by mistake.
TEST(CdsRoundTrip, FromJsonlThenToJsonlGivesTheSameLines) {
    // The upper-case name shows that the suffix picks the XML form whatever its letter case.
    for (const char* outName : {"out.cds", "out.xml", "OUT.XML"}) {
        const bool xml = std::string(outName) != "out.cds";
        for (const Fixture& fixture : Fixtures(!xml)) {
            // The trace names the set and the file, since the assertions below look the same in
            // each pass. A failed ASSERT ends the whole test, not just this pass.
            SCOPED_TRACE(std::string(fixture.set) + " -> " + outName);
            ScratchFolder dir;
            WriteBytes(dir.file("in.jsonl"), fixture.lines);
            const CdsResult built = RunCds(
                {"from-jsonl", "--set", fixture.set, dir.file("in.jsonl"), dir.file(outName)});
            ASSERT_EQ(built.status, 0) << built.err;
            // A good run must also be silent: a warning on the error stream fails the test even
            // with status 0.
            EXPECT_EQ(built.err, "");
            const std::string bytes = ReadBytes(dir.file(outName));
            // The file counts as XML if it starts with "<", or with a UTF-8 byte order mark and
            // then "<?". Comparing the result with xml tests both directions, so a binary packet
            // that began like XML would fail too. An empty file is no XML here, and compare() at
            // position 0 does not throw on it.
            EXPECT_EQ(bytes.compare(0, 1, "<") == 0 || bytes.compare(0, 5, "\xEF\xBB\xBF<?") == 0,
                      xml)
                << "the form follows the name";
            // No --set is given, and the name out.cds tells nothing of the set, so the keys have
            // to come from the packet itself.
            const CdsResult back = RunCds({"to-jsonl", dir.file(outName)});
            ASSERT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(back.out, fixture.lines);
        }
    }
}

// The comparison is with the encoding of the packet that the XML decodes to, not with the
// hand-written text, so layout, the comment and the spelling of a character do not count.
TEST(CdsRoundTrip, ToJsonlThenFromJsonlOfAnXmlPacketGivesItsBytesBack) {
    // Hand-written XML with a value present but empty, references and a comment: after
    // to-jsonl and from-jsonl into either form, the packet is the one the XML reads as.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- by hand -->\n"
        "<packet version=\"1\">\n<fields>\n"
        "  <field name=\"NUMPP\" kind=\"Float\"/>\n  <field name=\"CODE\" kind=\"Float\"/>\n"
        "  <field name=\"NAMEMAX\" kind=\"String\" size=\"64\"/>\n</fields>\n<records>\n"
        "  <record NUMPP=\"1\" CODE=\"10\" NAMEMAX=\"\"/>\n"
        "  <record NUMPP=\"2\" CODE=\"11\" NAMEMAX=\"&#1040;&#1041; &amp; \xC2\"/>\n"
        "  <record NUMPP=\"3\" CODE=\"12\"/>\n</records>\n</packet>\n";
    ScratchFolder dir;
    WriteBytes(dir.file("in.xml"), xml);
    const CdsResult lines = RunCds({"to-jsonl", dir.file("in.xml")});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // References 1040 and 1041 are U+0410 and U+0411, and the raw byte 0xC2 is U+0412 in CP1251.
    // The output holds all three as plain UTF-8 characters, not as JSON escapes.
    EXPECT_EQ(lines.out,
              "{\"NUMPP\":1,\"CODE\":10,\"NAMEMAX\":\"\"}\n"
              "{\"NUMPP\":2,\"CODE\":11,\"NAMEMAX\":\"\u0410\u0411 & \u0412\"}\n"
              "{\"NUMPP\":3,\"CODE\":12,\"NAMEMAX\":\"\"}\n");
    WriteBytes(dir.file("in.jsonl"), lines.out);
    // The lines show "" both for record 1, whose NAMEMAX is empty, and for record 3, which has
    // none. The bytes below can match only if that difference is also gone once this packet is
    // encoded.
    const Packet read = Packet::decode(xml);
    for (const char* out : {"back.cds", "back.xml"}) {
        const CdsResult built =
            RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), dir.file(out)});
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(ReadBytes(dir.file(out)), EncodePacket(read, PacketFormForFileName(out))) << out;
    }
}

TEST(CdsRoundTrip, InputIsReadLeniently) {
    // Letter case of keys, key order, missing keys, whole floats written with a fraction,
    // "" for an empty date, CR LF line ends, blank lines and a byte order mark.
    ScratchFolder dir;
    // Three records come out of this: the empty line and the line of two blanks add none, and the
    // last line counts although no line end follows it.
    WriteBytes(dir.file("in.jsonl"),
               "\xEF\xBB\xBF{\"namemax\":\"x\",\"NumPP\":2.0}\r\n\r\n  \n{\"CODE\":3e0}\n"
               "{\"CODE\":1,\"NAMEMAX\":null}");
    // The set is given here as one argument, --set=topics; the other runs pass it as two.
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set=topics", dir.file("in.jsonl"), dir.file("t.cds")}).status, 0);
    // A missing number comes back as null, but a missing or null string comes back as "". The
    // numbers lose their input spelling: 2.0 is written as 2 and 3e0 as 3.
    EXPECT_EQ(RunCds({"to-jsonl", dir.file("t.cds")}).out,
              "{\"NUMPP\":2,\"CODE\":null,\"NAMEMAX\":\"x\"}\n"
              "{\"NUMPP\":null,\"CODE\":3,\"NAMEMAX\":\"\"}\n"
              "{\"NUMPP\":null,\"CODE\":1,\"NAMEMAX\":\"\"}\n");

    // The lower-case idthis key is enough to give the packet its IDTHIS field, which a functions
    // packet otherwise lacks. The empty date is read as no date and comes back as null.
    WriteBytes(dir.file("f.jsonl"), "{\"funcdate\":\"\",\"idthis\":\"k\"}\n");
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set", "functions", dir.file("f.jsonl"), dir.file("f.cds")}).status,
        0);
    EXPECT_EQ(RunCds({"to-jsonl", dir.file("f.cds")}).out,
              "{\"NUMPP\":null,\"CODE\":null,\"CODEOBJ\":null,\"CODETOP\":null,\"IDTHIS\":\"k\","
              "\"FUNCNAME\":\"\",\"FUNCDATE\":null,\"FUNCVERS\":\"\",\"FUNCAUTHOR\":\"\","
              "\"PRIM\":\"\",\"FUNCNAME0\":\"\",\"FUNCTEXT\":\"\",\"FUNCINFO\":\"\"}\n");

    // Standard input.
    const CdsResult piped = RunCds({"from-jsonl", "--set", "topics", "-", dir.file("s.xml")},
                                   "{\"NUMPP\":1,\"CODE\":2,\"NAMEMAX\":\"s\"}\n");
    // The name "-" stands for standard input, which RunCds feeds from its second argument.
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(RunCds({"to-jsonl", dir.file("s.xml")}).out,
              "{\"NUMPP\":1,\"CODE\":2,\"NAMEMAX\":\"s\"}\n");
}

TEST(CdsInfo, PrintsFieldsOptionsAndCount) {
    ScratchFolder dir;
    // Only the first line has IDTHIS, yet the field belongs to the whole packet, which makes 13
    // fields and not 12. The {} line is a record with no values, so it is counted, unlike a blank
    // line.
    WriteBytes(dir.file("in.jsonl"), "{\"IDTHIS\":\"a\"}\n{}\n");
    ASSERT_EQ(RunCds({"from-jsonl", "--set", "functions", dir.file("in.jsonl"), dir.file("f.cds")})
                  .status,
              0);
    const CdsResult info = RunCds({"info", dir.file("f.cds")});
    ASSERT_EQ(info.status, 0) << info.err;
    // The whole output is compared, so the column widths, the right-aligned numbers and the order
    // of the fields are fixed as well.
    EXPECT_EQ(info.out,
              "fields: 13\n"
              "   1  NUMPP       Float\n"
              "   2  CODE        Float\n"
              "   3  CODEOBJ     Float\n"
              "   4  CODETOP     Float\n"
              "   5  IDTHIS      String(20)\n"
              "   6  FUNCNAME    String(96)\n"
              "   7  FUNCDATE    Date\n"
              "   8  FUNCVERS    String(12)\n"
              "   9  FUNCAUTHOR  String(32)\n"
              "  10  PRIM        String(96)\n"
              "  11  FUNCNAME0   String(96)\n"
              "  12  FUNCTEXT    Memo\n"
              "  13  FUNCINFO    Memo\n"
              "options: none\n"
              "records: 2\n");
}
