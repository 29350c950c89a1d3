// Writes the seed corpus of every fuzz harness into OUT/<harness>/: generated packets in
// both forms and as JSON Lines, settings files, filter expressions, wire frames, and a real
// exchange with the server (the client's requests for the server connection, the server's
// replies for the client connection).
//
//   fuzz_seeds OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzServerDrive.h"
#include "catalogue/JsonlPacket.h"
#include "engine/Packet.h"
#include "wire/FrameCodec.h"
#include "wire/WireMessages.h"

using namespace kodrun;
namespace fs = std::filesystem;

namespace {

// Builds each input in memory, from generators, encoders or literal text, and passes it to Seed,
// which turns a harness name and a seed name into one file below gOut. main has to set gOut before
// the first Seed call, since an empty path would put the folders in the current directory.
// Harnesses that take a choice from their first byte get that byte in front of the data. The
// client's replies come last because they are recorded by playing the finished request stream to a
// real ServerConnection.
fs::path gOut;

// Binary mode keeps CR LF, NUL and high bytes as given. The temporary stream closes at the end of
// the statement, and a second seed with the same names replaces the first.
void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
    const fs::path dir = gOut / harness;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Leaves gaps on purpose so that unset values are encoded too: record 2 has no F, records 0, 2 and
// 4 have no S, and record 4 has no D. F runs from -3 to 4.5, and D goes from -800 through 0 to
// 1200.
Packet AllKinds() {
    PacketBuilder b({{"F", FieldKind::Float, 0},
                     {"S", FieldKind::String, 12},
                     {"D", FieldKind::Date, 0},
                     {"M", FieldKind::Memo, 0}},
                    kPacketOptionNoReset);
    for (int r = 0; r < 6; ++r) {
        b.beginRecord();
        if (r != 2)
            b.setFloat(0, r * 1.5 - 3);
        if (r % 2)
            b.setText(1, std::string("\xCF\xCE\xCB\xD3\xD7\xC8\xD2\xDC") + char('A' + r));
        if (r != 4)
            b.setDate(2, r * 400 - 800);
        // Mixes a line break, XML markup characters, a control byte and high bytes. The number is
        // appended outside the literal, because a digit right after \xFF would be read as part of
        // the escape.
        b.setText(3, "line\r\n<&\"\x01\x98\xFF" + std::to_string(r));
        b.endRecord();
    }
    return b.finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    gOut = argv[1];
    const GeneratedCatalogue sorted = CatalogueGenerator(20, 1).generate();
    CatalogueGenerator shuffling(20, 2);
    shuffling.setShuffle(5);
    const GeneratedCatalogue shuffled = shuffling.generate();
    // Holds pointers only, so the catalogues and the two packets below must outlive the list.
    struct Named {
        const char* name;
        const Packet* packet;
        CatalogueSet set;
    };
    const Packet allKinds = AllKinds();
    const Packet none = PacketBuilder({}).finish();
    const std::vector<Named> packets = {
        {"topics", &sorted.topics, CatalogueSet::Topics},
        {"groups", &sorted.groups, CatalogueSet::Groups},
        {"functions", &sorted.functions, CatalogueSet::Functions},
        {"functions-shuffled", &shuffled.functions, CatalogueSet::Functions},
        {"groups-shuffled", &shuffled.groups, CatalogueSet::Groups},
        {"all-kinds", &allKinds, CatalogueSet::Topics},
        {"no-fields", &none, CatalogueSet::Topics},
    };
    for (const Named& p : packets) {
        Seed("packet_binary", p.name, EncodePacket(*p.packet, PacketForm::Binary));
        Seed("packet_xml", std::string(p.name) + ".xml", EncodePacket(*p.packet, PacketForm::Xml));
        // Compared by address: these two do not have the fields of the set named beside them, so
        // they get no JSON Lines seed.
        if (p.packet != &allKinds && p.packet != &none) {
            std::ostringstream lines;
            PacketToJsonl(*p.packet, lines);
            Seed("jsonl", p.name,
                 std::string(1, static_cast<char>(static_cast<std::size_t>(p.set))) + lines.str());
        }
    }
    // Covers what a hand edit may bring: comments, decimal and hexadecimal character references,
    // an exponent, minus zero, a leap day, an empty text beside a missing one, and a record with
    // no values.
    Seed("packet_xml", "by-hand.xml",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- edited -->\n"
         "<packet version=\"1\" options=\"1\">\n<fields>\n"
         "  <field name=\"NUMPP\" kind=\"Float\"/>\n  <field name=\"D\" kind=\"Date\"/>\n"
         "  <field name=\"NAMEMAX\" kind=\"String\" size=\"64\"/>\n</fields>\n<records>\n"
         "  <record NUMPP=\"1e3\" D=\"2024-02-29\" NAMEMAX=\"&#1040;&#x411; &lt;&amp;&gt;\"/>\n"
         "  <record NUMPP=\"-0\" NAMEMAX=\"\"/>\n  <!-- a note -->\n  <record/>\n"
         "</records>\n</packet>\n");
    // The leading zero byte picks the set. It is built as a string because a literal starting with
    // NUL would convert to an empty one.
    Seed(
        "jsonl", "lenient",
        std::string(1, '\0') +
            "\xEF\xBB\xBF{\"namemax\":\"x\",\"NumPP\":2.0}\r\n\r\n{\"CODE\":3e0,\"NAMEMAX\":null}\n"
            "{\"NUMPP\":1,\"CODE\":-0.0,\"NAMEMAX\":\"\\u0410\\n\\\"q\\\"\"}\n");

    Seed("settings_file", "plain", "[CLIENT]\r\nNetComp=server:2110\r\nLastQuit=\r\n");
    // Combines a byte order mark, a section repeated in another letter case, bare CR line ends, a
    // key without "=", a value without a key and an unclosed section.
    Seed("settings_file", "mixed",
         "\xEF\xBB\xBF; comment\n[client]\nnetcomp = \"quoted host\" \r\n[CLIENT]\rNetComp=dup\r"
         "[Other]\r\nkey\r\n=value\r\n[broken\r\nLeft=10\r\n");
    Seed("settings_file", "long", "[CLIENT]\r\nNetComp=" + std::string(3000, 'x') + "\r\n");

    int expression = 0;
    // Numbered from 1, so the empty text becomes expression-4. The twenty nines exceed any 64-bit
    // integer.
    for (const char* e : {"CODETOP=1", "CODEOBJ=-3", " NUMPP = 2 ", "", "NAMEMAX=1",
                          "CODETOP=99999999999999999999", "CODE=1.5", "code=+7", "=1", "CODE="})
        Seed("filter", "expression-" + std::to_string(++expression), e);

    wire::HelloMessage hello;
    hello.serverGuid = wire::kServerGuid;
    hello.serverName = wire::kServerName;
    const std::string helloFrame = wire::EncodeHello(hello);
    const std::string requests =
        helloFrame + wire::EncodeGetRecords({"DataSetProviderTop", -1, true, false}) +
        wire::EncodeGetRecords({"DataSetProviderFunc", -1, true, false}) +
        wire::EncodeGetRecords({"DataSetProviderObj", 0, false, true}) + wire::EncodeBye();
    Seed("server_connection", "session", requests);
    Seed("server_connection", "hello-only", helloFrame);
    Seed("server_connection", "wrong-provider",
         helloFrame + wire::EncodeGetRecords({"NoSuchProvider", 5, true, false}));

    // The server's side of the same session, as the client reads it.
    const fuzz::DriveResult session = fuzz::DriveServerConnection(requests);
    Seed("client_connection", "session", session.sent);
    Seed("client_connection", "refused", wire::EncodeError("No catalogue has been imported"));
    Seed("client_connection", "welcome-only", wire::EncodeWelcome({}));

    const std::string stream = requests + wire::EncodeWelcome({}) +
                               wire::EncodePacketBegin({1000, 3}) +
                               wire::EncodeFrame(wire::MessageType::PacketChunk, "0123456789") +
                               wire::EncodeError("Unknown error");
    // to_string gives the byte's number, so the names are stream-0, stream-3 and stream-255.
    for (unsigned char piece : {0, 3, 255})
        Seed("wire_frames", "stream-" + std::to_string(piece),
             std::string(1, char(piece)) + stream);
    // At most 4096 bytes of the reply are kept, so the last frame may be cut short.
    Seed("wire_frames", "server-reply", std::string(1, char(64)) + session.sent.substr(0, 4096));
    return 0;
}
