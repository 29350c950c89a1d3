// Packet files: reading, the no-file cases, and writes that replace a file whole or not at all.
#include <gtest/gtest.h>

#include "engine/EngineFixtures.h"
#include "util/AtomicFile.h"

namespace kodrun {
namespace {

using test::Dump;
using test::TempDir;

class PacketFileTest : public ::testing::Test {
  protected:
    void TearDown() override { WriteFaultInjection::failAfterBytes(-1); }
    TempDir dir;
};

TEST_F(PacketFileTest, WritesAndReadsBothForms) {
    const Packet p = test::FunctionsPacket({{1, 2, 3, "B", "text"}, {4, 5, 6, "A", "more"}});
    for (const char* name : {"Func.cds", "Func.XML"}) {
        WritePacketFile(dir.file(name), p, PacketFormForFileName(name));
        const std::string bytes = test::ReadBytes(dir.file(name));
        EXPECT_EQ(bytes.front() == '<', std::string(name) == "Func.XML") << name;
        EXPECT_EQ(Dump(ReadPacketFile(dir.file(name))), Dump(p)) << name;
    }
    // No temporary file stays behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Func.XML", "Func.cds"}));
}

TEST_F(PacketFileTest, EmptyFileIsNoPacket) {
    test::WriteBytes(dir.file("Top.cds"), "");
    EXPECT_TRUE(ReadPacketFile(dir.file("Top.cds")).empty());
    Packet out = test::TopicsPacket({{1, 1, "x"}});
    EXPECT_TRUE(TryReadPacketFile(dir.file("Top.cds"), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PacketFileTest, FilesThatCannotBeOpened) {
    test::WriteBytes(dir.file("plain"), "x");
    const std::string paths[] = {dir.file("missing.cds"), dir.path(),
                                 dir.file("plain") + "/Top.cds"};
    for (const std::string& path : paths) {
        try {
            ReadPacketFile(path);
            ADD_FAILURE() << path;
        } catch (const PacketError&) {
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Cannot open file " + path);
        }
    }
    Packet out;
    EXPECT_FALSE(TryReadPacketFile(dir.file("missing.cds"), out));
    EXPECT_FALSE(TryReadPacketFile(dir.file("plain") + "/Top.cds", out));
    EXPECT_THROW(TryReadPacketFile(dir.path(), out), Error);
}

TEST_F(PacketFileTest, FilesThatCannotBeCreated) {
    test::WriteBytes(dir.file("plain"), "x");
    const Packet p = test::TopicsPacket({{1, 1, "x"}});
    const std::string paths[] = {dir.file("plain") + "/Top.cds",  // folder part is a file
                                 dir.file("no-such-folder") + "/Top.cds",
                                 dir.file(std::string(300, 'n')),  // name too long
                                 dir.path()};                      // a folder
    for (const std::string& path : paths) {
        try {
            WritePacketFile(path, p, PacketForm::Binary);
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Cannot create file " + path);
        }
    }
}

TEST_F(PacketFileTest, FailedWriteLeavesTheOldFile) {
    const Packet oldPacket = test::TopicsPacket({{1, 1, "old"}});
    const Packet newPacket = test::TopicsPacket({{1, 1, "new"}, {2, 2, std::string(64, 'n')}});
    const std::string path = dir.file("Top.cds");
    WritePacketFile(path, oldPacket, PacketForm::Binary);
    const std::string before = test::ReadBytes(path);
    WriteFaultInjection::failAfterBytes(100);
    try {
        WritePacketFile(path, newPacket, PacketForm::Binary);
        ADD_FAILURE() << "the write went through";
    } catch (const InOutError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    WriteFaultInjection::failAfterBytes(-1);
    EXPECT_EQ(test::ReadBytes(path), before);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Top.cds"});
}

TEST_F(PacketFileTest, DamagedFileIsReportedAndLeftAsItWas) {
    const std::string path = dir.file("Top.cds");
    WritePacketFile(path, test::TopicsPacket({{1, 1, "x"}}), PacketForm::Binary);
    std::string bytes = test::ReadBytes(path);
    bytes[bytes.size() - 20] ^= 1;
    test::WriteBytes(path, bytes);
    EXPECT_THROW(ReadPacketFile(path), PacketError);
    EXPECT_EQ(test::ReadBytes(path), bytes);
}

TEST_F(PacketFileTest, EveryFlipAndTruncationOfASmallFile) {
    // The file reader hashes as it reads; it must agree with the packet check on every damage.
    const Packet p = test::TopicsPacket({{1, 10, "one"}, {2, 20, ""}, {3, 30, "three"}});
    const std::string good = EncodePacket(p, PacketForm::Binary);
    const std::string expected = Dump(p);
    const std::string path = dir.file("Top.cds");
    auto check = [&](const std::string& bytes, const std::string& what) {
        test::WriteBytes(path, bytes);
        try {
            const Packet back = ReadPacketFile(path);
            EXPECT_TRUE(bytes.empty() ? back.empty() : Dump(back) == expected) << what;
        } catch (const PacketError&) {
        }
        EXPECT_EQ(test::ReadBytes(path), bytes) << what;
    };
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        check(bad, "flip " + std::to_string(i));
        check(good.substr(0, i), "length " + std::to_string(i));
    }
}

TEST_F(PacketFileTest, LargeFileReadInPieces) {
    // Several read pieces, a value longer than a piece, and the checksum across all of them.
    std::vector<test::FunctionRow> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({double(i), 1, 1, "F" + std::to_string(i),
                        std::string(i == 7 ? 3'000'000 : 10'000, 'a' + i % 26)});
    const Packet p = test::FunctionsPacket(rows);
    const std::string path = dir.file("Func.cds");
    WritePacketFile(path, p, PacketForm::Binary);
    EXPECT_EQ(Dump(ReadPacketFile(path)), Dump(p));
    std::string bytes = test::ReadBytes(path);
    bytes[bytes.size() / 3] ^= 4;
    test::WriteBytes(path, bytes);
    try {
        ReadPacketFile(path);
        ADD_FAILURE();
    } catch (const PacketError& e) {
        EXPECT_STREQ(e.what(), "Packet checksum mismatch");
    }
}

}  // namespace
}  // namespace kodrun
