/*
 * Starts child processes with fork and exec, follows them through waitpid, and builds on that a
 * run-to-the-end command and a private X server driven by xdotool. A Child owns one pid and, if
 * asked, the read end of a stdout pipe; once the process is reaped its decoded status is stored,
 * and later waits and signals look there before they touch the pid. RunCommand drains the pipe up
 * to a deadline, then reaps the child and reads its stderr file. XServer holds Xvfb as a Child and
 * sends its queries, clicks and keys through RunCommand with an environment naming its own
 * display.
 */
#include "tests/support/ProcessHarness.h"

#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kodrun::process_test {

Environment CurrentEnvironment() {
    Environment result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Splits at the first '=', so "A=b=c" gives the key "A" with the value "b=c"; an entry
        // without '=' is left out.
        const char* equals = std::strchr(*entry, '=');
        if (equals != nullptr) {
            result[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
        }
    }
    return result;
}

namespace {

// fork + execvp with the given environment; `prepare` runs in the child before exec.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& environment,
            const std::function<void()>& prepare) {
    // These strings own the bytes that envp points at, so the vector is filled completely before
    // the first pointer is taken: a later push_back could move them. Both arrays are built before
    // fork, which leaves the child nothing to allocate for them.
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : environment) {
        envStrings.push_back(key + "=" + value);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the child the leader of a new group whose id is its pid, which is what lets
        // RunCommand kill it together with its descendants through -pid.
        setpgid(0, 0);
        if (prepare) {
            prepare();
        }
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec failed. _exit skips the exit handlers and stream buffers copied
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    return pid;
}

// An exit with 3 gives 3, and a death by SIGKILL (9) gives 137. A program may also exit with 137
// by itself, so Child records the signal case separately.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace

// The condition is tested before the clock, so a zero timeout still tests it once;
// Child::running() relies on this.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(20));
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// --- Child ------------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const Environment& environment,
             const std::string& workingFolder)
    : Child(argv, environment, ChildStreams{workingFolder, {}, {}, {}, false}) {}

Child::Child(const std::vector<std::string>& argv, const Environment& environment,
             const ChildStreams& streams) {
    int out[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of other children started meanwhile; a stray copy of
    // the write end would hold back end-of-file. The duplicate that dup2 puts on stdout stays open
    // across exec.
    if (streams.stdoutPipe && pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = Spawn(argv, environment, [&streams, &out] {
        // Changing folder comes first, so relative stream paths are resolved inside the working
        // folder. Set-up failures end with 126, apart from the 127 of a failed exec.
        if (!streams.workingFolder.empty() && chdir(streams.workingFolder.c_str()) != 0) {
            _exit(126);
        }
        auto redirect = [](const std::string& path, int flags, int target) {
            const int fd = open(path.c_str(), flags, 0644);
            if (fd < 0 || dup2(fd, target) < 0) {
                _exit(126);
            }
        };
        redirect(streams.stdinPath.empty() ? std::string("/dev/null") : streams.stdinPath, O_RDONLY,
                 STDIN_FILENO);
        if (streams.stdoutPipe) {
            dup2(out[1], STDOUT_FILENO);
        } else if (!streams.stdoutPath.empty()) {
            redirect(streams.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        }
        if (!streams.stderrPath.empty()) {
            redirect(streams.stderrPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        }
    });
    if (streams.stdoutPipe) {
        // The parent must give up its copy of the write end, or reading would never reach
        // end-of-file after the child has finished.
        close(out[1]);
        stdoutFd_ = out[0];
    }
}

void Child::closeStdout() {
    if (stdoutFd_ >= 0) {
        close(stdoutFd_);
        stdoutFd_ = -1;
    }
}

Child::~Child() {
    closeStdout();
    // The pid check matters because kill(-1) addresses every process the user may signal. The
    // blocking waitpid after SIGKILL keeps a zombie from staying behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::optional<int> Child::waitForExit(Milliseconds timeout) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_) {
        return status_;
    }
    WaitUntil(
        [this] {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = DecodeStatus(status);
                signalled_ = WIFSIGNALED(status);
                return true;
            }
            return false;
        },
        timeout);
    return status_;
}

int Child::wait() {
    if (!status_ && pid_ > 0) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(pid_, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done == pid_) {
            status_ = DecodeStatus(status);
            signalled_ = WIFSIGNALED(status);
        }
    }
    return status_.value_or(-1);
}

// A zero timeout makes a single non-blocking check, which may itself reap the child and store its
// status.
bool Child::running() {
    return !waitForExit(Milliseconds(0)).has_value();
}

void Child::signal(int signo) {
    // After reaping, the system may give the pid to another process, so no signal is sent then.
    if (!status_) {
        kill(pid_, signo);
    }
}

// --- commands ---------------------------------------------------------------------------

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                         Milliseconds timeout) {
    CommandResult result;
    const kodrun::test::TempFolder io("command");
    ChildStreams streams;
    streams.stdoutPipe = true;
    // With stderr in a file only stdout needs draining, and a command that writes a lot of errors
    // cannot block on a full pipe.
    streams.stderrPath = io.file("stderr");
    Child child(argv, environment, streams);
    if (child.pid() <= 0) {
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (true) {
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The negative pid addresses the whole process group, so helpers started by the
            // command go too. A command ended this way reports 128 + 9 = 137.
            kill(-child.pid(), SIGKILL);
            break;
        }
        pollfd readable{child.stdoutFd(), POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = read(child.stdoutFd(), buffer, sizeof buffer);
        // Zero is end-of-file, which comes once the last holder of the write end, descendants
        // included, has closed it.
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    child.closeStdout();
    // Reaping comes before reading the stderr file, so that everything the command wrote is in it.
    result.exitCode = child.wait();
    result.errors = kodrun::test::ReadBytes(io.file("stderr"));
    return result;
}

// --- XServer ----------------------------------------------------------------------------

XServer::XServer() {
    int ready[2];
    // Plain pipe() without close-on-exec, because Xvfb must inherit the write end under the very
    // number passed after -displayfd.
    if (pipe(ready) != 0) {
        return;
    }
    const std::string fd = std::to_string(ready[1]);
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0",
                                             "1024x768x24", "-nolisten", "tcp", "-noreset"},
                    CurrentEnvironment());
    // With the parent's copy closed, an Xvfb that dies early shows up as end-of-file instead of
    // using up the 15 seconds.
    close(ready[1]);
    std::string number;
    pollfd readable{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        // Xvfb writes its display number and a newline once it is ready: "99\n" is collected as
        // "99" and gives ":99". If nothing arrives, display_ stays empty and started() is false.
        if (poll(&readable, 1, 200) > 0) {
            char c;
            const ssize_t got = read(ready[0], &c, 1);
            if (got <= 0 || c == '\n') {
                break;
            }
            number += c;
        }
    }
    close(ready[0]);
    if (!number.empty()) {
        display_ = ":" + number;
    }
}

