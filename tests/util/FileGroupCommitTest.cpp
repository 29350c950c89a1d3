// Several files replaced together: a failure while staging changes nothing, a kill at any
// instant leaves a state that the next CompletePendingCommit turns into one generation.
#include "os/FaultInjectionEnv.h"
#include "util/FileGroupCommit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "util/AtomicFile.h"
#include "util/Error.h"

namespace {

const std::vector<std::string> kTargets = {"Top.cds", "Obj.cds", "sub/Func.cds"};

// The content of one target in one generation: large enough that a kill lands in the middle
// of a commit, and telling both the target and the generation.
std::string Content(const std::string& target, int generation) {
    return target + "#" + std::to_string(generation) + "\n" +
           std::string(static_cast<std::size_t>(1 << 20), static_cast<char>('a' + generation));
}

class FileGroupCommitTest : public TempDirTest {
  protected:
    // File operations go through this while the test runs.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    void makeFolder(const std::string& name) { std::filesystem::create_directory(At(name)); }
    void writeFile(const std::string& name, const std::string& bytes) {
        WriteBytes(At(name), bytes);
    }
    std::string readFile(const std::string& name) const { return ReadBytes(At(name)); }
    void removeFile(const std::string& name) { std::filesystem::remove(At(name)); }
    std::vector<std::string> names(const std::string& sub = {}) const {
        const std::set<std::string> entries = Entries(sub.empty() ? std::string() : At(sub));
        return std::vector<std::string>(entries.begin(), entries.end());
    }

    void SetUp() override {
        TempDirTest::SetUp();
        makeFolder("sub");
        for (const std::string& t : kTargets)
            writeFile(t, Content(t, 0));
    }
    std::string folder() const { return dir_; }
    void commitGeneration(int generation) {
        kodrun::FileGroupCommit group(folder());
        for (const std::string& t : kTargets) {
            group.stage(t, [&](const kodrun::FileGroupCommit::Sink& sink) {
                sink(Content(t, generation));
            });
        }
        group.commit();
    }
    // The generation every target holds, or -1 when they differ (or one is not whole).
    int generationOnDisk() const {
        int found = -2;
        for (int g = 0; g < 2 && found == -2; ++g) {
            bool all = true;
            for (const std::string& t : kTargets)
                all = all && readFile(t) == Content(t, g);
            if (all)
                found = g;
        }
        return found == -2 ? -1 : found;
    }
    void TearDown() override {
        faults_.failWritesAfterBytes(-1);
        TempDirTest::TearDown();
    }
};

TEST_F(FileGroupCommitTest, CommitReplacesEveryTargetAndLeavesNothingBehind) {
    commitGeneration(1);
    EXPECT_EQ(generationOnDisk(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Obj.cds", "Top.cds", "sub"}));
    EXPECT_EQ(names("sub"), (std::vector<std::string>{"Func.cds"}));
}

TEST_F(FileGroupCommitTest, AFailureWhileStagingChangesNoTarget) {
    const long long total = 3 * static_cast<long long>(Content("Top.cds", 1).size());
    for (long long budget = 0; budget < total; budget += total / 10) {
        SCOPED_TRACE(budget);
        faults_.failWritesAfterBytes(budget);
        EXPECT_THROW(commitGeneration(1), kodrun::InOutError);
        faults_.failWritesAfterBytes(-1);
        EXPECT_EQ(generationOnDisk(), 0);
        EXPECT_EQ(names(), (std::vector<std::string>{"Obj.cds", "Top.cds", "sub"}));
        EXPECT_EQ(names("sub"), (std::vector<std::string>{"Func.cds"}));
    }
}

TEST_F(FileGroupCommitTest, ATargetThatIsAFolderCannotBeCreated) {
    makeFolder("Top.cds.dir");
    kodrun::FileGroupCommit group(folder());
    try {
        group.stage("Top.cds.dir", [](const kodrun::FileGroupCommit::Sink&) {});
        FAIL() << "staged over a folder";
    } catch (const kodrun::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + folder() + "Top.cds.dir");
    }
}

TEST_F(FileGroupCommitTest, AKillAtAnyInstantLeavesOneGenerationAfterCompletion) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    int mixed = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (int g = 1;; g = 1 - g)
                    commitGeneration(g);
            } catch (...) {
                ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the committing process ended by itself";

        if (generationOnDisk() < 0)
            ++mixed;  // killed between two renames: the journal must put it right
        kodrun::CompletePendingCommit(folder(), kTargets);
        EXPECT_GE(generationOnDisk(), 0) << "round " << round;
        // Only the targets are left (a temporary of the atomic writer aside, whose own writer
        // cleans up after a dead process).
        for (const std::string& name : names()) {
            EXPECT_TRUE(name == "Obj.cds" || name == "Top.cds" || name == "sub" ||
                        name.find(".~tmp") != std::string::npos)
                << name;
            if (name.find(".~tmp") != std::string::npos)
                removeFile(name);
        }
        for (const std::string& name : names("sub")) {
            if (name.find(".~tmp") != std::string::npos)
                removeFile("sub/" + name);
            else
                EXPECT_EQ(name, "Func.cds");
        }
    }
    std::printf("kills between two renames of a commit: %d of 40\n", mixed);
}

