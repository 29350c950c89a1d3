// Packet files: reading (copied, or mapped for one-shot readers), the no-file cases, and writes
// that replace a file whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

#include "os/FaultInjectionEnv.h"
#include "tests/support/EngineFixtures.h"
#include "util/AtomicFile.h"

namespace kodrun {
namespace {

using test::Dump;
using test::TempDir;

// The two file readers; every read below is checked with both.
struct Reader {
    const char* name;
    Packet (*read)(const std::string&);
};
// The mapped read in two steps, its checksum verified after the decode, as cds search and
// cds verify do it (there on another thread).
Packet ReadThenVerify(const std::string& path) {
    MappedPacketFile file(path);
    Packet packet = file.decode();
    file.verifyChecksum();
    return packet;
}
const Reader kReaders[] = {{"copying", ReadPacketFile},
                           {"mapped", ReadPacketFileMapped},
                           {"mapped, checked after", ReadThenVerify}};

// What a read gives: the packet's dump, or the error's kind and text.
std::string Outcome(const Reader& reader, const std::string& path) {
    try {
        const Packet p = reader.read(path);
        return p.empty() ? "no packet" : Dump(p);
    } catch (const PacketError& e) {
        return std::string("PacketError: ") + e.what();
    } catch (const Error& e) {
        return std::string("Error: ") + e.what();
    }
}

class PacketFileTest : public ::testing::Test {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    void TearDown() override { faults_.failWritesAfterBytes(-1); }
    TempDir dir;
};

TEST_F(PacketFileTest, WritesAndReadsBothForms) {
    const Packet p = test::FunctionsPacket({{1, 2, 3, "B", "text"}, {4, 5, 6, "A", "more"}});
    for (const char* name : {"Func.cds", "Func.XML"}) {
        WritePacketFile(dir.file(name), p, PacketFormForFileName(name));
        const std::string bytes = test::ReadBytes(dir.file(name));
        EXPECT_EQ(bytes.front() == '<', std::string(name) == "Func.XML") << name;
        for (const Reader& r : kReaders)
            EXPECT_EQ(Outcome(r, dir.file(name)), Dump(p)) << name << ", " << r.name;
    }
    // No temporary file stays behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Func.XML", "Func.cds"}));
}

TEST_F(PacketFileTest, EmptyFileIsNoPacket) {
    test::WriteBytes(dir.file("Top.cds"), "");
    for (const Reader& r : kReaders)
        EXPECT_EQ(Outcome(r, dir.file("Top.cds")), "no packet") << r.name;
    Packet out = test::TopicsPacket({{1, 1, "x"}});
    EXPECT_TRUE(TryReadPacketFile(dir.file("Top.cds"), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PacketFileTest, FilesThatCannotBeOpened) {
    test::WriteBytes(dir.file("plain"), "x");
    const std::string paths[] = {dir.file("missing.cds"), dir.path(),
                                 dir.file("plain") + "/Top.cds"};
    for (const std::string& path : paths) {
        for (const Reader& r : kReaders)
            EXPECT_EQ(Outcome(r, path), "Error: Cannot open file " + path) << r.name;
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
    // In packet order the bytes go to the file as they are made; in another order they are
    // gathered on this thread and written on another (the disk's error comes back from there).
    const std::vector<std::uint32_t> reversed{1, 0};
    const std::vector<std::uint32_t>* const orders[] = {nullptr, &reversed};
    for (const std::vector<std::uint32_t>* order : orders) {
        SCOPED_TRACE(order ? "another order" : "packet order");
        WritePacketFile(path, oldPacket, PacketForm::Binary);
        const std::string before = test::ReadBytes(path);
        faults_.failWritesAfterBytes(100);
        try {
            WritePacketFile(path, newPacket, PacketForm::Binary, order);
            ADD_FAILURE() << "the write went through";
        } catch (const InOutError& e) {
            EXPECT_STREQ(e.what(), "Disk full");
        }
        faults_.failWritesAfterBytes(-1);
        EXPECT_EQ(test::ReadBytes(path), before);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"Top.cds"});
        // The same write goes through once the disk has room, in the order asked for.
        WritePacketFile(path, newPacket, PacketForm::Binary, order);
        EXPECT_EQ(test::ReadBytes(path), EncodePacket(newPacket, PacketForm::Binary, order));
    }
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
    // The copying reader hashes as it reads, the mapped one at once (and reads the XML form as
    // a copy), the last after decoding; all must agree with the packet check, and with each other,
    // on every damage.
    const Packet p = test::TopicsPacket({{1, 10, "one"}, {2, 20, ""}, {3, 30, "three"}});
    const std::string good = EncodePacket(p, PacketForm::Binary);
    const std::string expected = Dump(p);
    const std::string path = dir.file("Top.cds");
    auto check = [&](const std::string& bytes, const std::string& what) {
        test::WriteBytes(path, bytes);
        const std::string copied = Outcome(kReaders[0], path);
        EXPECT_TRUE(copied == (bytes.empty() ? "no packet" : expected) ||
                    copied.rfind("PacketError: ", 0) == 0)
            << what << ": " << copied;
        EXPECT_EQ(Outcome(kReaders[1], path), copied) << what;
        EXPECT_EQ(Outcome(kReaders[2], path), copied) << what;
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
    for (const Reader& r : kReaders)
        EXPECT_EQ(Outcome(r, path), Dump(p)) << r.name;
    std::string bytes = test::ReadBytes(path);
    bytes[bytes.size() / 3] ^= 4;
    test::WriteBytes(path, bytes);
    for (const Reader& r : kReaders)
        EXPECT_EQ(Outcome(r, path), "PacketError: Packet checksum mismatch") << r.name;
}

TEST_F(PacketFileTest, MappedPacketOutlivesAReplaceOfItsFile) {
    // Our writers replace a file by rename: a packet mapped from the old file keeps its bytes.
    const std::string path = dir.file("Func.cds");
    const Packet before =
        test::FunctionsPacket({{1, 1, 1, "b", std::string(5000, 'o')}, {2, 1, 1, "a", "old"}});
    WritePacketFile(path, before, PacketForm::Binary);
    const Packet mapped = ReadPacketFileMapped(path);
    const Packet after = test::FunctionsPacket({{3, 3, 3, "c", "new"}});
    WritePacketFile(path, after, PacketForm::Binary);
    EXPECT_EQ(Dump(mapped), Dump(before));
    EXPECT_EQ(Dump(ReadPacketFileMapped(path)), Dump(after));
    // Written out again (here over the file it was mapped from, sorted), it is complete.
    const std::vector<std::uint32_t> order{1, 0};
    WritePacketFile(path, mapped, PacketForm::Binary, &order);
    EXPECT_EQ(Dump(ReadPacketFile(path)),
              Dump(test::FunctionsPacket(
                  {{2, 1, 1, "a", "old"}, {1, 1, 1, "b", std::string(5000, 'o')}})));
}

// A packet file of several pages, its mapped packet, and the file cut to nothing: every read
// of the packet's bytes after that raises SIGBUS.
void ReadAfterTheFileIsCut(const std::string& path) {
    WritePacketFile(path, test::FunctionsPacket({{1, 1, 1, "x", std::string(20000, 'x')}}),
                    PacketForm::Binary);
    const Packet mapped = ReadPacketFileMapped(path);
    if (::truncate(path.c_str(), 0) != 0)
        std::_Exit(3);
    std::fprintf(stderr, "read back: %zu\n", Dump(mapped).size());
}

using PacketFileDeathTest = PacketFileTest;

TEST_F(PacketFileDeathTest, FileCutWhileMappedIsReportedByTheHandler) {
    const std::string path = dir.file("Func.cds");
    EXPECT_EXIT(
        {
            InstallMappedReadFaultHandler("first message\n");
            InstallMappedReadFaultHandler(path + " changed while being read\n");
            ReadAfterTheFileIsCut(path);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), path + " changed while being read");
}

TEST_F(PacketFileDeathTest, OtherBusErrorsKeepTheirDefaultAction) {
    const std::string path = dir.file("other");
    test::WriteBytes(path, std::string(3 * 4096, 'z'));
    EXPECT_EXIT(
        {
            InstallMappedReadFaultHandler("must not be written\n");
            // A mapping of the process's own, not a packet file's.
            const int fd = ::open(path.c_str(), O_RDONLY);
            auto* p = static_cast<const volatile char*>(
                ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0));
            if (fd < 0 || p == MAP_FAILED || ::truncate(path.c_str(), 0) != 0)
                std::_Exit(3);
            std::fprintf(stderr, "%d\n", p[2 * 4096]);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            InstallMappedReadFaultHandler("must not be written\n");
            std::raise(SIGBUS);  // sent, not a fault
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace kodrun
