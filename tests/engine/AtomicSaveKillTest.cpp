// A process saving a large set file is killed at random moments: each time the file on disk
// is the old or the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/EngineFixtures.h"

namespace kodrun {
namespace {

Packet LargeFunctions(char fill) {
    std::vector<test::FunctionRow> rows;
    for (int i = 0; i < 24'000; ++i)
        rows.push_back(
            {double(i), double(i % 100), 1, "F" + std::to_string(i), std::string(1000, fill)});
    return test::FunctionsPacket(rows);
}

TEST(AtomicSaveKill, TheFileIsAlwaysTheOldOrTheNewOne) {
    test::TempDir dir;
    const std::string path = dir.file("Func.cds");
    const Packet a = LargeFunctions('a');
    const Packet b = LargeFunctions('b');
    const std::string bytesA = EncodePacket(a, PacketForm::Binary);
    const std::string bytesB = EncodePacket(b, PacketForm::Binary);
    ASSERT_GT(bytesA.size(), 20u << 20);
    WritePacketFile(path, a, PacketForm::Binary);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMs(0, 120);
    int interrupted = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (bool useB = true;; useB = !useB)
                    WritePacketFile(path, useB ? b : a, PacketForm::Binary);
            } catch (...) {
                ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << status;

        const std::string onDisk = test::ReadBytes(path);
        EXPECT_TRUE(onDisk == bytesA || onDisk == bytesB)
            << "round " << round << ": " << onDisk.size() << " bytes";
        EXPECT_NO_THROW(ReadPacketFile(path)) << "round " << round;
        // A kill in the middle of a save leaves its temporary file. The next save (the next
        // round's child) removes it, its process being gone: at most the temporary of the
        // child just killed is there.
        std::vector<std::string> left;
        for (const std::string& name : dir.names()) {
            if (name != "Func.cds")
                left.push_back(name);
        }
        EXPECT_LE(left.size(), 1u) << "round " << round << ": " << left.front() << " ...";
        if (!left.empty())
            ++interrupted;
    }
    // Most kills must have hit a save in progress, or the test proves nothing.
    EXPECT_GE(interrupted, 10);
    // The last one goes with the next save.
    WritePacketFile(path, a, PacketForm::Binary);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Func.cds"});
}

}  // namespace
}  // namespace kodrun
