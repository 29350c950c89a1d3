// SelectFolder: what reaches the dialog, and what comes back to the caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "util/SelectFolder.h"

namespace fs = std::filesystem;

namespace {

class SelectFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = std::make_unique<kodrun::test::TempFolder>("selectfolder");
        root_ = temp_->path();
        fs::create_directories(root_ / "Arc" / "Sub");
    }
    void TearDown() override { temp_.reset(); }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    // A dialog that records its start folder and answers from a script.
    FolderDialog scripted(std::optional<std::string> answer) {
        return [this, answer](const std::string& start) {
            starts_.push_back(start);
            return answer;
        };
    }

    fs::path root_;
    std::unique_ptr<kodrun::test::TempFolder> temp_;
    std::vector<std::string> starts_;
};

TEST_F(SelectFolderTest, StartFolderReachesTheDialogTrimmedOrEmpty) {
    struct Case {
        std::string start;
        std::string dialogSees;
    };
    const std::vector<Case> cases = {
        {path("Arc") + "/", path("Arc") + "/"},
        {"  " + path("Arc") + "  ", path("Arc")},
        {path("Missing") + "/", ""},
        {path("Arc") + "/\t", ""},  // only blanks are trimmed: this names no folder
        {"   ", ""},
    };
    for (const Case& c : cases) {
        starts_.clear();
        std::string folder = c.start;
        EXPECT_FALSE(SelectFolder(folder, scripted(std::nullopt))) << c.start;
        ASSERT_EQ(starts_.size(), 1u);
        EXPECT_EQ(starts_[0], c.dialogSees) << c.start;
        // Cancelled: the argument holds what the dialog was started with.
        EXPECT_EQ(folder, c.dialogSees) << c.start;
    }
}

TEST_F(SelectFolderTest, AcceptedFolderComesBackNormalised) {
    struct Case {
        std::string answer;
        std::string folder;
        bool result;
    };
    const std::vector<Case> cases = {
        {path("Arc/Sub"), path("Arc/Sub") + "/", true},
        {path("Arc/Sub") + "/", path("Arc/Sub") + "/", true},
        {"  " + path("Arc") + " ", path("Arc") + "/", true},
        // Letter case is kept: on this file system it names another folder.
        {path("arc"), path("arc") + "/", false},
        {path("Arc/New"), path("Arc/New") + "/", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string folder = path("Arc");
        EXPECT_EQ(SelectFolder(folder, scripted(c.answer)), c.result) << c.answer;
        EXPECT_EQ(folder, c.folder) << c.answer;
    }
}

TEST_F(SelectFolderTest, DialogErrorReachesTheCaller) {
    std::string folder = path("Arc");
    const FolderDialog failing = [](const std::string&) -> std::optional<std::string> {
        throw std::runtime_error("Unable to create directory");
    };
    EXPECT_THROW(SelectFolder(folder, failing), std::runtime_error);
}

}  // namespace
