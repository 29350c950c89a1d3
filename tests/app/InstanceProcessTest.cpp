// The real program under an X server of the test's own: the single-instance guard between
// processes, and the system's request to end. The program file is copied under a unique file
// name, so tests running side by side never meet each other's instance marker; the name has a
// dot, so the default title (cut at the first stop) is still "Dezezivav".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/support/MarkerCleanup.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/TempFolder.h"

namespace kodrun::process_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kMainCaption = "Библиотека функций для 1C (клиент)";
const std::string kDefaultTitle = "Dezezivav";
const std::string kApplicationTitle = "Kodrun-client";

std::string UniqueSuffix() {
    std::random_device seed;
    return std::to_string(getpid()) + "x" + std::to_string(seed() % 100000);
}

class InstanceProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xserver_.started()) << "Xvfb did not start";
        temp_ = std::make_unique<kodrun::test::TempFolder>("process");
        folder_ = temp_->path();
    }
    void TearDown() override { temp_.reset(); }

    // A copy of the program file in the test folder under a unique name.
    std::string copyProgram(const std::string& tag) {
        const fs::path target = folder_ / ("Dezezivav." + tag + UniqueSuffix());
        markers_.add(target.filename().string());
        fs::copy_file(KODRUN_CLIENT_PATH, target);
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        return target.string();
    }

    std::unique_ptr<Child> start(const std::string& program) {
        return std::make_unique<Child>(std::vector<std::string>{program},
                                       xserver_.clientEnvironment(), folder_.string());
    }

    // The main window of a running copy (the copy may also show the connection's error, as
    // there is neither a catalogue nor a server in the test folder).
    std::optional<XServer::Window> mainWindowOf(Child& child, seconds timeout = seconds(20)) {
        return xserver_.waitForWindow(
            child.pid(), [](const XServer::Window& w) { return w.name == kMainCaption; }, timeout);
    }

    // Without catalogue or server the first tick shows the connection's error: a box that
    // nobody answers stays open.
    std::optional<XServer::Window> errorBoxOf(Child& child) {
        return xserver_.waitForWindow(
            child.pid(), [](const XServer::Window& w) { return w.name == kApplicationTitle; },
            seconds(30));
    }

    // The text of a message box: a triple click on its text line selects the line, and the
    // X primary selection gives it back. The clicks go down the upper half of the box, above
    // its button, until one lands on the text; a pause longer than the double-click time
    // keeps two tries from running into one series of clicks.
    std::string messageBoxText(const XServer::Window& box) {
        const auto geometry = xserver_.geometryOf(box.id);
        if (!geometry) {
            return {};
        }
        for (int y = 6; y < geometry->height / 2; y += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            xserver_.tripleClick(geometry->x + geometry->width / 2, geometry->y + y);
            const std::string selected =
                RunCommand({KODRUN_CLIPBOARD_PROBE}, xserver_.clientEnvironment()).output;
            if (!selected.empty()) {
                return selected;
            }
        }
        return {};
    }

    std::string settingsPath() const { return (folder_ / "Dezezivav.ini").string(); }

    void endWithSigterm(Child& child) {
        child.signal(SIGTERM);
        EXPECT_EQ(child.waitForExit(seconds(20)), std::optional<int>(0));
    }

    XServer xserver_;
    fs::path folder_;
    std::unique_ptr<kodrun::test::TempFolder> temp_;
    MarkerCleanup markers_;  // goes with the fixture, after the test body's copies have ended
};

