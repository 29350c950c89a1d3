// cds from-jsonl writes its output by the rules of the project's whole-file writer, whatever
// is at the output's name: a device or a FIFO with a reader is written through and stays what
// it is, a link is followed and stays a link, a file keeps its mode, a folder or a FIFO that
// nobody reads is refused with the message of a file that cannot be created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/CdsProcess.h"

using namespace kodrun::test;
namespace fs = std::filesystem;

namespace {

// Runs cds from-jsonl on one small topics record and points its output at different kinds of file
// system objects. A reference packet is first written to an ordinary new file, and its bytes are
// what a written target must hold. The table test prepares a target, runs the tool, compares
// status and message, then inspects what stands at that name. A FIFO with a reader has its own
// test, because the reader must be open before the tool starts and be drained after it ends.
const char kTopics[] = "{\"NUMPP\":1,\"CODE\":7,\"NAMEMAX\":\"t\"}\n";

// Follows links, and keeps the permission bits with setuid, setgid and sticky while dropping the
// file type. If stat fails, the zeroed struct gives 0 and the failure is recorded here.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(CdsOutputTargets, EachKindOfOutputIsWrittenByItsRule) {
    ScratchFolder dir;
    WriteBytes(dir.file("in.jsonl"), kTopics);
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), dir.file("ref.cds")}).status,
        0);
    const std::string packet = ReadBytes(dir.file("ref.cds"));
    // An empty reference would let the comparisons below pass for a target left empty.
    ASSERT_FALSE(packet.empty());

    // One kind of target: make runs before the tool and check after it, both with the same folder.
    // For a refused target, check shows that the object is still what it was.
    struct Case {
        const char* what;
        // Lays out the output in `d`; returns the name given to cds, "" to skip the case.
        std::function<std::string(const std::string& d)> make;
        bool refused;
        std::function<void(const std::string& d)> check;
    };
    const Case cases[] = {
        {"absent", [](const std::string& d) { return d + "/out.cds"; }, false,
         [&](const std::string& d) { EXPECT_EQ(ReadBytes(d + "/out.cds"), packet); }},
        {"regular",
         [](const std::string& d) {
             WriteBytes(d + "/out.cds", "old");
             return d + "/out.cds";
         },
         false, [&](const std::string& d) { EXPECT_EQ(ReadBytes(d + "/out.cds"), packet); }},
        {"mode 600",
         [](const std::string& d) {
             WriteBytes(d + "/out.cds", "old");
             // Set explicitly because the mode of a newly created file depends on the umask. A
             // writer that put a new file in place without copying the mode would be likely to
             // show here.
             fs::permissions(d + "/out.cds", fs::perms(0600));
             return d + "/out.cds";
         },
         false,
         [&](const std::string& d) {
             EXPECT_EQ(ReadBytes(d + "/out.cds"), packet);
             EXPECT_EQ(ModeOf(d + "/out.cds"), 0600u);
         }},
        {"symlink",
         [](const std::string& d) {
             fs::create_directory(d + "/real");
             WriteBytes(d + "/real/top.cds", "old");
             // The link's text is relative, so it is resolved from the link's own folder and not
             // from the working directory. The real file sits in another folder, which a writer
             // that works beside the link would miss.
             fs::create_symlink("real/top.cds", d + "/out.cds");
             return d + "/out.cds";
         },
         false,
         [&](const std::string& d) {
             EXPECT_TRUE(fs::is_symlink(d + "/out.cds"));
             EXPECT_EQ(ReadBytes(d + "/real/top.cds"), packet);
         }},
        {"dangling symlink",
         [](const std::string& d) {
             // Nothing exists at named.cds yet, so the tool has to create the file the link points
             // to and leave the link alone.
             fs::create_symlink("named.cds", d + "/out.cds");
             return d + "/out.cds";
         },
         false,
         [&](const std::string& d) {
             EXPECT_TRUE(fs::is_symlink(d + "/out.cds"));
             EXPECT_EQ(ReadBytes(d + "/named.cds"), packet);
         }},
        {"character device",
         [](const std::string& d) -> std::string {
             // Making a device node needs privileges, so a failure here skips the case. The node
             // lives in the scratch folder, so a writer that replaced its target would destroy
             // only this one.
             if (::mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 return {};
             return d + "/null";
         },
         false,
         [](const std::string& d) {
             // symlink_status looks at the name itself without following a link, so a link put in
             // the node's place would not pass.
             EXPECT_TRUE(fs::is_character_file(fs::symlink_status(d + "/null")));
         }},
        {"FIFO without a reader",
         [](const std::string& d) {
             // A plain open for writing waits on a FIFO until a reader comes, so a writer that did
             // so would hang here instead of being refused.
             EXPECT_EQ(::mkfifo((d + "/fifo").c_str(), 0644), 0);
             return d + "/fifo";
         },
         true,
         [](const std::string& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d + "/fifo"))); }},
        {"folder",
         [](const std::string& d) {
             fs::create_directory(d + "/out.cds");
             return d + "/out.cds";
         },
         true, [](const std::string& d) { EXPECT_TRUE(fs::is_directory(d + "/out.cds")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since several of them use the name out.cds.
        ScratchFolder out;
        const std::string target = c.make(out.path());
        if (target.empty()) {
            std::printf("[ SKIPPED  ] %s: mknod needs root\n", c.what);
            continue;
        }
        // The input stays in the other folder, so the listing below shows only what the case and
        // the tool made.
        const CdsResult r = RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), target});
        if (c.refused) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "cds from-jsonl: Cannot create file " + target + "\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        c.check(out.path());
        // Looks for leftover temporary files by the mark in their names, after refusals as well as
        // after successful writes.
        for (const std::string& name : out.names())
            EXPECT_EQ(name.find(".~tmp"), std::string::npos) << name;
    }
}

TEST(CdsOutputTargets, AFifoWithAReaderGetsThePacket) {
    ScratchFolder dir;
    WriteBytes(dir.file("in.jsonl"), kTopics);
    ASSERT_EQ(
        RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), dir.file("ref.cds")}).status,
        0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // The reader is there before cds opens the FIFO; the small packet fits in the pipe.
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    // Opening a FIFO for reading with O_NONBLOCK returns at once even with no writer, so the test
    // does not block itself.
    ASSERT_GE(reader, 0);
    const CdsResult r =
        RunCds({"from-jsonl", "--set", "topics", dir.file("in.jsonl"), dir.file("fifo")});
    std::string got;
    char buffer[4096];
    // Reading starts once the tool has finished. The loop ends on 0, when the pipe is empty and
    // has no writer, or on -1, so it cannot block. It must come before the close, because data
    // left in a pipe is lost when its last end closes.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, ReadBytes(dir.file("ref.cds")));
    // A writer that renamed a finished file over the name would have turned the FIFO into a
    // regular file.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.file("fifo"))));
}

}  // namespace
