#pragma once
// The one process runner of the tests: child processes with a chosen environment and standard
// streams, commands run to their end, and around the real window an X server of their own (Xvfb
// on a free display) with xdotool to find windows and press keys. The launchers of the
// project's programs (cds, Vizivozez) are built on Child.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kodrun::process_test {

using Environment = std::map<std::string, std::string>;
using Milliseconds = std::chrono::milliseconds;

// The test's own environment.
Environment CurrentEnvironment();

// Where a child's standard streams go. Paths are opened in the child (stdout and stderr
// created or truncated); an empty stdin is /dev/null, an empty stdout or stderr is the test's.
struct ChildStreams {
    std::string workingFolder;
    std::string stdinPath;
    std::string stdoutPath;
    std::string stderrPath;
    bool stdoutPipe = false;  // stdout on a pipe the test reads through Child::stdoutFd()
};

// A started child process (in a process group of its own); killed and reaped on destruction if
// still running. The program is looked up on PATH unless the name holds a '/'.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const Environment& environment,
          const std::string& workingFolder = {});
    Child(const std::vector<std::string>& argv, const Environment& environment,
          const ChildStreams& streams);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once the child has ended within `timeout`; nullopt if it still runs.
    // A child ended by a signal gives 128 + the signal number (see signalled()).
    std::optional<int> waitForExit(Milliseconds timeout);
    // Waits as long as it takes: the exit status as waitForExit gives it.
    int wait();
    bool running();
    bool signalled() const { return signalled_; }
    void signal(int signo);
    // The read end of the stdout pipe (ChildStreams::stdoutPipe), -1 otherwise; owned by Child.
    int stdoutFd() const { return stdoutFd_; }
    void closeStdout();

  private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool signalled_ = false;
    std::optional<int> status_;
};

struct CommandResult {
    int exitCode = -1;   // 128 + signal when it was killed
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a command to its end (its process group killed after `timeout`), stdin from /dev/null.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                         Milliseconds timeout = Milliseconds(10000));

// An Xvfb server on a display it picks itself.
class XServer {
  public:
    XServer();
    ~XServer();
    bool started() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    // The environment for a client of this server: the test's own, with DISPLAY set and the
    // Qt platform forced to xcb.
    Environment clientEnvironment() const;

    // The visible windows of a process (by _NET_WM_PID), with their names.
    struct Window {
        std::string id;
        std::string name;
    };
    std::vector<Window> visibleWindowsOf(pid_t pid) const;
    // Polls until `pick` finds a window of `pid`; nullopt after `timeout`.
    std::optional<Window> waitForWindow(pid_t pid, const std::function<bool(const Window&)>& pick,
                                        Milliseconds timeout) const;
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> geometryOf(const std::string& windowId) const;
    bool tripleClick(int x, int y) const;
    bool focus(const std::string& windowId) const;
    bool key(const std::string& keys) const;  // xdotool key syntax: "ctrl+c", "Return"

  private:
    std::optional<Child> server_;
    std::string display_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` has passed.
bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout);

std::string ReadFileBytes(const std::string& path);

}  // namespace kodrun::process_test