TEST_F(InstanceProcessTest, ASecondCopyWarnsAndEndsWhileTheFirstRunsOn) {
    const std::string program = copyProgram("same");
    const std::string fileName = fs::path(program).filename().string();
    auto first = start(program);
    ASSERT_TRUE(mainWindowOf(*first)) << "the first copy shows no main window";
    // Its first tick brings up the connection's error; wait for it, so that it cannot take
    // the keyboard from the second copy's box later.
    ASSERT_TRUE(errorBoxOf(*first));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(settingsPath()); }, seconds(10)));
    const std::string settingsBefore = ReadFileBytes(settingsPath());
    const auto settingsTimeBefore = fs::last_write_time(settingsPath());
    const std::size_t entriesBefore =
        std::distance(fs::directory_iterator(folder_), fs::directory_iterator());

    auto second = start(program);
    const auto box = xserver_.waitForWindow(
        second->pid(), [](const XServer::Window&) { return true; }, seconds(20));
    ASSERT_TRUE(box) << "the second copy shows no warning";
    EXPECT_EQ(box->name, kDefaultTitle);
    // The box is the second copy's only window.
    const auto windows = xserver_.visibleWindowsOf(second->pid());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().name, kDefaultTitle);

    // Centred on the screen (1024 x 768): Qt alone would place it by its size before layout.
    const auto geometry = xserver_.geometryOf(box->id);
    ASSERT_TRUE(geometry);
    EXPECT_NEAR(geometry->x + geometry->width / 2, 512, 2);
    EXPECT_NEAR(geometry->y + geometry->height / 2, 384, 2);

    EXPECT_EQ(messageBoxText(*box), "Одна копия приложения : \"" + fileName + "\" - уже работает");

    // The process ends when the user dismisses the box, with status 0.
    EXPECT_TRUE(second->running());
    ASSERT_TRUE(xserver_.focus(box->id));
    ASSERT_TRUE(xserver_.key("Return"));
    EXPECT_EQ(second->waitForExit(seconds(10)), std::optional<int>(0));

    // The second copy touched no file; the first one runs on.
    EXPECT_EQ(ReadFileBytes(settingsPath()), settingsBefore);
    EXPECT_EQ(fs::last_write_time(settingsPath()), settingsTimeBefore);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(entriesBefore));
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(mainWindowOf(*first, seconds(2)));
    endWithSigterm(*first);
}

TEST_F(InstanceProcessTest, ASecondCopyInAnotherFolderLeavesThatFolderAlone) {
    // The same program file name in another folder is the same program: it warns and ends
    // without creating its settings file or its archive folder there.
    const std::string program = copyProgram("elsewhere");
    const fs::path otherFolder = folder_ / "other";
    fs::create_directories(otherFolder);
    const fs::path otherProgram = otherFolder / fs::path(program).filename();
    fs::copy_file(program, otherProgram);
    fs::permissions(otherProgram, fs::perms::owner_all);

    auto first = start(program);
    ASSERT_TRUE(mainWindowOf(*first));
    // As above: the first copy's connection error must be up before the second copy's box
    // takes the keyboard, or it could take the Return meant for that box.
    ASSERT_TRUE(errorBoxOf(*first));
    auto second = std::make_unique<Child>(std::vector<std::string>{otherProgram.string()},
                                          xserver_.clientEnvironment(), otherFolder.string());
    const auto box = xserver_.waitForWindow(
        second->pid(), [](const XServer::Window& w) { return w.name == kDefaultTitle; },
        seconds(20));
    ASSERT_TRUE(box);
    ASSERT_TRUE(xserver_.focus(box->id));
    ASSERT_TRUE(xserver_.key("Return"));
    EXPECT_EQ(second->waitForExit(seconds(10)), std::optional<int>(0));

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(otherFolder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{otherProgram.filename().string()});
    endWithSigterm(*first);
}

TEST_F(InstanceProcessTest, ASecondCopyAskedToEndWhileItWarnsEndsWithZero) {
    const std::string program = copyProgram("asked");
    auto first = start(program);
    ASSERT_TRUE(mainWindowOf(*first));
    auto second = start(program);
    ASSERT_TRUE(xserver_.waitForWindow(
        second->pid(), [](const XServer::Window& w) { return w.name == kDefaultTitle; },
        seconds(20)));
    second->signal(SIGTERM);
    EXPECT_EQ(second->waitForExit(seconds(10)), std::optional<int>(0));
    EXPECT_TRUE(first->running());
    endWithSigterm(*first);
}

