// The application server on a generated catalogue (100,000 functions by default, as
// `cds generate` makes it), served from SQLite over loopback:
//   - Sqlite3ShellReadsTables: the `sqlite3` shell reads the three tables of the same
//     database file to /dev/null (the baseline);
//   - ServerFetchesThreeSets: Vizivozez starts on the database (reads it and builds its
//     packets), and the client fetches the three sets through SocketConnection and builds
//     the record sets; timed from the server's start to the last set open;
//   - WarmServerFetchesThreeSets: the same fetch from a server that is already running;
//   - ServerMemory: the server's resident memory after 1 and after 50 clients fetched the
//     functions at the same time.
//   - RecordsRequestPeakMemory: the server's peak memory (VmHWM) when one client asks for
//     2,147,483,647 functions and reads the answer, and when 500 peers ask for as many and
//     never read a byte (each is given the whole set, which is more than its socket takes),
//     and when 500 peers ask for one function first, so that their N > 0 is a range.
// At the end it prints the ratio of the medians of the first two (the target is at most 2)
// and the ratio of the peaks of the last one (the target is at most 1.2).
//
//   bench_server [--functions N] [google benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchSystem.h"
#include "catalogue/CatalogueSets.h"
#include "engine/ClientDataSet.h"
#include "server/CatalogueDb.h"
#include "tests/support/VizivozezProcess.h"
#include "tools/CatalogueGenerator.h"
#include "wire/FrameCodec.h"
#include "wire/SocketConnection.h"
#include "wire/WireMessages.h"
#include "wire/WireProtocol.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t g_functions = 100000;
fs::path g_dir;
std::string g_db;
std::vector<double> g_sqliteSeconds;
std::vector<double> g_serverSeconds;
std::map<int, double> g_peakMiB;  // peers -> the server's peak

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Has to run before the benchmarks, which all read the database at g_db. The process id in the
// folder name keeps two simultaneous runs apart.
void Prepare() {
    g_dir = fs::temp_directory_path() / ("kodrun-bench-server-" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    g_db = (g_dir / "catalogue.db").string();
    const kodrun::GeneratedCatalogue c = kodrun::CatalogueGenerator(g_functions, 1).generate();
    kodrun::server::CatalogueDb db(g_db, kodrun::server::SqliteConnection::Mode::ReadWriteCreate);
    // The table names stand in the same order as the sets; Sqlite3ShellReadsTables selects from
    // these same three tables.
    db.replaceCatalogue({&c.topics, &c.groups, &c.functions}, {"topics", "groups", "functions"});
    // Warm the page cache.
    std::ifstream in(g_db, std::ios::binary);
    // Reads 1 MiB at a time and discards it. The last, shorter block ends the loop, but its bytes
    // have been read by then: a file of 2.5 MiB takes two full reads and a third that gets 0.5 MiB
    // and fails the condition.
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
    std::fprintf(stderr, "bench_server: %llu functions, database of %.1f MiB\n",
                 static_cast<unsigned long long>(g_functions),
                 static_cast<double>(fs::file_size(g_db)) / (1 << 20));
}

// Runs a program found through PATH with its standard output discarded, and waits for it. Returns
// its exit code, 127 if it could not be executed, or -1 if a signal ended it. Standard error stays
// connected, so the program's messages are still seen.
int RunQuiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer. The other pointers refer to the
    // strings of argv, which outlive the call.
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child leaves through _exit when execvp fails, so it neither flushes the output buffers
    // copied from the parent nor runs the parent's exit handlers.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ThreeSets {
    kodrun::ClientDataSet top{kodrun::TopicsSetSpec()};
    kodrun::ClientDataSet obj{kodrun::GroupsSetSpec()};
    kodrun::ClientDataSet func{kodrun::FunctionsSetSpec()};

    // Opens the sets one after another over the one connection and returns the sum of their record
    // counts. The sets are given the connection's address, so callers declare the connection first
    // and it is destroyed after them.
    std::size_t openThrough(kodrun::SocketConnection& connection) {
        for (kodrun::ClientDataSet* set : {&top, &obj, &func}) {
            set->setRemoteServer(&connection);
            set->setProgramEnding(true);  // no reset requests when they go
            set->open();
        }
        return top.recordCount() + obj.recordCount() + func.recordCount();
    }
};

// Finds the line of /proc/PID/status that begins with key and returns its number: with "VmRSS:",
// the line "VmRSS:   5120 kB" gives 5120, as atol skips the blanks and stops before the unit.
// Returns -1 when no line matches or the process is gone.
long VmKiB(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(key));
        }
    }
    return -1;
}

