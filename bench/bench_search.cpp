// The function search on a generated catalogue (`cds generate --functions 100000` unless
// --catalogue DIR names a folder holding Func.cds), against `grep -c -i -F` with
// LC_ALL=C.UTF-8 over a UTF-8 dump of the same four fields (FUNCNAME, FUNCINFO, FUNCTEXT,
// FUNCAUTHOR, each followed by a line break), in the same run, once with a Cyrillic and once
// with a Latin pattern:
//   - in memory: one FunctionSearch over the index, against the grep process;
//   - as a process: `cds search TEXT Func.cds`, against the same grep process;
//   - the index: the time to build it and the memory it holds, on their own.
// Every figure is the median of 7 runs, after one warm-up run of each.
//
//   bench_search [--functions N] [--catalogue DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSystem.h"
#include "catalogue/FunctionSearch.h"
#include "engine/Packet.h"
#include "tools/CatalogueGenerator.h"
#include "util/Cp1251.h"

using namespace kodrun;

namespace {

constexpr int kRuns = 7;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double MedianSeconds(F&& f) {
    f();  // warm-up
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(t);
}

// Output goes to a file: GNU grep stops at the first match when it writes to /dev/null.
double MedianProcess(const std::vector<std::string>& argv, const std::string& out) {
    bench::RunProcess(argv, out);
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const bench::ProcessResult r = bench::RunProcess(argv, out);
        if (r.status > 1) {
            std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), r.status);
            std::exit(1);
        }
        t.push_back(r.seconds);
    }
    return Median(t);
}

void WriteDump(const Packet& functions, const std::string& path) {
    const char* names[] = {"FUNCNAME", "FUNCINFO", "FUNCTEXT", "FUNCAUTHOR"};
    int fields[4];
    for (int f = 0; f < 4; ++f)
        fields[f] = functions.fieldIndex(names[f]);
    std::string out;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    for (std::size_t r = 0; r < functions.recordCount(); ++r) {
        for (int f : fields) {
            AppendUtf8FromCp1251(functions.textValue(r, static_cast<std::size_t>(f)), out);
            out.push_back('\n');
        }
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

std::string Cds() {
    return CDS_BINARY;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t n = bench::TakeCountOption(argc, argv, "--functions", 100000);
    std::string folder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--catalogue"))
            folder = argv[i + 1];
    }
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("bench_search." + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(scratch);
    if (folder.empty()) {
        folder = scratch + "/catalogue";
        CatalogueGenerator(n, 1).writeFiles(folder);
    }
    const std::string funcFile = folder + "/Func.cds";
    const std::string dump = scratch + "/fields.txt";
    const Packet functions = ReadPacketFile(funcFile);
    WriteDump(functions, dump);
    std::printf(
        "catalogue: %zu functions, Func.cds %.1f MiB, UTF-8 dump of the four fields "
        "%.1f MiB\n",
        functions.recordCount(), std::filesystem::file_size(funcFile) / 1048576.0,
        std::filesystem::file_size(dump) / 1048576.0);

    std::shared_ptr<const FunctionSearchIndex> index;
    const double build = MedianSeconds([&] {
        index.reset();
        index = FunctionSearchIndex::build(functions);
    });
    std::printf("index: built in %.1f ms, holds %.1f MiB\n", build * 1e3,
                index->memoryBytes() / 1048576.0);
    {
        // The same build in the window's steps of 1 MiB of text: its parts on their own.
        std::vector<double> setup, longest, finish;
        for (int run = 0; run < kRuns; ++run) {
            auto start = std::chrono::steady_clock::now();
            FunctionSearchIndex::Builder builder(functions);
            setup.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            double worst = 0;
            for (bool done = false; !done;) {
                start = std::chrono::steady_clock::now();
                done = builder.step(1u << 20);
                worst = std::max(
                    worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                               .count());
            }
            longest.push_back(worst);
            start = std::chrono::steady_clock::now();
            builder.finish();
            finish.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("index in steps: setup %.1f ms, longest step %.1f ms, finish %.1f ms\n",
                    Median(setup) * 1e3, Median(longest) * 1e3, Median(finish) * 1e3);
    }

    struct Pattern {
        const char* label;
        const char* utf8;
    };
    const Pattern patterns[] = {
        {"Cyrillic", "\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81"},  // запрос
        {"Latin", "Query"}};
    std::printf(
        "\n| pattern | grep -c -i -F | in memory | ratio | cds search | ratio | hits |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const Pattern& p : patterns) {
        const double grep =
            MedianProcess({"env", "LC_ALL=C.UTF-8", "grep", "-c", "-i", "-F", p.utf8, dump},
                          scratch + "/grep.out");
        SearchQuery query;
        Cp1251FromUtf8(p.utf8, query.text);
        std::size_t hits = 0;
        const double memory =
            MedianSeconds([&] { hits = FunctionSearch::run(*index, query).size(); });
        const double process =
            MedianProcess({Cds(), "search", p.utf8, funcFile}, scratch + "/cds.out");
        std::printf("| %s \"%s\" | %.1f ms | %.1f ms | %.2fx | %.1f ms | %.2fx | %zu |\n", p.label,
                    p.utf8, grep * 1e3, memory * 1e3, memory / grep, process * 1e3, process / grep,
                    hits);
    }
    std::printf("\ntargets: in memory within 1.5x of grep (aim 0.2x); cds search within 0.5x\n");
    std::filesystem::remove_all(scratch);
    return 0;
}
