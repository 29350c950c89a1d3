// Benchmarks of the catalogue's record sets on a generated catalogue (by default
// `cds generate --functions 100000`, about 100 MB), each measured next to the figure it is
// compared with in the same run:
//   opening the three sets (read, parse, sort, first filter)  vs  read() of the same files
//   closing them after their files changed (the three written
//     at the same time, atomic, synced)                       vs  writing the same bytes, synced
//                                        (and, for reference, vs  an atomic replace of them)
//   closing them unchanged (nothing to write)                 vs  the close that writes
//   re-applying the functions filter for one group            vs  100 microseconds
//   the whole cascade of one topic change                     vs  100 microseconds
//   peak memory of a process with the catalogue open          vs  1.3 x files + 32 MiB
//   `cds verify Func.cds` as a process                        vs  `cat Func.cds > /dev/null`
// Every figure is the median of at least 5 repetitions, on a warm page cache; the repetitions
// of all figures run interleaved in a random order.
//
// Options (before Google Benchmark's own): --catalogue=DIR (Top.cds, Obj.cds, Func.cds;
// default: generated into a temporary folder), --shuffled (the default catalogue with its
// records shuffled, as another tool might write it), --cds=PATH, --probe=PATH. The catalogue's
// record order (sorted or not) is found from the files and printed with the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSystem.h"
#include "CatalogueLinking.h"
#include "catalogue/CatalogueSets.h"
#include "tools/CatalogueGenerator.h"

using namespace kodrun;
using namespace kodrun::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRepetitions = 7;
// The order matters: g.sizes is filled in the same order, and index 2 is taken as Func.cds in the
// summary.
const char* const kFiles[] = {kTopFile, kObjFile, kFuncFile};

struct Config {
    std::string catalogue;
    std::string scratch;  // temporary folder of this run
    std::string cds = CDS_BINARY;
    std::string probe = PROBE_BINARY;
    std::uint64_t bytes = 0;  // the three files together
    std::vector<std::uint64_t> sizes;
    bool shuffled = false;  // generate the default catalogue shuffled
    std::string order;      // "sorted" or "shuffled", as found
};
Config g;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ---- opening ---------------------------------------------------------------------------

void ReadBaseline(benchmark::State& state) {
    for (auto _ : state) {
        // The buffers live until the end of the iteration, past t1, so freeing them is not part of
        // the figure.
        const auto t0 = Clock::now();
        std::vector<FileBytes> files;
        for (const char* f : kFiles)
            files.push_back(ReadWithRead(g.catalogue + "/" + f));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(files.data());
        state.SetIterationTime(Seconds(t0, t1));
    }
    // Bytes over all iterations, from which the library derives the throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.bytes));
}

void OpenSets(benchmark::State& state) {
    for (auto _ : state) {
        // A new object for each iteration, since an opened one would have nothing left to read.
        // Building it and setting the file names stay outside the clock, as does its destruction.
        CatalogueLinking sets;
        sets.bind(g.catalogue);
        const auto t0 = Clock::now();
        sets.open();
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // Guards against a fast figure from a catalogue that gave no records. The count is taken
        // under the filter that open() has applied.
        if (sets.func.recordCount() == 0)
            state.SkipWithError("no functions");
        sets.bind("");  // nothing is written back
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.bytes));
}

// ---- closing ---------------------------------------------------------------------------

void WriteBaseline(benchmark::State& state) {
    const std::string folder = g.scratch + "/write";
    fs::create_directories(folder);
    // Func.cds is the largest file; its bytes serve for all three.
    const FileBytes source = ReadWithRead(g.catalogue + "/" + kFuncFile);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 3; ++i) {
            // The count is capped at the size of the source buffer, so the write never reads past
            // its end.
            WriteNewFileSynced(folder + "/" + kFiles[i], source.data.get(),
                               std::min<std::size_t>(g.sizes[i], source.size));
        }
        // Syncing the files does not make their new names durable; the folder's own sync does, and
        // it belongs to the cost measured.
        SyncFolder(folder);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        // WriteNewFileSynced() refuses an existing file, so the next iteration needs the names
        // free. Removal is not timed.
        for (const char* f : kFiles)
            fs::remove(folder + "/" + f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.bytes));
}

