#pragma once
// The real Vizivozez program for the process tests: started on a port the system chooses
// ("--port 0"), on the loopback address unless told otherwise, with its log in a file.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ProcessHarness.h"
#include "tests/support/TempFolder.h"

namespace kodrun::test {

std::string VizivozezProgram();
std::string CdsProgram();

// Runs a program to its end. Returns its exit status (-1 when it did not exit normally);
// its stderr goes to `errors` and its stdout to `output` when given.
int RunProgram(const std::vector<std::string>& argv, std::string* errors = nullptr,
               std::string* output = nullptr);

// Fetches the three providers through the client's connection to `host`: their record counts,
// "T O F " (each followed by a blank), or "[message] " in place of a count that failed.
std::string RecordCounts(const std::string& host);

class VizivozezProcess {
  public:
    // `options` after "serve --db DB --port 0"; "--listen 127.0.0.1" is added unless the
    // options hold a --listen of their own or `allAddresses` is set.
    VizivozezProcess(std::string db, std::vector<std::string> options = {},
                     bool allAddresses = false);
    ~VizivozezProcess();  // SIGKILL when still running
    VizivozezProcess(const VizivozezProcess&) = delete;
    VizivozezProcess& operator=(const VizivozezProcess&) = delete;

    // Starts it and waits for its "port N" line; false (with the log) when it did not come.
    bool start();
    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    bool running() const { return child_ && child_->running(); }
    // SIGTERM and wait: the exit status, -1 when it did not exit normally in 10 s.
    int stop();
    void kill();  // SIGKILL and wait
    std::string log() const;

  private:
    std::string db_;
    std::vector<std::string> options_;
    bool allAddresses_;
    TempFolder logFolder_{"vizivozez"};
    std::unique_ptr<process_test::Child> child_;
    std::uint16_t port_ = 0;
};

}  // namespace kodrun::test
