#pragma once
// Runs the real cds binary for the tests and keeps scratch folders.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace kodrun::test {

struct CdsResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs cds with the arguments; stdin is `input`. Standard output goes to `stdoutPath` when
// given (CdsResult::out then stays empty).
CdsResult RunCds(const std::vector<std::string>& args, const std::string& input = {},
                 const std::string& stdoutPath = {});

// Runs cds with its standard output on a pipe that the test reads; `atFirstOutput` runs once,
// as soon as the first bytes have arrived (cds then waits on the full pipe until the test reads
// on). stdin is empty.
CdsResult RunCdsPiped(const std::vector<std::string>& args,
                      const std::function<void()>& atFirstOutput);

using ScratchFolder = TempFolder;

}  // namespace kodrun::test