// For reference: the same bytes written as an atomic replace of existing files (temporary
// file, fsync, rename over the old file, folder fsync). Replacing costs more than writing a
// new file: the file system frees the old file's blocks and cached pages.
void ReplaceBaseline(benchmark::State& state) {
    const std::string folder = g.scratch + "/replace";
    fs::create_directories(folder);
    const FileBytes source = ReadWithRead(g.catalogue + "/" + kFuncFile);
    // The targets exist before the first iteration, so that it replaces files as the later ones
    // do.
    for (int i = 0; i < 3; ++i) {
        fs::copy_file(g.catalogue + "/" + kFiles[i], folder + "/" + kFiles[i],
                      fs::copy_options::overwrite_existing);
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 3; ++i) {
            const std::string target = folder + "/" + kFiles[i];
            WriteNewFileSynced(target + ".tmp", source.data.get(),
                               std::min<std::size_t>(g.sizes[i], source.size));
            // The rename also frees the .tmp name, which the next iteration has to create anew.
            fs::rename(target + ".tmp", target);
        }
        SyncFolder(folder);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.bytes));
}

// The sets bound to copies of the files; `stale`: the files are touched after the open, so
// that the close has to write them (as after a refresh), else the close finds them unchanged.
void CloseSetsAfter(benchmark::State& state, bool stale) {
    const std::string folder = g.scratch + (stale ? "/close" : "/close-unchanged");
    fs::create_directories(folder);
    for (const char* f : kFiles) {
        fs::copy_file(g.catalogue + "/" + f, folder + "/" + f,
                      fs::copy_options::overwrite_existing);
    }
    for (auto _ : state) {
        CatalogueLinking sets;
        sets.bind(folder);
        sets.open();
        if (stale) {
            for (const char* f : kFiles) {
                const std::string path = folder + "/" + f;
                fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(1));
            }
        }
        const auto t0 = Clock::now();
        sets.close();
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g.bytes));
}

void CloseSets(benchmark::State& state) {
    CloseSetsAfter(state, true);
}

void CloseUnchangedSets(benchmark::State& state) {
    CloseSetsAfter(state, false);
}

// ---- filters ---------------------------------------------------------------------------

CatalogueLinking& OpenCatalogue() {
    // Opened on first use and shared by both filter benchmarks and their repetitions, so the load
    // is paid once. The current rows and filters carry over from one run to the next.
    static std::unique_ptr<CatalogueLinking> sets;
    if (!sets) {
        sets = std::make_unique<CatalogueLinking>();
        sets->bind(g.catalogue);
        sets->open();
        // The records stay in memory; without file names the sets have no catalogue file to write
        // to.
        sets->bind("");
    }
    return *sets;
}

void FunctionsFilterOneGroup(benchmark::State& state) {
    CatalogueLinking& sets = OpenCatalogue();
    // Read from the file and not from sets.obj, which shows just the groups of the current topic.
    const Packet groups = ReadPacketFile(g.catalogue + "/" + kObjFile);
    const auto code = static_cast<std::size_t>(groups.fieldIndex("CODE"));
    std::vector<std::int64_t> codes;
    for (std::size_t r = 0; r < groups.recordCount(); ++r) {
        // Stored as integers so that the filter text has no decimals: a code of 7 gives
        // "CODEOBJ=7", while std::to_string of the double would give "CODEOBJ=7.000000".
        codes.push_back(static_cast<std::int64_t>(groups.floatValue(r, code)));
    }
    std::size_t i = 0, visible = 0;
    for (auto _ : state) {
        // Goes round the groups, so that successive filters differ: with three codes the rows used
        // are 0, 1, 2, 0. Filtering is already switched on here, so a new text is all that is set.
        sets.func.setFilter("CODEOBJ=" + std::to_string(codes[i++ % codes.size()]));
        visible += sets.func.recordCount();
    }
    // The average number of functions left visible by a filter, which tells how much work one
    // iteration stands for: 500 visible over 100 iterations gives 5.
    state.counters["functions_per_group"] =
        static_cast<double>(visible) / static_cast<double>(state.iterations());
}

void TopicChangeCascade(benchmark::State& state) {
    CatalogueLinking& sets = OpenCatalogue();
    const std::size_t topics = sets.top.recordCount();
    std::size_t i = 0, visible = 0;
    for (auto _ : state) {
        // The move triggers the handler set in CatalogueLinking, which refilters the groups and
        // then the functions, so one call times the whole chain. With three topics the rows are 1,
        // 2, 0.
        sets.top.moveTo(++i % topics);  // always another row: its after-scroll runs
        visible += sets.func.recordCount();
    }
    state.counters["functions_shown"] =
        static_cast<double>(visible) / static_cast<double>(state.iterations());
}

// ---- memory and processes ----------------------------------------------------------------

