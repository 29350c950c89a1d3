/*
 * Runs the real programs as child processes and gives tests their results. RunProgram covers a run
 * from start to end, while VizivozezProcess keeps a server alive between start() and stop(),
 * learning its port from the first line of its standard output. RecordCounts is the client's side:
 * it connects to a host and decodes what each provider returns.
 */
#include "tests/support/VizivozezProcess.h"

#include "engine/Packet.h"
#include "util/Error.h"
#include "wire/SocketConnection.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kodrun::test {

namespace {

constexpr int kStartTimeoutMs = 20'000;
constexpr process_test::Milliseconds kStopTimeout{10'000};

}  // namespace

std::string VizivozezProgram() {
    return KODRUN_VIZIVOZEZ;
}
std::string CdsProgram() {
    return KODRUN_CDS;
}

int RunProgram(const std::vector<std::string>& argv, std::string* errors, std::string* output) {
    TempFolder io("program");
    process_test::ChildStreams streams;
    // Output goes to files rather than pipes, so a child that writes a lot does not block while
    // wait() is the only thing going on here. The files are read before the temporary folder goes
    // out of scope.
    streams.stderrPath = io.file("stderr");
    if (output != nullptr) {
        streams.stdoutPath = io.file("stdout");
    }
    process_test::Child child(argv, process_test::CurrentEnvironment(), streams);
    const int status = child.wait();
    if (errors != nullptr) {
        *errors = ReadBytes(streams.stderrPath);
    }
    if (output != nullptr) {
        *output = ReadBytes(streams.stdoutPath);
    }
    return child.signalled() ? -1 : status;
}

std::string RecordCounts(const std::string& host) {
    SocketConnection connection;
    connection.setHost(host);
    connection.connect();
    std::string out;
    for (const char* provider :
         {"DataSetProviderTop", "DataSetProviderObj", "DataSetProviderFunc"}) {
        // Each provider has its own try, so one failure still leaves the other counts: "3
        // [message] 5 ". The connection itself is made outside it, and its errors go to the
        // caller.
        try {
            out += std::to_string(Packet::decode(connection.getRecords({provider, -1, true, false}))
                                      .recordCount()) +
                   " ";
        } catch (const Error& e) {
            out += std::string("[") + e.what() + "] ";
        }
    }
    connection.disconnect();
    return out;
}

VizivozezProcess::VizivozezProcess(std::string db, std::vector<std::string> options,
                                   bool allAddresses)
    : db_(std::move(db)), options_(std::move(options)), allAddresses_(allAddresses) {}

VizivozezProcess::~VizivozezProcess() {
    kill();
}

bool VizivozezProcess::start() {
    std::vector<std::string> argv = {VizivozezProgram(), "serve", "--db", db_, "--port", "0"};
    const bool ownListen =
        std::find(options_.begin(), options_.end(), "--listen") != options_.end();
    if (!allAddresses_ && !ownListen) {
        argv.insert(argv.end(), {"--listen", "127.0.0.1"});
    }
    // The caller's options come last, after the defaults.
    argv.insert(argv.end(), options_.begin(), options_.end());
    process_test::ChildStreams streams;
    streams.stdoutPipe = true;
    streams.stderrPath = logFolder_.file("log");
    child_ =
        std::make_unique<process_test::Child>(argv, process_test::CurrentEnvironment(), streams);
    // Without a process there is no output to wait for.
    if (child_->pid() <= 0) {
        return false;
    }
    std::string out;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{child_->stdoutFd(), POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is checked even when the program prints
        // nothing.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(child_->stdoutFd(), buffer, sizeof buffer);
        // The end of the output before a full line means that the program has closed it or ended,
        // so waiting on is pointless.
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    child_->closeStdout();
    // Tests for the prefix. A false result here leaves the child alone; kill() or the destructor
    // ends it if it still runs.
    if (out.rfind("port ", 0) != 0) {
        return false;
    }
    // Skips the five characters of the prefix: "port 40123" gives 40123. Text that is not a number
    // gives 0, which counts as a failed start.
    port_ = static_cast<std::uint16_t>(std::atoi(out.c_str() + 5));
    return port_ != 0;
}

int VizivozezProcess::stop() {
    if (!child_ || !child_->running()) {
        return -1;
    }
    child_->signal(SIGTERM);
    const std::optional<int> status = child_->waitForExit(kStopTimeout);
    // No exit within kStopTimeout: the process is killed, so none is left behind when -1 is
    // returned.
    if (!status) {
        kill();
        return -1;
    }
    return child_->signalled() ? -1 : *status;
}

void VizivozezProcess::kill() {
    if (child_ && child_->running()) {
        child_->signal(SIGKILL);
        // The wait collects the ended child, so running() no longer has a process to report.
        child_->wait();
    }
}

std::string VizivozezProcess::log() const {
    return ReadBytes(logFolder_.file("log"));
}

}  // namespace kodrun::test
