#pragma once
// The plain system operations the benchmarks measure against: reading a file with read(),
// writing a new file with the same sync as an atomic replace, and running a process.
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodrun::bench {

struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

// open(), fstat(), read() until the end into a fresh buffer, close(). Raises on failure.
FileBytes ReadWithRead(const std::string& path);

// Creates a new file, writes the bytes in 1 MiB pieces, fsync()s and closes it.
void WriteNewFileSynced(const std::string& path, const char* data, std::size_t size);
void SyncFolder(const std::string& folder);

struct ProcessResult {
    int status = -1;     // exit status, 128 + signal when killed
    double seconds = 0;  // wall time from start to reaped
    long maxRssKiB = 0;  // the child's peak resident set (ru_maxrss)
};

// Runs argv[0] (searched in PATH) with stdout and stdin on /dev/null and stderr inherited.
ProcessResult RunProcess(const std::vector<std::string>& argv);
// The same with stdout written to the file `stdoutPath` (created or truncated). GNU grep
// stops at its first match when its output is /dev/null, so a grep baseline needs this.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdoutPath);

// Takes "--NAME N" out of argv (so that Google Benchmark does not see it) and returns N, or
// `fallback` when the option is not given.
std::uint64_t TakeCountOption(int& argc, char** argv, const char* name, std::uint64_t fallback);

}  // namespace kodrun::bench
