#include "tests/support/VizivozezProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace kodrun::test {

namespace {

constexpr int kStartTimeoutMs = 20'000;

pid_t Spawn(const std::vector<std::string>& argv, int out, int err) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
        }
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int WaitExit(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (r == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0 || std::chrono::steady_clock::now() > deadline) {
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string TempName(const char* what) {
    static int counter = 0;
    return "/tmp/kodrun-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string VizivozezProgram() {
    return KODRUN_VIZIVOZEZ;
}
std::string CdsProgram() {
    return KODRUN_CDS;
}

int RunProgram(const std::vector<std::string>& argv, std::string* errors) {
    const std::string errPath = TempName("stderr");
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(argv, -1, err);
    ::close(err);
    const int status = WaitExit(pid, -1);
    if (errors != nullptr) {
        *errors = ReadFile(errPath);
    }
    ::unlink(errPath.c_str());
    return status;
}

VizivozezProcess::VizivozezProcess(std::string db, std::vector<std::string> options,
                                   bool allAddresses)
    : db_(std::move(db)),
      options_(std::move(options)),
      allAddresses_(allAddresses),
      logPath_(TempName("vizivozez-log")) {}

VizivozezProcess::~VizivozezProcess() {
    kill();
    ::unlink(logPath_.c_str());
}

bool VizivozezProcess::start() {
    std::vector<std::string> argv = {VizivozezProgram(), "serve", "--db", db_, "--port", "0"};
    const bool ownListen =
        std::find(options_.begin(), options_.end(), "--listen") != options_.end();
    if (!allAddresses_ && !ownListen) {
        argv.insert(argv.end(), {"--listen", "127.0.0.1"});
    }
    argv.insert(argv.end(), options_.begin(), options_.end());
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    const int err = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = Spawn(argv, pipeFds[1], err);
    ::close(pipeFds[1]);
    ::close(err);
    std::string out;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (out.rfind("port ", 0) != 0) {
        return false;
    }
    port_ = static_cast<std::uint16_t>(std::atoi(out.c_str() + 5));
    return port_ != 0;
}

int VizivozezProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    const int status = WaitExit(pid_, 10'000);
    if (status == -2) {
        kill();
        return -1;
    }
    pid_ = -1;
    return status;
}

void VizivozezProcess::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    WaitExit(pid_, -1);
    pid_ = -1;
}

std::string VizivozezProcess::log() const {
    return ReadFile(logPath_);
}

}  // namespace kodrun::test