TEST_F(FileGroupCommitTest, AFailureOfAnyFileOperationLeavesOneGenerationAfterCompletion) {
    // A clean commit tells where the commit is decided: the journal's rename into place.
    faults_.resetCount();
    commitGeneration(1);
    const std::vector<std::string> log = faults_.log();
    std::int64_t decided = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("rename ", 0) == 0 && log[i].size() > std::strlen(kodrun::kJournalName) &&
            log[i].compare(log[i].size() - std::strlen(kodrun::kJournalName), std::string::npos,
                           kodrun::kJournalName) == 0)
            decided = static_cast<std::int64_t>(i) + 1;
    }
    ASSERT_GT(decided, 0);

    // Then every operation in turn fails (a full disk for a write, a refused rename, ...);
    // what the next start finds after completing the commit is the old generation when the
    // commit failed before its decision, the new one otherwise.
    for (std::int64_t n = 1; n <= static_cast<std::int64_t>(log.size()); ++n) {
        SCOPED_TRACE(log[static_cast<std::size_t>(n - 1)]);
        for (const std::string& t : kTargets)
            writeFile(t, Content(t, 0));
        faults_.resetCount();
        faults_.failOperation(n);
        bool raised = false;
        try {
            commitGeneration(1);
        } catch (const kodrun::Error&) {
            raised = true;
        }
        faults_.clear();
        ASSERT_EQ(faults_.injected().size(), static_cast<std::size_t>(n));
        if (!raised) {
            EXPECT_EQ(generationOnDisk(), 1);
        }
        kodrun::CompletePendingCommit(folder(), kTargets);
        // (A failure the commit passes over, such as a folder sync, leaves it going on.)
        EXPECT_EQ(generationOnDisk(), raised && n <= decided ? 0 : 1);
        // Nothing of the commit is left, unless the failed operation was the removal of a
        // temporary, which the next writer removes once this process is gone.
        if (faults_.injected().back() != kodrun::os::FileOp::Remove) {
            EXPECT_EQ(names(), (std::vector<std::string>{"Obj.cds", "Top.cds", "sub"}));
            EXPECT_EQ(names("sub"), (std::vector<std::string>{"Func.cds"}));
        }
        for (const std::string& name : names()) {
            if (name.find(".~") != std::string::npos || name == kodrun::kJournalName)
                removeFile(name);
        }
    }
}

TEST_F(FileGroupCommitTest, ALinkedTargetIsReplacedWhereItsLinkLeadsAndKeepsItsMode) {
    // Obj.cds is a link to a file outside the group's folder, of mode 600; a kill after the
    // decision is completed there too.
    const std::string outside =
        dir_ + "../" + std::filesystem::path(dir_).parent_path().filename().string() + "-outside";
    writeFile("../" + std::filesystem::path(outside).filename().string(), Content("Obj.cds", 0));
    std::filesystem::permissions(outside, std::filesystem::perms(0600));
    removeFile("Obj.cds");
    std::filesystem::create_symlink(outside, At("Obj.cds"));

    commitGeneration(1);
    EXPECT_TRUE(std::filesystem::is_symlink(At("Obj.cds")));
    EXPECT_EQ(generationOnDisk(), 1);
    EXPECT_EQ(std::filesystem::status(outside).permissions(), std::filesystem::perms(0600));

    // A failure of the last rename of the carry-out leaves the journal; completion finishes
    // the linked target as well.
    faults_.failOperation(kodrun::os::FileOp::Rename, 5);  // 3 staged + journal, then one
    EXPECT_THROW(commitGeneration(0), kodrun::InOutError);
    faults_.clear();
    kodrun::CompletePendingCommit(folder(), kTargets);
    EXPECT_EQ(generationOnDisk(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(At("Obj.cds")));
    std::filesystem::remove(outside);
}

TEST_F(FileGroupCommitTest, WithoutAJournalStagedFilesAreRemoved) {
    writeFile("Top.cds" + std::string(kodrun::kStagedSuffix), "half");
    writeFile("sub/Func.cds" + std::string(kodrun::kStagedSuffix), "half");
    kodrun::CompletePendingCommit(folder(), kTargets);
    EXPECT_EQ(generationOnDisk(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Obj.cds", "Top.cds", "sub"}));
    EXPECT_EQ(names("sub"), (std::vector<std::string>{"Func.cds"}));
}

TEST_F(FileGroupCommitTest, AJournalIsCarriedOutForTheFilesStillStaged) {
    // Killed after the first rename: Top.cds is new, the other two are still staged.
    writeFile("Top.cds", Content("Top.cds", 1));
    writeFile("Obj.cds" + std::string(kodrun::kStagedSuffix), Content("Obj.cds", 1));
    writeFile("sub/Func.cds" + std::string(kodrun::kStagedSuffix), Content("sub/Func.cds", 1));
    writeFile(kodrun::kJournalName, "kodrun file group 1\nTop.cds\nObj.cds\nsub/Func.cds\n");
    EXPECT_EQ(generationOnDisk(), -1);
    kodrun::CompletePendingCommit(folder(), kTargets);
    EXPECT_EQ(generationOnDisk(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Obj.cds", "Top.cds", "sub"}));
}

}  // namespace