XServer::~XServer() {
    if (server_) {
        server_->signal(SIGTERM);
        // Gives Xvfb up to three seconds to end in order; if it is still running, the Child
        // destructor kills it.
        server_->waitForExit(Milliseconds(3000));
    }
}

Environment XServer::clientEnvironment() const {
    Environment environment = CurrentEnvironment();
    environment["DISPLAY"] = display_;
    environment["QT_QPA_PLATFORM"] = "xcb";
    // These two refer to the session the tests run in, not to this server.
    environment.erase("XAUTHORITY");
    environment.erase("WAYLAND_DISPLAY");
    return environment;
}

std::vector<XServer::Window> XServer::visibleWindowsOf(pid_t pid) const {
    std::vector<Window> windows;
    const CommandResult search =
        RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid)},
                   clientEnvironment());
    std::istringstream ids(search.output);
    std::string id;
    while (std::getline(ids, id)) {
        if (id.empty()) {
            continue;
        }
        const CommandResult name =
            RunCommand({"xdotool", "getwindowname", id}, clientEnvironment());
        std::string text = name.output;
        // xdotool ends the name with a newline; without trimming, a `pick` that compares whole
        // titles would not match.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        windows.push_back({id, text});
    }
    return windows;
}

std::optional<XServer::Window> XServer::waitForWindow(
    pid_t pid, const std::function<bool(const Window&)>& pick, Milliseconds timeout) const {
    std::optional<Window> found;
    WaitUntil(
        [&] {
            // Each round runs xdotool afresh, and the timeout is looked at only between rounds, so
            // the call can return somewhat later than asked.
            for (const Window& window : visibleWindowsOf(pid)) {
                if (pick(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<XServer::Geometry> XServer::geometryOf(const std::string& windowId) const {
    const CommandResult shell =
        RunCommand({"xdotool", "getwindowgeometry", "--shell", windowId}, clientEnvironment());
    if (shell.exitCode != 0) {
        return std::nullopt;
    }
    Geometry geometry;
    std::istringstream lines(shell.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        // A line such as "WIDTH=800" splits into the key "WIDTH" and the value 800; keys not
        // listed below are ignored, and a missing one leaves its field at 0.
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") {
            geometry.x = value;
        } else if (key == "Y") {
            geometry.y = value;
        } else if (key == "WIDTH") {
            geometry.width = value;
        } else if (key == "HEIGHT") {
            geometry.height = value;
        }
    }
    return geometry;
}

bool XServer::tripleClick(int x, int y) const {
    return RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                       "--repeat", "3", "--delay", "60", "1"},
                      clientEnvironment())
               .exitCode == 0;
}

bool XServer::focus(const std::string& windowId) const {
    // --sync makes xdotool wait for the focus change, so keys sent afterwards reach this window.
    return RunCommand({"xdotool", "windowfocus", "--sync", windowId}, clientEnvironment())
               .exitCode == 0;
}

bool XServer::key(const std::string& keys) const {
    return RunCommand({"xdotool", "key", "--clearmodifiers", keys}, clientEnvironment()).exitCode ==
           0;
}

}  // namespace kodrun::process_test