// The probe prints its own peak (its ru_maxrss would include this process's).
void PeakMemory(benchmark::State& state) {
    const std::string out = g.scratch + "/probe.out";
    for (auto _ : state) {
        const ProcessResult r = RunProcess({g.probe, g.catalogue}, out);
        const FileBytes printed = ReadWithRead(out);
        const long peakKiB =
            std::strtol(std::string(printed.data.get(), printed.size).c_str(), nullptr, 10);
        if (r.status != 0 || peakKiB <= 0)
            state.SkipWithError("the probe failed");
        state.SetIterationTime(r.seconds);
        state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
    }
    state.counters["files_MiB"] = static_cast<double>(g.bytes) / 1048576.0;
}

void ProcessCat(benchmark::State& state) {
    for (auto _ : state) {
        // RunProcess() sends the output to /dev/null. Process start and exit are in the time, as
        // they are for cds verify, so the two compare like with like.
        const ProcessResult r = RunProcess({"cat", g.catalogue + "/" + kFuncFile});
        if (r.status != 0)
            state.SkipWithError("cat failed");
        state.SetIterationTime(r.seconds);
    }
}

void ProcessCdsVerify(benchmark::State& state) {
    for (auto _ : state) {
        const ProcessResult r = RunProcess({g.cds, "verify", g.catalogue + "/" + kFuncFile});
        // A non-zero status marks the run as an error, so that the time of a failed check is not
        // taken for a result.
        if (r.status != 0)
            state.SkipWithError("cds verify failed");
        state.SetIterationTime(r.seconds);
    }
}

// ---- the report ----------------------------------------------------------------------------

struct Median {
    double seconds = 0;
    std::map<std::string, double> counters;
};

// Prints the usual console report and also keeps the medians, so that PrintSummary() can set
// figures of different benchmarks side by side after the run.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, Median> medians;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The library also hands over the mean and the deviation of the repetitions; these are
            // still printed but not kept.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Median m;
            // The adjusted time is in the run's own unit. Dividing by the unit's multiplier gives
            // seconds: 250 ms / 1000 = 0.25.
            m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters)
                m.counters[name] = counter.value;
            // The key is the name as registered, without suffixes such as the repetition count, so
            // the lookups in PrintSummary() match it exactly.
            medians[run.run_name.function_name] = m;
        }
    }
};

void PrintSummary(const SummaryReporter& r) {
    auto time = [&](const char* name) {
        auto it = r.medians.find(name);
        return it == r.medians.end() ? -1.0 : it->second.seconds;
    };
    auto counter = [&](const char* name, const char* c) {
        auto it = r.medians.find(name);
        return it == r.medians.end() ? -1.0 : it->second.counters.at(c);
    };
    std::printf("\nCatalogue: %s, %.1f MiB in three files (Func.cds %.1f MiB), records %s\n",
                g.catalogue.c_str(), static_cast<double>(g.bytes) / 1048576.0,
                static_cast<double>(g.sizes[2]) / 1048576.0, g.order.c_str());
    std::printf("Medians of %d repetitions.\n\n", kRepetitions);
    std::printf("%-36s %12s  %-34s %8s  %-8s %s\n", "figure", "measured", "measured against",
                "ratio", "target", "");
    auto row = [](const char* what, double v, const char* unit, double scale,
                  const std::string& base, double ratio, const char* target, bool ok) {
        if (v < 0 || ratio < 0)
            return;  // not run (filtered out)
        char measured[32];
        std::snprintf(measured, sizeof measured, "%.2f %s", v * scale, unit);
        char ratioText[16] = "-";
        if (ratio >= 0)
            std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
        std::printf("%-36s %12s  %-34s %8s  %-8s %s\n", what, measured, base.c_str(), ratioText,
                    target,
                    std::string(target) == "-" ? ""
                    : ok                       ? "met"
                                               : "NOT MET");
    };
    auto ms = [](const char* label, double s) {
        char b[64];
        std::snprintf(b, sizeof b, "%s %.2f ms", label, s * 1e3);
        return std::string(b);
    };
    const double read = time("open/read_baseline"), open = time("open/three_sets");
    row("open the three sets", open, "ms", 1e3, ms("read() of the files", read), open / read,
        "<= 1.5x", open <= 1.5 * read);
    const double write = time("close/write_baseline"), close = time("close/three_sets");
    const double replace = time("close/replace_baseline");
    row("close the three sets, files changed", close, "ms", 1e3,
        ms("write + fsync, same bytes", write), close / write, "<= 1.3x", close <= 1.3 * write);
    row("  (where the fs makes that impossible)", close, "ms", 1e3,
        ms("atomic replace, same bytes", replace), close / replace, "<= 1x", close <= replace);
    const double unchanged = time("close/unchanged_sets");
    row("close the three sets, unchanged", unchanged, "ms", 1e3, ms("the close that writes", close),
        unchanged / close, "-", true);
    const double filter = time("filter/functions_one_group");
    row("functions filter, one group", filter, "us", 1e6, "100 us", filter / 100e-6, "< 100 us",
        filter < 100e-6);
    const double cascade = time("filter/topic_change_cascade");
    row("topic change cascade", cascade, "us", 1e6, "100 us", cascade / 100e-6, "< 100 us",
        cascade < 100e-6);
    const double peak = counter("memory/open_catalogue", "peak_MiB");
    const double files = static_cast<double>(g.bytes) / 1048576.0;
    const double limit = 1.3 * files + 32;
    char limitText[64];
    std::snprintf(limitText, sizeof limitText, "1.3 x %.1f + 32 = %.1f MiB", files, limit);
    row("peak memory, catalogue open", peak, "MiB", 1, limitText, peak / limit, "<= 1x",
        peak <= limit);
    const double cat = time("process/cat"), verify = time("process/cds_verify");
    row("cds verify Func.cds (process)", verify, "ms", 1e3, ms("cat Func.cds > /dev/null", cat),
        verify / cat, "<= 1.2x", verify <= 1.2 * cat);
    if (peak > 0)
        std::printf("\nPeak memory is %.2fx the files' size.\n", peak / files);
}

