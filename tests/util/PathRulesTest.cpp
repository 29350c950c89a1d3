// The pure path rules in both their forms: the Windows form (backslash, drive letters,
// 8-bit walker) and the Linux form (slash, walk from the root).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/FileUtils.h"

namespace {

using Steps = std::vector<std::string>;

// One path and the folders to create for it, in order from the outermost to the full path.
struct ChainCase {
    std::string path;
    Steps steps;
};

TEST(FolderChainSteps, WindowsForm) {
    // With the three characters of "C:\\" this gives a path of exactly 255 characters, the most
    // that an 8-bit length can hold.
    const std::string x252(252, 'x');
    const ChainCase cases[] = {
        {"C:\\PROG\\ARC\\LastInfo\\", {"C:\\PROG", "C:\\PROG\\ARC", "C:\\PROG\\ARC\\LastInfo"}},
        {"C:\\PROG\\ARC", {"C:\\PROG", "C:\\PROG\\ARC"}},
        {"C:\\", {}},
        {"C:", {}},
        {"C:\\A", {"C:\\A"}},
        {"C:\\A\\\\B", {"C:\\A"}},
        {"\\A\\B", {}},
        {"\\\\server\\share\\dir", {}},
        {"ABC\\DEFG\\", {"ABC\\DEFG"}},
        {"ABCD\\E", {"ABCD", "ABCD\\E"}},
        // The length is held in 8 bits: 255 characters walk in full, 256 count as 0 and 260
        // as 4.
        {"C:\\" + x252, {"C:\\" + x252}},
        {"C:\\" + x252 + "y", {}},
        {"C:\\" + x252 + "yyyyy", {"C:\\x"}},
    };
    // The drive itself is never a step, and a path that starts with a separator gives no steps in
    // this form.
    for (const auto& c : cases)
        EXPECT_EQ(FolderChainSteps(c.path, '\\'), c.steps) << c.path;
}

TEST(FolderChainSteps, LinuxForm) {
    // The length is 1 + 150 + 1 + 148 = 300 characters, past the 8-bit limit of the Windows form,
    // and yet both levels are expected in full.
    const std::string long300 = "/" + std::string(150, 'a') + "/" + std::string(148, 'b');
    const ChainCase cases[] = {
        {"/home/u/app/ARC/LastInfo/",
         {"/home", "/home/u", "/home/u/app", "/home/u/app/ARC", "/home/u/app/ARC/LastInfo"}},
        {"/", {}},
        {"", {}},
        {"/a", {"/a"}},
        {"/ab/c", {"/ab", "/ab/c"}},
        {"//a", {}},
        {"/a//b", {"/a"}},
        {"a/b/", {"a", "a/b"}},
        {"a", {"a"}},
        {"/a\\b", {"/a\\b"}},  // a backslash is an ordinary character
        {long300, {"/" + std::string(150, 'a'), long300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderChainSteps(c.path, '/'), c.steps) << c.path;
}

// What the walker's variables must hold after one call: where the next segment starts, the path
// gathered so far, and whether another call is due.
struct WalkStep {
    std::size_t position;
    std::string accumulated;
    bool more;
};

// Drives the walker as a caller has to: StartPathWalk sets up the state, then NextPathSegment is
// called as long as more is true, with the same variables passed on from call to call.
void ExpectWalk(const std::string& path, char sep, const std::vector<WalkStep>& expected) {
    std::size_t position = 0;
    std::string accumulated;
    bool more = false;
    StartPathWalk(path, position, accumulated, more, sep);
    bool first = true;
    for (const auto& step : expected) {
        // If the walk ends too early, the helper returns here instead of calling the walker again
        // on a finished path.
        ASSERT_TRUE(more) << path;
        NextPathSegment(position, path, accumulated, more, first, sep);
        // Only the first call is told that it is the first.
        first = false;
        EXPECT_EQ(position, step.position) << path << " at " << step.accumulated;
        EXPECT_EQ(accumulated, step.accumulated) << path;
        EXPECT_EQ(more, step.more) << path << " at " << step.accumulated;
    }
    // The walk must also end where the list ends, which catches surplus steps.
    EXPECT_FALSE(more) << path;
}

TEST(NextPathSegment, WalkerState) {
    // Positions count from 1. In "C:\\PROG\\" the separators are characters 3 and 8, so the next
    // segments start at 4 and 9. The last segment ends at the closing separator, character 21, and
    // the position stays there.
    ExpectWalk("C:\\PROG\\ARC\\LastInfo\\", '\\',
               {{4, "C:", true},
                {9, "C:\\PROG", true},
                {13, "C:\\PROG\\ARC", true},
                {21, "C:\\PROG\\ARC\\LastInfo", false}});
    // Without a closing separator the last step leaves the position at 6, where the segment B
    // began.
    ExpectWalk("C:\\A\\B", '\\', {{4, "C:", true}, {6, "C:\\A", true}, {6, "C:\\A\\B", false}});
    // The empty segment between two separators ends the walk and adds nothing.
    ExpectWalk("C:\\A\\\\B", '\\', {{4, "C:", true}, {6, "C:\\A", true}, {7, "C:\\A", false}});
    // The Linux form starts with "/usr" rather than with an empty segment, so the leading slash
    // stays part of the gathered path.
    ExpectWalk("/usr/lib/", '/', {{6, "/usr", true}, {9, "/usr/lib", false}});
    ExpectWalk("/", '/', {{1, "/", false}});
}

// "C:\\" has nothing below the drive. The call merely clears more, so a caller's loop ends with
// its other variables as they were.
TEST(NextPathSegment, ShortWindowsPathChangesNothing) {
    std::size_t position = 1;
    std::string accumulated = "keep";
    bool more = true;
    NextPathSegment(position, "C:\\", accumulated, more, true, '\\');
    EXPECT_FALSE(more);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(accumulated, "keep");
}

// A file name, its three expected parts, and the name put together again with the number 3.
struct SplitCase {
    std::string name;
    char sep;
    FileNameParts parts;
    std::string numbered3;
};

TEST(SplitFileName, PartsAndNumberedVariant) {
    // The extension starts at the last dot after the folder part and includes the dot. So "name."
    // has the extension ".", and ".hidden" is all extension with an empty base, which makes its
    // numbered form "-3.hidden". In the Windows form a drive colon ends the folder part too.
    const SplitCase cases[] = {
        {"C:\\~!789.~~~", '\\', {"C:\\", "~!789", ".~~~"}, "C:\\~!789-3.~~~"},
        {"C:\\DIR.X\\REPORT", '\\', {"C:\\DIR.X\\", "REPORT", ""}, "C:\\DIR.X\\REPORT-3"},
        {"C:report.2003.txt", '\\', {"C:", "report.2003", ".txt"}, "C:report.2003-3.txt"},
        {"D:\\a/b.c", '\\', {"D:\\", "a/b", ".c"}, "D:\\a/b-3.c"},
        {"name.", '\\', {"", "name", "."}, "name-3."},
        {"/home/u/report.2003.txt",
         '/',
         {"/home/u/", "report.2003", ".txt"},
         "/home/u/report.2003-3.txt"},
        // On Linux only the slash separates: a colon and a backslash belong to the name.
        {"/srv/a:b/c.d", '/', {"/srv/a:b/", "c", ".d"}, "/srv/a:b/c-3.d"},
        {"/x.y/a\\b", '/', {"/x.y/", "a\\b", ""}, "/x.y/a\\b-3"},
        {".hidden", '/', {"", "", ".hidden"}, "-3.hidden"},
    };
    for (const auto& c : cases) {
        const FileNameParts parts = SplitFileName(c.name, c.sep);
        EXPECT_EQ(parts.folder, c.parts.folder) << c.name;
        EXPECT_EQ(parts.base, c.parts.base) << c.name;
        EXPECT_EQ(parts.extension, c.parts.extension) << c.name;
        EXPECT_EQ(NumberedFileName(parts, 3), c.numbered3) << c.name;
    }
}

TEST(ProbeFileName, WindowsProbesTheDriveRootLinuxTheNamedFolder) {
    // A Linux path without a closing slash is taken as a file name: "/home/u/app" is probed in
    // /home/u/, not in app. Callers that mean the folder itself must pass the slash.
    const struct {
        std::string path;
        char sep;
        std::string probe;
    } cases[] = {
        {"C:\\PROGRAM FILES\\CATALOG\\", '\\', "C:\\~!789.~~~"},
        {"d:\\x\\Dezezivav.ini", '\\', "d:\\~!789.~~~"},
        {"\\\\server\\share\\", '\\', "\\:\\~!789.~~~"},  // no drive: an impossible name
        {"/home/u/app/", '/', "/home/u/app/~!789.~~~"},
        {"/home/u/app/Dezezivav.ini", '/', "/home/u/app/~!789.~~~"},
        {"/home/u/app", '/', "/home/u/~!789.~~~"},
        {"/", '/', "/~!789.~~~"},
        {"Dezezivav.ini", '/', "~!789.~~~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeFileName(c.path, c.sep), c.probe) << c.path;
}

}  // namespace
