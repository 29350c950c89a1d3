// Refusals by permission bits, which root does not meet: as root the checks run in a child
// process that has dropped to the unprivileged user "nobody".
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TempDir.h"
#include "util/Error.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCannotDrop = 77;
constexpr uid_t kNobody = 65534;

// Runs the check without privileges; returns its exit code (0 = passed).
int RunUnprivileged(const std::function<int()>& check) {
    if (::geteuid() != 0)
        return check();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(kCannotDrop);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The error text of a call, or "" when it raised nothing.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

using Unprivileged = TempDirTest;

TEST_F(Unprivileged, ReadOnlyFolderAndFile) {
    fs::create_directory(At("ro"));
    WriteBytes(At("ro/Dezezivav.ini"), "[CLIENT]\r\nNetComp=stored\r\n");
    WriteBytes(At("src.cds"), "data");
    WriteBytes(At("readonly.cds"), "old");
    ::chmod(dir_.c_str(), 0777);
    ::chmod(At("ro").c_str(), 0555);
    ::chmod(At("readonly.cds").c_str(), 0444);
    ::chmod(At("src.cds").c_str(), 0444);

    const std::string ini = At("ro/Dezezivav.ini");
    const int code = RunUnprivileged([&]() -> int {
        if (IsDriveWritable(At("ro/")) || IsDriveWritable(ini))
            return 1;
        if (!IsDriveWritable(dir_))
            return 2;
        if (ErrorOf([&] { CopyFileBlocks(At("src.cds"), At("ro/x.cds")); }) != "File access denied")
            return 3;
        if (ErrorOf([&] { CopyFileBlocks(At("src.cds"), At("readonly.cds")); }) !=
            "File access denied")
            return 4;
        if (ErrorOf([&] { WriteIniString(ini, "CLIENT", "NetComp", "new"); }) !=
            "Unable to write to " + ini)
            return 5;
        if (!ErrorOf([&] { WriteIniStringChecked(ini, "CLIENT", "NetComp", "new"); }).empty())
            return 6;
        std::string out;
        ReadIniString(ini, "CLIENT", "NetComp", "", out);  // reading needs no write access
        return out == "stored" ? 0 : 7;
    });
    if (code == kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(At("readonly.cds")), "old");
    EXPECT_EQ(ReadBytes(ini), "[CLIENT]\r\nNetComp=stored\r\n");
    EXPECT_EQ(Entries(At("ro")), std::set<std::string>{"Dezezivav.ini"});
    ::chmod(At("ro").c_str(), 0755);
}

}  // namespace
