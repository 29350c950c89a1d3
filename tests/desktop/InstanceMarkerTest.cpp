// The instance marker: one holder per program file name, released by the kernel when the
// holder ends, however it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "desktop/InstanceMarker.h"
#include "tests/support/MarkerCleanup.h"

namespace kodrun {
namespace {

// The process id keeps test runs going on at the same time from refusing each other's markers.
std::string UniqueName(const std::string& tag) {
    return "Dezezivav-marker-" + tag + "-" + std::to_string(getpid());
}

// A trailing slash on the runtime folder must not be doubled. /tmp is shared by all users, so the
// user id goes into the name there, and users 0 and 1000 get different markers.
TEST(InstanceMarkerPath, LivesInTheRuntimeFolderElseInTmpWithTheUserId) {
    struct Case {
        const char* runtimeDir;
        const char* expected;
    };
    const Case cases[] = {
        {"/run/user/1000", "/run/user/1000/kodrun-instance-Dezezivav"},
        {"/run/user/1000/", "/run/user/1000/kodrun-instance-Dezezivav"},
        {"", "/tmp/kodrun-instance-1000-Dezezivav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceMarkerPath("Dezezivav", c.runtimeDir, 1000), c.expected);
    }
    EXPECT_NE(InstanceMarkerPath("Dezezivav", "", 0), InstanceMarkerPath("Dezezivav", "", 1000));
}

TEST(CreateInstanceMarker, ASecondHolderIsRefused) {
    MarkerCleanup cleanup;
    const std::string name = cleanup.add(UniqueName("second"));
    cleanup.add(name + ".exe");
    EXPECT_EQ(CreateInstanceMarker(name), InstanceMarkerResult::Created);
    // The second request comes from the same process, so the refusal must not depend on another
    // process asking.
    EXPECT_EQ(CreateInstanceMarker(name), InstanceMarkerResult::AlreadyExists);
    // The name is used whole: with ".exe" added it is a different marker.
    EXPECT_EQ(CreateInstanceMarker(name + ".exe"), InstanceMarkerResult::Created);
}

TEST(CreateInstanceMarker, ANameThatCannotBeAFileFails) {
    EXPECT_EQ(CreateInstanceMarker(""), InstanceMarkerResult::Failed);
    // Linux file systems commonly limit a file name to 255 bytes, so 300 characters cannot be
    // created.
    EXPECT_EQ(CreateInstanceMarker(std::string(300, 'x')), InstanceMarkerResult::Failed);
}

// The child takes the marker, tells the parent and waits to be killed.
pid_t StartHolder(const std::string& name) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const char result = CreateInstanceMarker(name) == InstanceMarkerResult::Created ? 'C' : 'F';
        // _exit() ends the child without running the exit handlers or flushing the buffers it
        // copied from the test process.
        if (write(ready[1], &result, 1) != 1) {
            _exit(2);
        }
        // pause() returns after a handled signal, so the loop keeps the child, and with it the
        // marker, alive until it is killed.
        for (;;) {
            pause();
        }
    }
    // The parent must close its own write end before reading. Otherwise read() would block forever
    // if the child ended without a word; now it returns 0 and the caller gets -1.
    close(ready[1]);
    char result = 0;
    const bool told = read(ready[0], &result, 1) == 1;
    close(ready[0]);
    return told && result == 'C' ? child : -1;
}

TEST(CreateInstanceMarker, IsReleasedWhenTheHolderIsKilled) {
    MarkerCleanup cleanup;
    const std::string name = cleanup.add(UniqueName("killed"));
    const pid_t holder = StartHolder(name);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(CreateInstanceMarker(name), InstanceMarkerResult::AlreadyExists);

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    // Waiting until the child has really ended matters: kill() returns at once, and the lock could
    // still be held when the marker is asked for again.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFSIGNALED(status));

    // The marker's file is still there; only the lock is gone.
    EXPECT_EQ(access(InstanceMarkerPath(name).c_str(), F_OK), 0);
    EXPECT_EQ(CreateInstanceMarker(name), InstanceMarkerResult::Created);
}

TEST(CreateInstanceMarker, IsNotInheritedByAProgramStartedFromTheHolder) {
    MarkerCleanup cleanup;
    const std::string name = cleanup.add(UniqueName("exec"));
    ASSERT_EQ(CreateInstanceMarker(name), InstanceMarkerResult::Created);
    // A program this process starts must not keep the marker alive: the descriptor is
    // closed on exec.
    const pid_t child = fork();
    if (child == 0) {
        // Five seconds leave time to inspect the child, and it still ends by itself if the test
        // process dies.
        execlp("sleep", "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/%d/fd", child);
    // Once the exec has happened, look at the child's descriptors for the marker file.
    const std::string comm = "/proc/" + std::to_string(child) + "/comm";
    // Until the exec, the child holds copies of all the parent's descriptors, so looking too early
    // would find the marker. The command name turns to "sleep" with the exec; the loop waits for
    // that up to 200 times 10 ms, or about 2 seconds.
    for (int i = 0; i < 200; ++i) {
        FILE* file = std::fopen(comm.c_str(), "r");
        char name[32] = {};
        const bool execed =
            file && std::fgets(name, sizeof name, file) && std::string(name) == "sleep\n";
        if (file) {
            std::fclose(file);
        }
        if (execed) {
            break;
        }
        usleep(10 * 1000);
    }
    const std::string marker = InstanceMarkerPath(name);
    bool inherited = false;
    for (int fd = 0; fd < 256; ++fd) {
        char link[PATH_MAX] = {};
        const std::string entry = std::string(fdPath) + "/" + std::to_string(fd);
        // readlink() adds no terminating zero, so the returned length bounds the text. It returns
        // -1 for a descriptor number that is not open, and that number is passed over.
        const ssize_t length = readlink(entry.c_str(), link, sizeof link - 1);
        if (length > 0 && marker == std::string(link, static_cast<size_t>(length))) {
            inherited = true;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(inherited);
}

}  // namespace
}  // namespace kodrun
