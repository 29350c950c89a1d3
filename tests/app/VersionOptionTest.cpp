// The client's one option, --version, on the real program: it answers without a display and
// without touching a file, and before the single-instance guard, so it answers while another
// copy of the same program file runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/ProcessHarness.h"
#include "tests/support/TempDir.h"

namespace kodrun::process_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kVersionLine = "Dezezivav (Kodrun-client) " KODRUN_VERSION "\n";

// The test's environment without any display, with a runtime folder of the test's own (where
// the instance marker would go).
Environment HeadlessEnvironment(const fs::path& runtimeFolder) {
    Environment environment = CurrentEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        environment.erase(name);
    }
    environment["XDG_RUNTIME_DIR"] = runtimeFolder.string();
    return environment;
}

class VersionOptionTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        programFolder_ = At("program");
        runtimeFolder_ = At("runtime");
        fs::create_directories(programFolder_);
        fs::create_directories(runtimeFolder_);
        fs::permissions(runtimeFolder_, fs::perms::owner_all);
        program_ = (programFolder_ / "Dezezivav").string();
        fs::copy_file(KODRUN_CLIENT_PATH, program_);
        fs::permissions(program_, fs::perms::owner_all);
    }

    std::size_t EntriesIn(const fs::path& folder) const { return Entries(folder).size(); }

    fs::path programFolder_;
    fs::path runtimeFolder_;
    std::string program_;
};

TEST_F(VersionOptionTest, PrintsNameAndVersionWithoutDisplayOrFiles) {
    const CommandResult result =
        RunCommand({program_, "--version"}, HeadlessEnvironment(runtimeFolder_));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, kVersionLine);
    // Only the program file itself; no settings file, no marker.
    EXPECT_EQ(EntriesIn(programFolder_), 1u);
    EXPECT_EQ(EntriesIn(runtimeFolder_), 0u);
}

TEST_F(VersionOptionTest, AnswersWhileAnotherCopyHoldsTheInstanceMarker) {
    Environment running = HeadlessEnvironment(runtimeFolder_);
    running["QT_QPA_PLATFORM"] = "offscreen";
    Child first({program_}, running, programFolder_.string());
    ASSERT_TRUE(WaitUntil([&] { return EntriesIn(runtimeFolder_) > 0; }, seconds(20)))
        << "the first copy took no instance marker";

    const CommandResult result =
        RunCommand({program_, "--version"}, HeadlessEnvironment(runtimeFolder_));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, kVersionLine);
    EXPECT_TRUE(first.running());

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(seconds(20)), std::optional<int>(0));
}

}  // namespace
}  // namespace kodrun::process_test
