/*
 * Checks CopyFileBlocks by copying real files in a temporary folder and comparing both the bytes
 * and the complete folder listing afterwards. The outcomes fall into three groups: true for a copy
 * made, false when the source cannot be read or both names lead to one file, and an InOutError
 * when the destination cannot be written. File operations pass through a fault-injecting
 * environment, which lets a test set a limit on the bytes written. After a failure the old
 * destination must be whole and no temporary may remain.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include "os/FaultInjectionEnv.h"
#include "tests/support/TempDir.h"
#include "util/AtomicFile.h"
#include "util/Error.h"
#include "util/FileUtils.h"

namespace {

namespace fs = std::filesystem;

class CopyFileBlocksTest : public TempDirTest {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    // Declared after faults_, so it is destroyed first and the environment is no longer installed
    // when faults_ goes away.
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    // Lifts the write limit even when a test ended early with one set, before the base class does
    // its own work.
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        TempDirTest::TearDown();
    }
    // Bytes that differ from block to block, so a lost or repeated block shows.
    static std::string Pattern(std::size_t size) {
        std::string s(size, '\0');
        // i * 7 alone repeats every 256 bytes, which would make all blocks of 16384 alike. Adding
        // the block number shifts them: the first byte is 0 in block 0 and 1 in block 1.
        for (std::size_t i = 0; i < size; ++i)
            s[i] = static_cast<char>((i * 7 + i / 16384) & 0xFF);
        return s;
    }
};

TEST_F(CopyFileBlocksTest, CopiesEverySize) {
    // The sizes lie around the 16384-byte block: nothing, one byte, one short of a block, exactly
    // one, one over, and three blocks with a rest of 7. Size 0 must still create an empty
    // destination.
    for (const std::size_t size : {0, 1, 16383, 16384, 16385, 3 * 16384 + 7}) {
        const std::string bytes = Pattern(size);
        WriteBytes(At("Top.cds"), bytes);
        EXPECT_TRUE(CopyFileBlocks(At("Top.cds"), At("Top_.cds"))) << size;
        EXPECT_EQ(ReadBytes(At("Top_.cds")), bytes) << size;
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"Top.cds", "Top_.cds"}));
}

TEST_F(CopyFileBlocksTest, ReplacesALongerDestinationWhole) {
    WriteBytes(At("Top.cds"), "new");
    WriteBytes(At("Top_.cds"), Pattern(40000));
    // Both names carry spaces at their ends, which must be dropped before use. The old 40000 bytes
    // must leave no tail behind the 3 new ones.
    EXPECT_TRUE(CopyFileBlocks("  " + At("Top.cds") + " ", " " + At("Top_.cds")));
    EXPECT_EQ(ReadBytes(At("Top_.cds")), "new");
}

TEST_F(CopyFileBlocksTest, NamesOfOneFileCopyNothing) {
    WriteBytes(At("Top.cds"), "data");
    fs::create_directory(At("sub"));
    fs::create_hard_link(At("Top.cds"), At("hard.cds"));
    fs::create_symlink(At("Top.cds"), At("soft.cds"));
    // One file under several spellings: spaces around the name, a detour through sub/.., a hard
    // link and a symlink. Comparing the names as text would not recognise them all.
    const std::string same[] = {
        At("Top.cds"),        "  " + At("Top.cds") + "  ",
        At("sub/../Top.cds"), dir_ + "/Top.cds",
        At("hard.cds"),       At("soft.cds"),
    };
    // Both directions are tried, since either argument may be the unusual spelling. A copy onto
    // itself could empty the file before reading it.
    for (const auto& destination : same) {
        EXPECT_FALSE(CopyFileBlocks(At("Top.cds"), destination)) << destination;
        EXPECT_FALSE(CopyFileBlocks(destination, At("Top.cds"))) << destination;
    }
    EXPECT_EQ(ReadBytes(At("Top.cds")), "data");
    EXPECT_EQ(Entries(), (std::set<std::string>{"Top.cds", "sub", "hard.cds", "soft.cds"}));
}

TEST_F(CopyFileBlocksTest, NamesDifferingInCaseAreTwoFilesOnLinux) {
    WriteBytes(At("top.cds"), "data");
    EXPECT_TRUE(CopyFileBlocks(At("top.cds"), At("TOP.CDS")));
    EXPECT_EQ(ReadBytes(At("TOP.CDS")), "data");
}

TEST_F(CopyFileBlocksTest, UnreadableSourceCopiesNothing) {
    WriteBytes(At("plain"), "");
    fs::create_directory(At("folder"));
    // A missing file, a path through a plain file, a folder and an empty name all give false
    // without an exception, and the destination is not even created.
    for (const std::string& source :
         {At("missing.cds"), At("plain/x.cds"), At("folder"), std::string()}) {
        EXPECT_FALSE(CopyFileBlocks(source, At("out.cds"))) << source;
        EXPECT_FALSE(fs::exists(At("out.cds"))) << source;
    }
}

TEST_F(CopyFileBlocksTest, DestinationThatCannotBeCreatedRaises) {
    WriteBytes(At("Top.cds"), "data");
    WriteBytes(At("plain"), "");
    fs::create_directory(At("folder"));
    const struct {
        std::string destination;
        std::string message;
    } cases[] = {
        {At("plain/Top_.cds"), "Path not found"},  // folder part is a file
        {At("missing/Top_.cds"), "Path not found"},
        {At("folder"), "File access denied"},         // a folder is never replaced
        {At(std::string(300, 'n')), "I/O error 36"},  // name too long
    };
    // A destination failure raises, unlike an unreadable source, and the message has to tell the
    // cases apart. The name of 300 bytes is over the Linux limit of 255.
    for (const auto& c : cases) {
        try {
            CopyFileBlocks(At("Top.cds"), c.destination);
            ADD_FAILURE() << "no error for " << c.destination;
        } catch (const kodrun::InOutError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.destination;
        }
    }
    EXPECT_TRUE(fs::is_directory(At("folder")));
    EXPECT_EQ(Entries(), (std::set<std::string>{"Top.cds", "plain", "folder"}));
}

TEST_F(CopyFileBlocksTest, CopiesToTheLongestName) {
    // The temporary file of the atomic write must not need a longer name than the target.
    WriteBytes(At("Top.cds"), "data");
    // NAME_MAX leaves no room for a suffix, so the temporary has to shorten the target's name.
    const std::string longest(NAME_MAX, 'n');
    EXPECT_TRUE(CopyFileBlocks(At("Top.cds"), At(longest)));
    EXPECT_EQ(ReadBytes(At(longest)), "data");
    EXPECT_EQ(Entries(), (std::set<std::string>{"Top.cds", longest}));
}

TEST_F(CopyFileBlocksTest, DiskFullKeepsTheOldDestination) {
    WriteBytes(At("Top.cds"), Pattern(50000));
    WriteBytes(At("Top_.cds"), "previous backup");
    // Each limit is below the 50000 bytes of the source, so no round can succeed. They stop the
    // write at once, inside the first block, after exactly one block and inside the third.
    for (const long long budget : {0LL, 100LL, 16384LL, 40000LL}) {
        faults_.failWritesAfterBytes(budget);
        try {
            CopyFileBlocks(At("Top.cds"), At("Top_.cds"));
            ADD_FAILURE() << "no error after " << budget << " bytes";
        } catch (const kodrun::InOutError& e) {
            EXPECT_EQ(std::string(e.what()), "Disk full");
        }
        // The limit is lifted before the checks, and again before the next round sets its own.
        faults_.failWritesAfterBytes(-1);
        EXPECT_EQ(ReadBytes(At("Top_.cds")), "previous backup") << budget;
        EXPECT_EQ(Entries(), (std::set<std::string>{"Top.cds", "Top_.cds"})) << budget;
    }
}

}  // namespace