void Register() {
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    auto timed = [](const char* name, void (*fn)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, fn)
            ->UseManualTime()
            ->Unit(kMillisecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    };
    timed("open/read_baseline", ReadBaseline);
    timed("open/three_sets", OpenSets);
    timed("close/write_baseline", WriteBaseline);
    timed("close/replace_baseline", ReplaceBaseline);
    timed("close/three_sets", CloseSets);
    // Nearly no time per close: a fixed count, or Google Benchmark would open the sets until
    // the closes add up to its minimum time.
    timed("close/unchanged_sets", CloseUnchangedSets)->Iterations(3);
    benchmark::RegisterBenchmark("filter/functions_one_group", FunctionsFilterOneGroup)
        ->Unit(kMicrosecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("filter/topic_change_cascade", TopicChangeCascade)
        ->Unit(kMicrosecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    timed("memory/open_catalogue", PeakMemory)->Iterations(1);
    timed("process/cat", ProcessCat);
    timed("process/cds_verify", ProcessCdsVerify);
}

std::string MakeScratch() {
    // mkdtemp() replaces the X characters in place, so after the call the string holds the name of
    // the folder made.
    std::string pattern = (fs::temp_directory_path() / "kodrun-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--catalogue=", 0) == 0) {
            g.catalogue = a.substr(12);
        } else if (a.rfind("--cds=", 0) == 0) {
            g.cds = a.substr(6);
        } else if (a.rfind("--probe=", 0) == 0) {
            g.probe = a.substr(8);
        } else if (a == "--shuffled") {
            g.shuffled = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // The repetitions of all figures run in a random interleaved order, so that a figure and
    // its baseline see the same machine (a later --benchmark_enable_random_interleaving wins).
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    rest.insert(rest.begin() + 1, interleave);
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    g.scratch = MakeScratch();
    if (g.catalogue.empty()) {
        g.catalogue = g.scratch + "/catalogue";
        std::fprintf(stderr, "generating a catalogue of 100000 functions%s in %s\n",
                     g.shuffled ? ", shuffled" : "", g.catalogue.c_str());
        CatalogueGenerator generator(100000, 1);
        if (g.shuffled)
            generator.setShuffle(1);
        generator.writeFiles(g.catalogue);
    }
    {
        // Sorted when the functions come in their set's order (the working copies' order).
        const Packet func = ReadPacketFile(g.catalogue + "/" + kFuncFile);
        const auto name0 = static_cast<std::size_t>(func.fieldIndex("FUNCNAME0"));
        bool sorted = true;
        for (std::size_t r = 1; r < func.recordCount() && sorted; ++r)
            sorted = func.textValue(r - 1, name0) <= func.textValue(r, name0);
        g.order = sorted ? "in sort order" : "not in sort order";
    }
    for (const char* f : kFiles) {
        g.sizes.push_back(fs::file_size(g.catalogue + "/" + f));
        g.bytes += g.sizes.back();
        ReadWithRead(g.catalogue + "/" + f);  // warm the page cache
    }

    Register();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    fs::remove_all(g.scratch);
    return 0;
}
