// The system's Env: a rename that replaces a large file leaves the new content in place and
// gives the old file up soon after (the last close, which frees it, is made on a thread of its
// own); any other rename holds nothing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/Env.h"

namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Waits up to 5 s for the process to hold no more descriptors than `count`.
bool DescriptorsBackTo(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (OpenDescriptors() > count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PosixEnv, ARenameReplacesTheTargetAndKeepsNothingOfTheOldFileOpen) {
    std::string folder = (fs::temp_directory_path() / "kodrun-posixenv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string from = folder + "/new", to = folder + "/target";
    const std::string large(3 << 20, 'o'), small = "old";

    struct Case {
        const char* what;
        const std::string* old;  // at the target before; nullptr: nothing there
        bool source;             // the file to rename exists
        int code;
    };
    const Case cases[] = {
        {"over a large file", &large, true, 0},
        {"over a small file", &small, true, 0},
        {"to a new name", nullptr, true, 0},
        {"of a missing file over a large one", &large, false, ENOENT},
    };
    kodrun::os::Env& env = kodrun::os::Env::System();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(to);
        fs::remove(from);
        if (c.old)
            Write(to, *c.old);
        if (c.source)
            Write(from, "new content");
        const int before = OpenDescriptors();
        EXPECT_EQ(env.rename(from, to), c.code);
        EXPECT_EQ(Read(to), c.code == 0 ? std::string("new content") : *c.old);
        EXPECT_TRUE(DescriptorsBackTo(before)) << "the old file is still held open";
    }
    fs::remove_all(folder);
}

}  // namespace