// Runs a benchmark's body; an error (a refused packet, a dropped connection) skips the figure
// with its text instead of ending the whole run, so that the other figures are still taken and
// the database is removed.
template <typename Body>
void SkipOnError(benchmark::State& state, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void Sqlite3ShellReadsTables(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        // The time covers starting the shell, reading the tables and its exit. The name groups is
        // quoted because GROUPS is a keyword of SQLite.
        const int status = RunQuiet({"sqlite3", g_db,
                                     "SELECT * FROM topics; SELECT * FROM \"groups\"; "
                                     "SELECT * FROM functions;"});
        const double s = Seconds(start);
        // A failed run leaves no sample, so it cannot distort the median.
        if (status != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        state.SetIterationTime(s);
        g_sqliteSeconds.push_back(s);
    }
}

void ServerFetchesThreeSets(benchmark::State& state) {
    SkipOnError(state, [&] {
        std::size_t records = 0;
        for (auto _ : state) {
            const auto start = Clock::now();
            kodrun::test::VizivozezProcess server(g_db);
            if (!server.start()) {
                state.SkipWithError("Vizivozez did not start");
                return;
            }
            kodrun::SocketConnection connection;
            connection.setHost(server.host());
            ThreeSets sets;
            records = sets.openThrough(connection);
            const double s = Seconds(start);
            state.SetIterationTime(s);
            g_serverSeconds.push_back(s);
            state.PauseTiming();
            connection.disconnect();
            server.stop();
            state.ResumeTiming();
        }
        state.counters["records"] = static_cast<double>(records);
    });
}

void WarmServerFetchesThreeSets(benchmark::State& state) {
    SkipOnError(state, [&] {
        kodrun::test::VizivozezProcess server(g_db);
        if (!server.start()) {
            state.SkipWithError("Vizivozez did not start");
            return;
        }
        for (auto _ : state) {
            const auto start = Clock::now();
            kodrun::SocketConnection connection;
            connection.setHost(server.host());
            ThreeSets sets;
            sets.openThrough(connection);
            state.SetIterationTime(Seconds(start));
            state.PauseTiming();
            connection.disconnect();
            state.ResumeTiming();
        }
    });
}

void ServerMemory(benchmark::State& state) {
    SkipOnError(state, [&] {
        const int clients = static_cast<int>(state.range(0));
        for (auto _ : state) {
            kodrun::test::VizivozezProcess server(g_db);
            if (!server.start()) {
                state.SkipWithError("Vizivozez did not start");
                return;
            }
            const long startedRss = VmKiB(server.pid(), "VmRSS:");
            const auto start = Clock::now();
            std::vector<std::future<std::size_t>> fetches;
            for (int i = 0; i < clients; ++i) {
                fetches.push_back(std::async(std::launch::async, [&] {
                    kodrun::SocketConnection connection;
                    connection.setHost(server.host());
                    return connection.getRecords({"DataSetProviderFunc", -1, true, false}).size();
                }));
            }
            // Every client is waited for before the first error is raised.
            std::size_t bytes = 0;
            std::exception_ptr failed;
            for (auto& f : fetches) {
                try {
                    bytes += f.get();
                } catch (...) {
                    if (!failed) {
                        failed = std::current_exception();
                    }
                }
            }
            if (failed) {
                std::rethrow_exception(failed);
            }
            state.SetIterationTime(Seconds(start));
            state.counters["server_rss_started_MiB"] = static_cast<double>(startedRss) / 1024;
            state.counters["server_rss_after_MiB"] =
                static_cast<double>(VmKiB(server.pid(), "VmRSS:")) / 1024;
            state.counters["server_peak_MiB"] =
                static_cast<double>(VmKiB(server.pid(), "VmHWM:")) / 1024;
            state.counters["MiB_sent"] = static_cast<double>(bytes) / (1 << 20);
            server.stop();
        }
    });
}

// A peer that completes the handshake and asks for N > 0 functions (after one function first
// when `afterOne`, so that the answer is a range of the set); -1 when it could not.
int AskForMillionsOfFunctions(std::uint16_t port, bool afterOne) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    kodrun::wire::HelloMessage hello;
    hello.serverGuid = kodrun::wire::kServerGuid;
    std::string bytes = kodrun::wire::EncodeHello(hello);
    if (afterOne) {
        bytes += kodrun::wire::EncodeGetRecords({"DataSetProviderFunc", 1, true, false});
    }
    bytes += kodrun::wire::EncodeGetRecords({"DataSetProviderFunc", 2147483647, true, false});
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads frames until a whole packet has come; its size.
std::uint64_t ReadAnswer(int fd) {
    auto readAll = [&](char* out, std::size_t n) {
        while (n > 0) {
            const ssize_t got = ::recv(fd, out, n, 0);
            if (got <= 0) {
                return false;
            }
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    };
    std::uint64_t total = 0;
    std::uint64_t got = 0;
    std::string body;
    for (;;) {
        char length[kodrun::wire::kFrameLengthSize];
        if (!readAll(length, sizeof length)) {
            return 0;
        }
        body.resize(kodrun::wire::DecodeFrameLength(length, kodrun::wire::kMaxFrameBody));
        if (!readAll(body.data(), body.size())) {
            return 0;
        }
        const auto type = static_cast<kodrun::wire::MessageType>(body[0]);
        if (type == kodrun::wire::MessageType::PacketBegin) {
            // The total by hand (u64, little-endian): this peer takes whatever the server sends,
            // beyond the client's own limit on a packet.
            if (body.size() < 1 + 8) {
                return 0;
            }
            total = 0;
            for (int i = 8; i >= 1; --i) {
                total = total << 8 | static_cast<unsigned char>(body[static_cast<std::size_t>(i)]);
            }
        } else if (type == kodrun::wire::MessageType::PacketChunk) {
            got += body.size() - 1;
            if (got >= total) {
                return got;
            }
        } else if (type != kodrun::wire::MessageType::Welcome) {
            return 0;
        }
    }
}

// range(0): peers; range(1): 1 when each asks for one function first.
void RecordsRequestPeakMemory(benchmark::State& state) {
    SkipOnError(state, [&] {
        const int peers = static_cast<int>(state.range(0));
        const bool afterOne = state.range(1) != 0;
        for (auto _ : state) {
            kodrun::test::VizivozezProcess server(g_db);
            if (!server.start()) {
                state.SkipWithError("Vizivozez did not start");
                return;
            }
            const long startedRss = VmKiB(server.pid(), "VmRSS:");
            const auto start = Clock::now();
            std::vector<int> fds;
            for (int i = 0; i < peers; ++i) {
                const int fd = AskForMillionsOfFunctions(server.port(), afterOne);
                if (fd < 0) {
                    state.SkipWithError("a peer could not connect");
                    break;
                }
                fds.push_back(fd);
            }
            if (peers == 1 && !afterOne && !fds.empty()) {
                state.counters["MiB_read"] = static_cast<double>(ReadAnswer(fds[0])) / (1 << 20);
            } else {
                // Long enough for the server to answer every request and fill every socket.
                std::this_thread::sleep_for(std::chrono::seconds(3));
            }
            state.SetIterationTime(Seconds(start));
            const double peak = static_cast<double>(VmKiB(server.pid(), "VmHWM:")) / 1024;
            state.counters["server_rss_started_MiB"] = static_cast<double>(startedRss) / 1024;
            state.counters["server_rss_with_peers_MiB"] =
                static_cast<double>(VmKiB(server.pid(), "VmRSS:")) / 1024;
            state.counters["server_peak_MiB"] = peak;
            g_peakMiB[afterOne ? -peers : peers] = peak;
            for (int fd : fds) {
                ::close(fd);
            }
            server.stop();
        }
    });
}

// Takes a copy because it sorts. Five samples give v[2], four give the mean of v[1] and v[2], and
// none give 0, which main takes as "not measured".
double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

// Manual time makes the library report what SetIterationTime was given.
BENCHMARK(Sqlite3ShellReadsTables)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ServerFetchesThreeSets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WarmServerFetchesThreeSets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// Each argument is a number of clients and gets one iteration with a server of its own, so the run
// with 50 does not inherit memory from the run with 1.
BENCHMARK(ServerMemory)
    ->Arg(1)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(RecordsRequestPeakMemory)
    ->Args({1, 0})
    ->Args({500, 0})
    ->Args({500, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    g_functions = kodrun::bench::TakeCountOption(argc, argv, "--functions", g_functions);
    benchmark::Initialize(&argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double sqlite = Median(g_sqliteSeconds);
    const double served = Median(g_serverSeconds);
    if (sqlite > 0 && served > 0) {
        std::printf(
            "median sqlite3 shell %.1f ms, median server fetch %.1f ms: ratio %.2f "
            "(target <= 2)\n",
            sqlite * 1000, served * 1000, served / sqlite);
    }
    if (g_peakMiB.count(1) != 0 && g_peakMiB.count(500) != 0 && g_peakMiB[1] > 0) {
        std::printf(
            "server peak with one client %.1f MiB, with 500 peers asking N > 0 and never "
            "reading %.1f MiB: ratio %.2f (target <= 1.2)\n",
            g_peakMiB[1], g_peakMiB[500], g_peakMiB[500] / g_peakMiB[1]);
    }
    if (g_peakMiB.count(1) != 0 && g_peakMiB.count(-500) != 0 && g_peakMiB[1] > 0) {
        std::printf(
            "server peak with 500 peers asking one function, then N > 0 (a range streamed), "
            "and never reading %.1f MiB: ratio %.2f (target <= 1.2)\n",
            g_peakMiB[-500], g_peakMiB[-500] / g_peakMiB[1]);
    }
    fs::remove_all(g_dir);
    return 0;
}
