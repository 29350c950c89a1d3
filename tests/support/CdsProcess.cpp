/*
 * Starts the program named by CDS_BINARY as a child process and returns its exit status with the
 * output it produced. RunCds redirects the streams to files and reads them after the child has
 * ended; RunCdsPiped reads standard output while the child is still running, so a test can act in
 * the middle of a run.
 */
#include "tests/support/CdsProcess.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/ProcessHarness.h"

namespace kodrun::test {

namespace {

// The program path becomes argv[0], so callers pass only the arguments that follow it.
std::vector<std::string> CdsArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CDS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

CdsResult RunCds(const std::vector<std::string>& args, const std::string& input,
                 const std::string& stdoutPath) {
    TempFolder io("cds");
    process_test::ChildStreams streams;
    // With files on all three streams the child can't block on a full pipe, so waiting first and
    // reading later can't deadlock.
    streams.stdinPath = io.file("stdin");
    streams.stdoutPath = stdoutPath.empty() ? io.file("stdout") : stdoutPath;
    streams.stderrPath = io.file("stderr");
    // The input has to be on disk before the child starts, as its stdin is opened from this path.
    WriteBytes(streams.stdinPath, input);

    process_test::Child child(CdsArgv(args), process_test::CurrentEnvironment(), streams);
    if (child.pid() <= 0)
        throw std::runtime_error("cannot start " CDS_BINARY);
    CdsResult r;
    r.status = child.wait();
    if (stdoutPath.empty())
        r.out = ReadBytes(streams.stdoutPath);
    r.err = ReadBytes(streams.stderrPath);
    return r;
}

CdsResult RunCdsPiped(const std::vector<std::string>& args,
                      const std::function<void()>& atFirstOutput) {
    TempFolder io("cds");
    process_test::ChildStreams streams;
    streams.stdoutPipe = true;
    // Standard error goes to a file, which leaves a single pipe to drain.
    streams.stderrPath = io.file("stderr");
    process_test::Child child(CdsArgv(args), process_test::CurrentEnvironment(), streams);
    if (child.pid() <= 0)
        throw std::runtime_error("cannot start " CDS_BINARY);
    CdsResult r;
    bool first = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(child.stdoutFd(), buffer, sizeof buffer);
        // A signal that interrupts the read is not the end of the output, so the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.out.append(buffer, static_cast<std::size_t>(n));
        // The callback runs between two reads, after the first chunk (1 to 65536 bytes) has been
        // stored.
        if (first) {
            first = false;
            atFirstOutput();
        }
    }
    // The read end is closed before the wait, so a child still writing gets a write error instead
    // of blocking forever.
    child.closeStdout();
    r.status = child.wait();
    r.err = ReadBytes(streams.stderrPath);
    return r;
}

}  // namespace kodrun::test