TEST_F(InstanceProcessTest, ANewCopyStartsAfterTheFirstWasKilled) {
    const std::string program = copyProgram("killed");
    auto first = start(program);
    ASSERT_TRUE(mainWindowOf(*first));
    first->signal(SIGKILL);
    ASSERT_EQ(first->waitForExit(seconds(10)), std::optional<int>(128 + SIGKILL));

    auto next = start(program);
    const auto window = mainWindowOf(*next);
    ASSERT_TRUE(window) << "the marker of the killed copy still blocks";
    for (const auto& w : xserver_.visibleWindowsOf(next->pid())) {
        EXPECT_NE(w.name, kDefaultTitle) << "a warning box came up";
    }
    endWithSigterm(*next);
}

TEST_F(InstanceProcessTest, ACopyUnderAnotherFileNameRunsBesideTheFirst) {
    auto first = start(copyProgram("one"));
    ASSERT_TRUE(mainWindowOf(*first));
    auto other = start(copyProgram("two"));
    ASSERT_TRUE(mainWindowOf(*other)) << "the copy under another name did not start";
    EXPECT_TRUE(first->running());
    endWithSigterm(*other);
    endWithSigterm(*first);
}

TEST_F(InstanceProcessTest, SigtermClosesLikeTheUserAlsoWithABoxOpen) {
    auto copy = start(copyProgram("term"));
    ASSERT_TRUE(mainWindowOf(*copy));
    ASSERT_TRUE(errorBoxOf(*copy)) << "no error box came up";
    ASSERT_TRUE(fs::exists(settingsPath()));
    const std::string before = ReadFileBytes(settingsPath());
    EXPECT_NE(before.find("LastQuit=\r\n"), std::string::npos) << before;

    endWithSigterm(*copy);

    // The close path ran: the server name and the time of the close are written.
    const std::string after = ReadFileBytes(settingsPath());
    EXPECT_NE(after.find("[CLIENT]\r\nNetComp="), std::string::npos) << after;
    EXPECT_EQ(after.find("LastQuit=\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("LastQuit="), std::string::npos) << after;
}

#ifdef KODRUN_CDS_PATH
TEST_F(InstanceProcessTest, SigtermWithACatalogueSavesTheWorkingCopiesAndTheSettings) {
    const CommandResult generated = RunCommand(
        {KODRUN_CDS_PATH, "generate", "--functions", "200", "--seed", "3", folder_.string()},
        xserver_.clientEnvironment());
    ASSERT_EQ(generated.exitCode, 0);
    const fs::path workingCopies[] = {folder_ / "Top.cds", folder_ / "Obj.cds",
                                      folder_ / "Func.cds"};
    for (const fs::path& file : workingCopies)
        ASSERT_TRUE(fs::exists(file));

    auto copy = start(copyProgram("catalogue"));
    ASSERT_TRUE(mainWindowOf(*copy));
    // The first tick (100 ms after the window shows) opens the catalogue without a word;
    // there is no window manager to report the maximised window, so give the tick time and
    // make sure no error came up. That the sets were open shows below: the close saved them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const auto& w : xserver_.visibleWindowsOf(copy->pid())) {
        EXPECT_EQ(w.name, kMainCaption);
    }
    // An old time on every working copy while the sets are open: the files are no longer the
    // ones the sets read, so the close must write each of them anew.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::path& file : workingCopies)
        fs::last_write_time(file, old);

    endWithSigterm(*copy);

    const std::string settings = ReadFileBytes(settingsPath());
    EXPECT_NE(settings.find("[CLIENT]\r\nNetComp="), std::string::npos) << settings;
    EXPECT_EQ(settings.find("LastQuit=\r\n"), std::string::npos) << settings;
    for (const fs::path& file : workingCopies) {
        EXPECT_GT(fs::last_write_time(file), old) << file;
        const CommandResult verified =
            RunCommand({KODRUN_CDS_PATH, "verify", file.string()}, xserver_.clientEnvironment());
        EXPECT_EQ(verified.exitCode, 0) << file << verified.output;
    }
}
#endif

}  // namespace
}  // namespace kodrun::process_test
