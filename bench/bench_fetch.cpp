// Fetching the functions set from a running server on the loopback address, on a generated
// catalogue (100,000 functions by default):
//   - CdsFetchMemory: `cds fetch HOST DataSetProviderFunc OUT` (connect, fetch, check the
//     packet, write it atomically), and the process's peak memory;
//   - CdsFetchAgainstLoopbackCopy: the same fetch timed from start to exit, interleaved with
//     its baseline: the same bytes (the packet as the server sends it) copied through a
//     loopback TCP socket in 1 MiB pieces and written to a new file with fsync.
// At the end it prints the ratio of the medians (target at most 1.3) and the peak memory
// against the packet size (target at most 1.1 x packet + 32 MiB).
//
//   bench_fetch [--functions N] [google benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchSystem.h"
#include "tests/support/VizivozezProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t g_functions = 100000;
fs::path g_dir;
std::string g_host;
std::string g_first;  // the functions' packet as the server sends it, in a file
std::uintmax_t g_packetSize = 0;
std::vector<double> g_baselineSeconds;
std::vector<double> g_fetchSeconds;
long g_peakKiB = 0;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_fetch: %s\n", what.c_str());
    std::exit(1);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One copy of `packet` through a loopback socket into a new file, synced; its seconds.
double CopyThroughLoopback(const kodrun::bench::FileBytes& packet, const std::string& out) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        Fail("listen");
    const auto start = Clock::now();
    std::thread sender([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        for (std::size_t at = 0; at < packet.size;) {
            const ssize_t n = ::send(peer, packet.data.get() + at,
                                     std::min<std::size_t>(1 << 20, packet.size - at), 0);
            if (n <= 0)
                Fail("send");
            at += static_cast<std::size_t>(n);
        }
        ::close(peer);
    });
    const int in = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(in, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("connect");
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::recv(in, buffer.data(), buffer.size(), 0);
        if (n < 0)
            Fail("recv");
        if (n == 0)
            break;
        if (::write(file, buffer.data(), static_cast<std::size_t>(n)) != n)
            Fail("write");
    }
    ::fsync(file);
    ::close(file);
    ::close(in);
    sender.join();
    ::close(listener);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return seconds;
}

// One `cds fetch` of the functions; its seconds and peak memory.
kodrun::bench::ProcessResult FetchOnce() {
    const std::string out = (g_dir / "fetched.cds").string();
    const kodrun::bench::ProcessResult r = kodrun::bench::RunProcess(
        {kodrun::test::CdsProgram(), "fetch", g_host, "DataSetProviderFunc", out});
    if (r.status != 0)
        Fail("cds fetch failed");
    return r;
}

// The peak memory of `cds fetch`, while this process holds no packet of its own (see main).
void CdsFetchMemory(benchmark::State& state) {
    for (auto _ : state) {
        const kodrun::bench::ProcessResult r = FetchOnce();
        g_peakKiB = std::max(g_peakKiB, r.maxRssKiB);
        state.SetIterationTime(r.seconds);
        state.counters["peak_MiB"] = r.maxRssKiB / 1024.0;
    }
    state.counters["packet_MiB"] = g_packetSize / 1048576.0;
}

// The fetch and its baseline interleaved, so that both meet the same load of the machine.
void CdsFetchAgainstLoopbackCopy(benchmark::State& state) {
    const kodrun::bench::FileBytes packet = kodrun::bench::ReadWithRead(g_first);
    const std::string out = (g_dir / "baseline.cds").string();
    for (auto _ : state) {
        const double fetch = FetchOnce().seconds;
        const double copy = CopyThroughLoopback(packet, out);
        g_fetchSeconds.push_back(fetch);
        g_baselineSeconds.push_back(copy);
        state.SetIterationTime(fetch);
    }
    state.counters["baseline_ms"] = Median(g_baselineSeconds) * 1000;
    state.counters["ratio"] = Median(g_fetchSeconds) / Median(g_baselineSeconds);
}

BENCHMARK(CdsFetchMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CdsFetchAgainstLoopbackCopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    g_functions = kodrun::bench::TakeCountOption(argc, argv, "--functions", g_functions);
    benchmark::Initialize(&argc, argv);
    g_dir = fs::temp_directory_path() / ("kodrun-bench-fetch-" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    const std::string db = (g_dir / "catalogue.db").string();
    // Made by the programs, so that this process stays small: a child started by fork()
    // counts the memory its parent held at that moment in its own peak.
    const std::string folder = (g_dir / "catalogue").string();
    const std::string server = kodrun::test::VizivozezProgram();
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{kodrun::test::CdsProgram(), "generate", "--functions",
                                   std::to_string(g_functions), folder},
          std::vector<std::string>{server, "init", "--db", db},
          std::vector<std::string>{server, "import", "--db", db, "--top", folder + "/Top.cds",
                                   "--obj", folder + "/Obj.cds", "--func", folder + "/Func.cds"}}) {
        if (kodrun::bench::RunProcess(step).status != 0)
            Fail("failed: " + step[0] + " " + step[1]);
    }
    kodrun::test::VizivozezProcess serving(db);
    if (!serving.start())
        Fail("the server did not start: " + serving.log());
    g_host = serving.host();
    // The bytes the server sends: one fetch, kept as the baseline's payload.
    const std::string first = (g_dir / "first.cds").string();
    if (kodrun::bench::RunProcess(
            {kodrun::test::CdsProgram(), "fetch", g_host, "DataSetProviderFunc", first})
            .status != 0)
        Fail("the first fetch failed");
    g_first = first;
    g_packetSize = fs::file_size(first);
    std::printf("catalogue: %llu functions, functions packet %.1f MiB\n",
                static_cast<unsigned long long>(g_functions), g_packetSize / 1048576.0);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double packetMiB = g_packetSize / 1048576.0;
    if (!g_fetchSeconds.empty() && !g_baselineSeconds.empty())
        std::printf("cds fetch / loopback copy: %.2fx (target at most 1.3)\n",
                    Median(g_fetchSeconds) / Median(g_baselineSeconds));
    std::printf("cds fetch peak: %.1f MiB for a %.1f MiB packet (target at most %.1f MiB)\n",
                g_peakKiB / 1024.0, packetMiB, 1.1 * packetMiB + 32);
    serving.stop();
    fs::remove_all(g_dir);
    return 0;
}
