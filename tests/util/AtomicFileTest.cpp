// The whole-file writer: what it does with each kind of target, what a failure of any file
// operation leaves, and the temporaries that killed writers left behind.
#include "util/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "os/FaultInjectionEnv.h"
#include "tests/support/TempDir.h"
#include "util/Error.h"

namespace {

namespace fs = std::filesystem;

// The using lines make the helpers public because the lambdas of the case table reach them through
// an AtomicFileTest reference. Protected access from a test's own derived class would not allow
// that.
class AtomicFileTest : public TempDirTest {
  public:
    using TempDirTest::At;
    using TempDirTest::Entries;
    using TempDirTest::ReadBytes;
    using TempDirTest::WriteBytes;

  protected:
    // Declared before the object that installs it: members are destroyed in reverse order, so the
    // default is given back while this environment still exists.
    kodrun::os::FaultInjectionEnv faults_;
    kodrun::os::ScopedDefaultEnv faultsInstalled_{faults_};

    // stat follows links, so for a link this gives the mode of the file it leads to. The mask
    // drops the file type and keeps the permission, setuid, setgid and sticky bits.
    static unsigned ModeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    // The error text of a write of `bytes` to `path`, empty when it went through.
    static std::string WriteError(const std::string& path, const std::string& bytes) {
        // Only kodrun::Error becomes text; an exception of another type escapes and fails the test
        // that called.
        try {
            kodrun::WriteFileAtomically(path, bytes);
            return {};
        } catch (const kodrun::Error& e) {
            return e.what();
        }
    }
    // A pid that no process has: a child that has ended and been reaped.
    static int GonePid() {
        // The child leaves by _exit, so it neither runs the exit handlers nor flushes the output
        // buffers it shares as a copy with the test process. A failed fork returns -1, which the
        // caller has to check.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        // Without this wait the child would stay a zombie, and its pid would still count as an
        // existing process.
        int status = 0;
        ::waitpid(child, &status, 0);
        return static_cast<int>(child);
    }
    // The name is the target's path, the infix, the pid and two more fields: pid 1234 gives the
    // target, kTempInfix and then "1234.0.0badf00d". The pid is the part the tests vary.
    static std::string TempName(const std::string& target, int pid) {
        return target + kodrun::kTempInfix + std::to_string(pid) + ".0.0badf00d";
    }
};

// Each row builds a target, writes "new" to it through the same call and checks both the error
// text and what is left in the folder. A new kind of target needs only a new row.
TEST_F(AtomicFileTest, EachKindOfTargetIsWrittenByItsRule) {
    struct Case {
        const char* what;
        // Lays out the target in the folder; returns the path written, or "" to skip the case.
        std::function<std::string(AtomicFileTest&)> make;
        std::string error;  // "" when the write goes through
        // Checks what the write left (after it went through or was refused).
        std::function<void(AtomicFileTest&)> check;
    };
    const Case cases[] = {
        {"absent", [](AtomicFileTest& t) { return t.At("f"); }, "",
         [](AtomicFileTest& t) {
             EXPECT_EQ(ReadBytes(t.At("f")), "new");
             // symlink_status does not follow links, so a link in the file's place would fail
             // here.
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.At("f"))));
         }},
        {"regular",
         [](AtomicFileTest& t) {
             // The old content is longer than the new one, so overwriting without truncation would
             // show as "new old old".
             WriteBytes(t.At("f"), "old old old");
             return t.At("f");
         },
         "", [](AtomicFileTest& t) { EXPECT_EQ(ReadBytes(t.At("f")), "new"); }},
        {"mode 600",
         [](AtomicFileTest& t) {
             WriteBytes(t.At("f"), "old");
             // A mode unlike the usual one for new files shows that the replacement takes over the
             // mode of the file it replaces.
             fs::permissions(t.At("f"), fs::perms(0600));
             return t.At("f");
         },
         "",
         [](AtomicFileTest& t) {
             EXPECT_EQ(ReadBytes(t.At("f")), "new");
             EXPECT_EQ(ModeOf(t.At("f")), 0600u);
         }},
        {"symlink to a file in another folder",
         [](AtomicFileTest& t) {
             fs::create_directory(t.At("real"));
             WriteBytes(t.At("real/f"), "old");
             fs::permissions(t.At("real/f"), fs::perms(0640));
             // The link text is relative to the link's own folder, not to the working directory of
             // the process. The write has to resolve it that way to find real/f.
             fs::create_symlink("real/f", t.At("link"));
             return t.At("link");
         },
         "",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.At("link")));
             EXPECT_EQ(fs::read_symlink(t.At("link")), "real/f");
             EXPECT_EQ(ReadBytes(t.At("real/f")), "new");
             EXPECT_EQ(ModeOf(t.At("real/f")), 0640u);
             // The folder of the real file is checked too, since a temporary left beside it would
             // not show in the folder of the link.
             EXPECT_EQ(t.Entries(t.At("real")), std::set<std::string>{"f"});
         }},
        {"symlink to a symlink",
         [](AtomicFileTest& t) {
             WriteBytes(t.At("f"), "old");
             fs::create_symlink(t.At("f"), t.At("l1"));
             // One link is absolute and the other relative, so following the chain meets both
             // forms. Neither link may be replaced by a regular file.
             fs::create_symlink("l1", t.At("l2"));
             return t.At("l2");
         },
         "",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.At("l1")));
             EXPECT_TRUE(fs::is_symlink(t.At("l2")));
             EXPECT_EQ(ReadBytes(t.At("f")), "new");
         }},
        {"dangling symlink",
         [](AtomicFileTest& t) {
             // Nothing named "named" exists yet: the write has to create it where the link points
             // and keep the link.
             fs::create_symlink("named", t.At("link"));
             return t.At("link");
         },
         "",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.At("link")));
             EXPECT_EQ(ReadBytes(t.At("named")), "new");
         }},
        {"character device",
         [](AtomicFileTest& t) -> std::string {
             // A null device of our own: the bytes vanish, the device stays a device.
             if (::mknod(t.At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 return {};
             return t.At("null");
         },
         "",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_character_file(fs::symlink_status(t.At("null"))));
             // The device is the only entry, so no temporary was left beside it, and the check
             // above shows that no regular file took its place.
             EXPECT_EQ(t.Entries(), std::set<std::string>{"null"});
         }},
        {"FIFO without a reader",
         [](AtomicFileTest& t) {
             // A blocking open for writing would wait here for a reader that never comes, so
             // getting the error at all shows that the write does not hang.
             EXPECT_EQ(::mkfifo(t.At("fifo").c_str(), 0644), 0);
             return t.At("fifo");
         },
         "File access denied",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t.At("fifo"))));
             EXPECT_EQ(t.Entries(), std::set<std::string>{"fifo"});
         }},
        {"folder",
         [](AtomicFileTest& t) {
             // The refusal must leave the folder in place, with no temporary beside it.
             fs::create_directory(t.At("d"));
             return t.At("d");
         },
         "File access denied",
         [](AtomicFileTest& t) {
             EXPECT_TRUE(fs::is_directory(t.At("d")));
             EXPECT_EQ(t.Entries(), std::set<std::string>{"d"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from an empty folder; the checks compare whole listings and several
        // rows reuse the name "f".
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        const std::string path = c.make(*this);
        // An empty path means the target could not be made, so neither the write nor the check of
        // this row runs.
        if (path.empty()) {
            std::printf("[ SKIPPED  ] %s: mknod needs root\n", c.what);
            continue;
        }
        // WriteError gives "" for success, so one comparison covers the rows that succeed and
        // those that are refused.
        EXPECT_EQ(WriteError(path, "new"), c.error);
        c.check(*this);
    }
}

TEST_F(AtomicFileTest, AFifoWithAReaderIsWrittenThrough) {
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
    // With O_NONBLOCK the read end opens at once although there is no writer yet; a blocking open
    // would stop this single thread for good.
    const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The 16 bytes fit in the pipe's buffer, so the write can finish before anything reads them.
    EXPECT_EQ(WriteError(At("fifo"), "through the pipe"), "");
    char buffer[64] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // read returns -1 on failure, which as a size would be enormous; it is turned into an empty
    // string, and the comparison then fails cleanly.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(At("fifo"))));
    EXPECT_EQ(Entries(), std::set<std::string>{"fifo"});
}

TEST_F(AtomicFileTest, AFifoWhoseReaderLeavesGivesAnErrorNotTheEndOfTheProcess) {
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
    const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The writer is made while the reader is still open, because a FIFO without a reader is
    // refused. Closing the reader afterwards moves the failure to the write itself.
    kodrun::AtomicFileWriter writer(At("fifo"));
    EXPECT_TRUE(writer.writesThrough());
    ::close(reader);
    try {
        // Writing to a pipe without readers raises SIGPIPE, which by default ends the process. The
        // catch below is reached only if that signal does not take effect and EPIPE comes back as
        // an error.
        writer.write("nobody reads this");
        ADD_FAILURE() << "the write went through";
    } catch (const kodrun::InOutError& e) {
        EXPECT_EQ(e.code(), EPIPE);
    }
}

TEST_F(AtomicFileTest, AFailureOfAnyFileOperationLeavesTheOldFileOrTheNewOne) {
    // Every operation of a write in turn fails, with the code of its kind (a full disk for a
    // write, a rename refused as across devices, ...) and then with "access denied": the write
    // raises exactly when the old file is still there, and no temporary is left unless the
    // failed operation was its removal.
    const std::string oldBytes(100000, 'o');
    // The two contents differ in length and in every byte, so a truncated or mixed file equals
    // neither.
    const std::string newBytes(150000, 'n');
    // Code 0 leaves the choice of error to the injecting environment; EACCES then replaces it for
    // every operation.
    for (const int code : {0, EACCES}) {
        bool through = false;
        // The number of operations is not fixed here: n grows until a round ends with no fault
        // injected. If a write took 8 operations, rounds 1 to 8 would each fail one and round 9
        // would run clean and end the loop.
        for (std::int64_t n = 1; !through; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << n << ", code " << code);
            WriteBytes(At("Top.cds"), oldBytes);
            fs::permissions(At("Top.cds"), fs::perms(0600));
            // Counting restarts after the old file is laid out, so operation 1 is the first one of
            // the write under test.
            faults_.resetCount();
            faults_.failOperation(n, code);
            // The list of injected faults grows over the rounds and survives clear(), so only its
            // growth tells whether this round had one.
            const std::size_t injectedBefore = faults_.injected().size();
            const std::string error = WriteError(At("Top.cds"), newBytes);
            // Cleared before the checks, so that a fault not yet used cannot hit the reading or
            // the cleaning up below.
            faults_.clear();
            const bool injected = faults_.injected().size() > injectedBefore;
            through = !injected;
            const std::string now = ReadBytes(At("Top.cds"));
            // A fault does not always raise, since the writer may pass over some failures. The new
            // content is then required in full.
            if (error.empty()) {
                EXPECT_EQ(now, newBytes);
            } else {
                EXPECT_EQ(now, oldBytes) << error;
            }
            EXPECT_EQ(ModeOf(At("Top.cds")), 0600u);
            const bool removalFailed =
                injected && faults_.injected().back() == kodrun::os::FileOp::Remove;
            if (!removalFailed) {
                EXPECT_EQ(Entries(), std::set<std::string>{"Top.cds"});
            }
            // Whatever a failed removal left is deleted, so the next round's listing is not
            // spoiled by this one.
            for (const std::string& name : Entries()) {
                if (name != "Top.cds")
                    fs::remove(At(name));
            }
            // Stops the loop if faults keep being injected round after round, which would
            // otherwise never end.
            ASSERT_LT(n, 1000) << "the write never got through";
        }
    }
}

TEST_F(AtomicFileTest, TemporariesOfAGoneProcessAreRemovedAndALiveOnesKept) {
    const int gone = GonePid();
    ASSERT_GT(gone, 0);
    // This child only waits, so that its pid belongs to a running process until both writes below
    // are done.
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(live, 0);
    const std::string longName(250, 'x');  // its temporaries give up the tail of the name
    WriteBytes(At("Func.cds"), "old");
    // Only this one of the planted files beside Func.cds should go: its target matches and its
    // process has ended. The others each miss one condition: a live process, another target, or no
    // pid after the infix.
    WriteBytes(TempName(At("Func.cds"), gone), "left by a killed write");
    WriteBytes(TempName(At("Func.cds"), static_cast<int>(live)), "being written");
    // This name also begins with "Func.cds", so matching by that prefix alone would remove it
    // wrongly.
    WriteBytes(TempName(At("Func.cds.bak"), gone), "another target's");
    WriteBytes(TempName(At("Obj.cds"), gone), "another target's");
    WriteBytes(At("Func.cds.~tmpnot-a-pid"), "not a temporary");
    const std::string suffix =
        std::string(kodrun::kTempInfix) + std::to_string(gone) + ".7.12345678";
    // File names end at 255 bytes, so the target's part is cut to make room. With a suffix of 20
    // bytes, 235 of the 250 x's remain, and the writer must still recognise the file as belonging
    // to the long name.
    const std::string shortened = longName.substr(0, 255 - suffix.size()) + suffix;
    WriteBytes(At(shortened), "left by a killed write of the long name");

    kodrun::WriteFileAtomically(At("Func.cds"), "new");
    kodrun::WriteFileAtomically(At(longName), "new");

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    EXPECT_EQ(ReadBytes(At("Func.cds")), "new");
    // Both leftovers of the ended process are missing from this set, and the live process's
    // temporary is in it. Comparing the whole set also catches a temporary left by the two writes
    // themselves.
    const std::set<std::string> expected = {
        "Func.cds",
        fs::path(TempName(At("Func.cds"), static_cast<int>(live))).filename().string(),
        fs::path(TempName(At("Func.cds.bak"), gone)).filename().string(),
        fs::path(TempName(At("Obj.cds"), gone)).filename().string(),
        "Func.cds.~tmpnot-a-pid",
        longName,
    };
    EXPECT_EQ(Entries(), expected);
}

}  // namespace
