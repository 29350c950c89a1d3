// The fault-injecting Env: which operation fails, with what, and what a full disk does.
#include "os/FaultInjectionEnv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

namespace kodrun::os {
namespace {

class FaultInjectionEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kodrun-env-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Creates a file and writes `bytes` to it in one call; returns the code of the first
    // operation that failed (0: none) and what the write took.
    int writeNew(Env& env, const std::string& name, const std::string& bytes,
                 std::size_t& written) {
        std::unique_ptr<File> file;
        if (const int code = env.openFile(dir_ + name, OpenMode::CreateNew, 0644, file))
            return code;
        if (const int code = file->write(bytes.data(), bytes.size(), written))
            return code;
        return file->close();
    }

    std::string dir_;
};

TEST_F(FaultInjectionEnvTest, TheNthOperationFailsOnceWithTheCodeOfItsKind) {
    // open, write, close: each of the three in turn fails, with its kind's code or the chosen
    // one, and only that one.
    struct Case {
        std::int64_t n;
        int chosen;
        int expected;
        FileOp failed;
    };
    const Case cases[] = {
        {1, 0, EACCES, FileOp::Open},
        {2, 0, ENOSPC, FileOp::Write},
        {2, EIO, EIO, FileOp::Write},
        {3, 0, EIO, FileOp::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        FaultInjectionEnv env;
        env.failOperation(c.n, c.chosen);
        std::size_t written = 0;
        EXPECT_EQ(
            writeNew(env, "f" + std::to_string(c.n) + std::to_string(c.chosen), "abc", written),
            c.expected);
        ASSERT_EQ(env.injected().size(), 1u);
        EXPECT_EQ(env.injected()[0], c.failed);
        EXPECT_EQ(env.operations(), c.n);
        // Disarmed: the same steps go through now.
        EXPECT_EQ(
            writeNew(env, "again" + std::to_string(c.n) + std::to_string(c.chosen), "abc", written),
            0);
    }
}

TEST_F(FaultInjectionEnvTest, ARenameOfItsKindIsRefused) {
    FaultInjectionEnv env;
    std::size_t written = 0;
    ASSERT_EQ(writeNew(env, "a", "x", written), 0);
    env.failOperation(FileOp::Rename, 1);
    FileInfo info;
    EXPECT_EQ(env.stat(dir_ + "a", true, info), 0);  // not a rename
    EXPECT_EQ(env.rename(dir_ + "a", dir_ + "b"), EXDEV);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "a"));
    EXPECT_EQ(env.rename(dir_ + "a", dir_ + "b"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "b"));
}

TEST_F(FaultInjectionEnvTest, AFullDiskTakesWhatIsLeftThenRefusesEveryWrite) {
    FaultInjectionEnv env;
    env.failWritesAfterBytes(4);
    std::unique_ptr<File> file;
    ASSERT_EQ(env.openFile(dir_ + "f", OpenMode::CreateNew, 0644, file), 0);
    std::size_t written = 0;
    EXPECT_EQ(file->write("abcdef", 6, written), 0);
    EXPECT_EQ(written, 4u);  // a short write
    EXPECT_EQ(file->write("ef", 2, written), ENOSPC);
    env.clear();
    EXPECT_EQ(file->write("ef", 2, written), 0);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(std::filesystem::file_size(dir_ + "f"), 6u);
}

TEST_F(FaultInjectionEnvTest, TheLogNamesEachOperationAndItsPath) {
    FaultInjectionEnv env;
    std::size_t written = 0;
    ASSERT_EQ(writeNew(env, "f", "x", written), 0);
    ASSERT_EQ(env.rename(dir_ + "f", dir_ + "g"), 0);
    EXPECT_EQ(env.log(), (std::vector<std::string>{"open " + dir_ + "f", "write " + dir_ + "f",
                                                   "close " + dir_ + "f",
                                                   "rename " + dir_ + "f -> " + dir_ + "g"}));
}

}  // namespace
}  // namespace kodrun::os
