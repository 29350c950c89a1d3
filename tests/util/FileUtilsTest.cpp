// The file-system routines on real temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TempDir.h"
#include "util/FileUtils.h"

namespace {

namespace fs = std::filesystem;

using FileUtils = TempDirTest;

// A writability probe has to try creating something, so the folder listing is compared after each
// call to show that nothing of the attempt stays.
TEST_F(FileUtils, DriveProbeLeavesNothingBehind) {
    WriteBytes(At("Dezezivav.ini"), "x");
    // Three spellings lead to the same folder: the folder itself, a file in it, and the folder
    // with blanks around it. dir_ ends in '/', so the padded form works only if the blanks are
    // trimmed before the folder part is taken.
    for (const std::string& path : {dir_, At("Dezezivav.ini"), "  " + dir_ + " "}) {
        EXPECT_TRUE(IsDriveWritable(path)) << path;
        EXPECT_EQ(Entries(), std::set<std::string>{"Dezezivav.ini"}) << path;
    }
}

// The probe's fixed file name may already be taken. The answer is still true, and the existing
// file must be neither overwritten nor removed as if it were the probe's own.
TEST_F(FileUtils, DriveProbeSkipsAnExistingProbeFile) {
    WriteBytes(At("~!789.~~~"), "someone's");
    EXPECT_TRUE(IsDriveWritable(dir_));
    EXPECT_EQ(ReadBytes(At("~!789.~~~")), "someone's");
    EXPECT_EQ(Entries(), std::set<std::string>{"~!789.~~~"});
}

TEST_F(FileUtils, DriveProbeFailures) {
    WriteBytes(At("plain"), "");
    // Blank input has no folder to try and counts as refused, not as the current folder, unlike
    // the bare file name tested further down.
    const std::string refused[] = {
        "",
        "   ",
        At("missing/"),  // no such folder
        At("plain/"),    // the folder part is a file (ENOTDIR, even for root)
        At("plain/Dezezivav.ini"),
    };
    for (const auto& path : refused)
        EXPECT_FALSE(IsDriveWritable(path)) << '"' << path << '"';
    // A refused probe leaves no trace either, and the missing folder has not been created on the
    // way.
    EXPECT_EQ(Entries(), std::set<std::string>{"plain"});
}

TEST_F(FileUtils, DriveProbeOnReadOnlyFileSystem) {
    // Without /proc the next check would also give false, but merely because the folder is
    // missing, so the test is skipped instead.
    if (!FolderExists("/proc/self/"))
        GTEST_SKIP() << "no /proc";
    EXPECT_FALSE(IsDriveWritable("/proc/"));  // refused even for root
}

TEST_F(FileUtils, DriveProbeInTheCurrentFolderForABareName) {
    // The current folder belongs to the whole process. The result is kept in a variable and the
    // old folder restored before any expectation, so later tests do not run inside a folder that
    // TearDown removes.
    const auto previous = fs::current_path();
    fs::current_path(dir_);
    const bool writable = IsDriveWritable("Dezezivav.ini");
    fs::current_path(previous);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(FileUtils, UniqueFileNames) {
    std::string out;
    MakeUniqueFileName(At("free.txt"), out);
    EXPECT_EQ(out, At("free.txt"));

    // Numbering starts at 1 and takes the first free number: with report taken the answer is
    // report-1, and once that exists too, report-2.
    WriteBytes(At("report"), "");
    MakeUniqueFileName(At("report"), out);
    EXPECT_EQ(out, At("report-1"));
    WriteBytes(At("report-1"), "");
    MakeUniqueFileName(At("report"), out);
    EXPECT_EQ(out, At("report-2"));

    // The number goes in front of the last dot only, so report.2003.txt splits into report.2003
    // and .txt. With -1 and -2 taken, the result is report.2003-3.txt.
    for (const char* name : {"report.2003.txt", "report.2003-1.txt", "report.2003-2.txt"})
        WriteBytes(At(name), "");
    MakeUniqueFileName(At("report.2003.txt"), out);
    EXPECT_EQ(out, At("report.2003-3.txt"));

    // A folder of the name does not count as taken; a dangling link does.
    fs::create_directory(At("folder.x"));
    MakeUniqueFileName(At("folder.x"), out);
    EXPECT_EQ(out, At("folder.x"));
    // The link's target does not exist, so a check that follows links would call link.x free.
    fs::create_symlink(At("nowhere"), At("link.x"));
    MakeUniqueFileName(At("link.x"), out);
    EXPECT_EQ(out, At("link-1.x"));
}

// The dot in the folder a.b must not be read as the start of an extension, or the number would
// land in the folder name, as in a-1.b/c.
TEST_F(FileUtils, UniqueFileNameSplitsAtTheLastSlashOnly) {
    fs::create_directory(At("a.b"));
    WriteBytes(At("a.b/c"), "");
    std::string out;
    MakeUniqueFileName(At("a.b/c"), out);
    EXPECT_EQ(out, At("a.b/c-1"));
}

TEST_F(FileUtils, ForceDirectoryChainCreatesEachLevel) {
    ForceDirectoryChain(At("ARC/LastInfo/"));
    EXPECT_TRUE(FolderExists(At("ARC/LastInfo")));
    // All there already: nothing changes, nothing is raised.
    WriteBytes(At("ARC/LastInfo/Top.cds"), "data");
    ForceDirectoryChain(At("ARC/LastInfo/"));
    EXPECT_EQ(ReadBytes(At("ARC/LastInfo/Top.cds")), "data");
}

TEST_F(FileUtils, ForceDirectoryChainStopsAndPassesOver) {
    // The walk creates A, meets the empty segment and stops, so B appears neither inside A nor
    // beside it.
    ForceDirectoryChain(At("A//B"));  // two separators in a row end the walk
    EXPECT_TRUE(FolderExists(At("A")));
    EXPECT_FALSE(fs::exists(At("B")));
    EXPECT_FALSE(fs::exists(At("A/B")));

    // A level that cannot be created is passed over without an error.
    WriteBytes(At("file"), "");
    // The first level exists as a plain file, so nothing can be created beneath it. The call
    // returns quietly, and a caller learns of the failure only by testing the folder afterwards.
    ForceDirectoryChain(At("file/sub/"));
    EXPECT_TRUE(FileExists(At("file")));
    EXPECT_EQ(Entries(), (std::set<std::string>{"A", "file"}));
}

TEST_F(FileUtils, ForceDirectoryChainOnRelativePath) {
    const auto previous = fs::current_path();
    fs::current_path(dir_);
    ForceDirectoryChain("ab/cd/");
    fs::current_path(previous);
    EXPECT_TRUE(FolderExists(At("ab/cd")));
}

// Blank input stays empty: adding a separator to it would turn "no folder" into "/", the root.
TEST(NormalizeFolder, TrimAndOneTrailingSeparator) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" /home/u/Arc ", "/home/u/Arc/"},  // letter case is kept on Linux
        {"/home/u/Arc/", "/home/u/Arc/"},
        {"/", "/"},
        {"rel", "rel/"},
    };
    for (const auto& c : cases) {
        std::string folder = c.in;
        NormalizeFolder(folder);
        EXPECT_EQ(folder, c.out) << '"' << c.in << '"';
    }
}

TEST_F(FileUtils, ExistenceAndDeletion) {
    WriteBytes(At("f"), "");
    fs::create_directory(At("d"));
    EXPECT_TRUE(FileExists(At("f")));
    EXPECT_FALSE(FileExists(At("d")));
    EXPECT_FALSE(FileExists(At("none")));
    EXPECT_TRUE(FolderExists(At("d")));
    EXPECT_TRUE(FolderExists(dir_));
    EXPECT_FALSE(FolderExists(At("f")));

    EXPECT_TRUE(DeleteFileIfAny(At("f")));
    EXPECT_FALSE(fs::exists(At("f")));
    // The result tells whether a file was removed, so a second call on the same name gives false
    // without raising anything.
    EXPECT_FALSE(DeleteFileIfAny(At("f")));
    // A folder is refused even when empty, and the next check confirms that it is still there.
    EXPECT_FALSE(DeleteFileIfAny(At("d")));
    EXPECT_TRUE(FolderExists(At("d")));
}

}  // namespace
