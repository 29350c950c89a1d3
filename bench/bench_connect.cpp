// The whole connect run of the main window against the real application server on the
// loopback address, on a generated catalogue (100,000 functions by default): the sets saved,
// connecting, the working copies opened, the backups, the fetch of the three sets, the fresh
// data saved (with the providers' reset), disconnecting and reopening. The run is the real
// SpeedButton1Click; each step's cost is read off the points where the run lets pending
// messages run or switches the wait pointer, which lie between its steps. The backups are
// split further into the check of each working copy and the copies themselves. The baseline
// is plain read() of the three working copies.
//
//   bench_connect [--functions N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSystem.h"
#include "catalogue/WorkingCopies.h"
#include "engine/ClientDataSet.h"
#include "tests/support/ScriptedUserSeam.h"
#include "tools/CatalogueGenerator.h"
#include "ui/TForm1.h"
#include "util/FileUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t g_functions = 100000;
QTemporaryDir* g_dir = nullptr;  // the generated catalogue and the server's database
QString g_host;                  // "127.0.0.1:PORT" of the running server

QString CatalogueFolder() {
    return g_dir->path() + "/catalogue";
}
QString ProgramFolder() {
    return g_dir->path() + "/program";
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_connect: %s\n", what.c_str());
    std::exit(1);
}

void RunTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(KODRUN_SERVER_PROGRAM), arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        Fail("Vizivozez " + arguments.join(' ').toStdString() + ": " +
             tool.readAllStandardError().toStdString());
}

// The scripted user, noting the moments at which the run passes its step boundaries.
class TimedUser : public kodrun::ScriptedUserSeam {
  public:
    void processMessages() override {
        marks.push_back(Clock::now());
        ScriptedUserSeam::processMessages();
    }
    void setWaitCursor(bool on) override {
        marks.push_back(Clock::now());
        ScriptedUserSeam::setWaitCursor(on);
    }
    std::vector<Clock::time_point> marks;
};

// The boundaries, in the order the run passes them, and the step that ends at each.
//   wait pointer on        <- the three sets closed, each saving its working copy
//   messages (1)           <- connected, the server name written to the settings file
//   messages (2)           <- the wait for the connection (one pass)
//   messages (3)           <- the three sets opened from the working copies
//   messages (4)           <- refresh: sets unbound, backups made, sets closed
//   messages (5)           <- refresh: the three sets fetched, bound again, linked
//   wait pointer off       <- the fresh data saved with the reset requests, disconnected
//   messages (6)           <- the sets reopened from the new working copies, linked
const char* const kStepNames[] = {"1_save_ms",   "2_connect_ms", "3_wait_ms", "4_open_ms",
                                  "5_backup_ms", "6_fetch_ms",   "7_save_ms", "8_reopen_ms"};
constexpr std::size_t kSteps = sizeof kStepNames / sizeof kStepNames[0];

struct Window {
    TimedUser user;
    std::unique_ptr<TForm1> form;

    Window() {
        TForm1Setup setup;
        setup.programFolder = ProgramFolder();
        form = std::make_unique<TForm1>(setup);
        form->runFormCreate();
        form->Timer1->stop();
        kodrun::RunGuarded([this] { form->Timer1Timer(); });
        form->EditNetComp->setText(g_host);
        // The connection's waits let messages run too; the step boundaries are the run's own
        // pauses, so here the window's thread simply blocks while it waits.
        form->serverLink().setWaitHook(nullptr);
        checkNoError();
    }
    void checkNoError() const {
        if (!user.errors.empty())
            Fail(user.errors.front().toStdString());
    }
};

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ConnectRun(benchmark::State& state) {
    Window window;
    // The growth of the process's peak over its peak before the first run: what the run needs
    // beyond the catalogue the window already held.
    const long peakBefore = PeakRssKiB();
    std::vector<double> totals(kSteps, 0.0);
    for (auto _ : state) {
        window.user.marks.clear();
        const auto start = Clock::now();
        window.form->SpeedButton1->click();
        window.checkNoError();
        const std::vector<Clock::time_point>& m = window.user.marks;
        if (m.size() != kSteps)
            Fail("the run passed " + std::to_string(m.size()) + " step boundaries");
        auto previous = start;
        for (std::size_t i = 0; i < kSteps; ++i) {
            totals[i] += std::chrono::duration<double, std::milli>(m[i] - previous).count();
            previous = m[i];
        }
    }
    for (std::size_t i = 0; i < kSteps; ++i)
        state.counters[kStepNames[i]] =
            benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
    qint64 bytes = 0;
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        bytes += QFileInfo(ProgramFolder() + "/" + name).size();
    state.counters["working_copies_MB"] = static_cast<double>(bytes) / 1e6;
    const double funcMiB = QFileInfo(ProgramFolder() + "/Func.cds").size() / 1048576.0;
    state.counters["peak_growth_MiB"] = (PeakRssKiB() - peakBefore) / 1024.0;
    state.counters["func_packet_MiB"] = funcMiB;
    state.counters["growth_target_MiB"] = 1.1 * funcMiB + 32;
}
BENCHMARK(BM_ConnectRun)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The backups alone, split into the check of the working copies (each read and decoded
// whole) and the copies (two per set, each written atomically).
void BM_BackupCheck(benchmark::State& state) {
    const kodrun::WorkingCopies copies(QFile::encodeName(ProgramFolder()).toStdString() + "/");
    for (auto _ : state) {
        for (std::size_t set = 0; set < kodrun::WorkingCopies::kSets; ++set)
            benchmark::DoNotOptimize(kodrun::WorkingCopies::Usable(copies.workingCopy(set),
                                                                   kodrun::kCatalogueSets[set]));
    }
}
BENCHMARK(BM_BackupCheck)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BackupCopies(benchmark::State& state) {
    const kodrun::WorkingCopies copies(QFile::encodeName(ProgramFolder()).toStdString() + "/");
    for (auto _ : state) {
        for (std::size_t set = 0; set < kodrun::WorkingCopies::kSets; ++set) {
            CopyFileBlocks(copies.workingCopy(set), copies.backup(set));
            CopyFileBlocks(copies.workingCopy(set), copies.lastInfoCopy(set));
        }
    }
}
BENCHMARK(BM_BackupCopies)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baseline: the bytes of the three working copies, read with read().
void BM_BaselineReadWorkingCopies(benchmark::State& state) {
    const std::string folder = QFile::encodeName(ProgramFolder()).toStdString() + "/";
    for (auto _ : state) {
        for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
            benchmark::DoNotOptimize(kodrun::bench::ReadWithRead(folder + name).size);
    }
}
BENCHMARK(BM_BaselineReadWorkingCopies)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    g_functions = kodrun::bench::TakeCountOption(argc, argv, "--functions", g_functions);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    g_dir = &dir;
    const std::string catalogue = QFile::encodeName(CatalogueFolder()).toStdString() + "/";
    kodrun::CatalogueGenerator(g_functions, 1).writeFiles(catalogue);
    const QString db = dir.path() + "/Vizivozez.db";
    RunTool({"init", "--db", db});
    RunTool({"import", "--db", db, "--top", CatalogueFolder() + "/Top.cds", "--obj",
             CatalogueFolder() + "/Obj.cds", "--func", CatalogueFolder() + "/Func.cds"});
    // The client starts with the catalogue as its working copies.
    QDir().mkpath(ProgramFolder() + "/ARC/LastInfo");
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        QFile::copy(CatalogueFolder() + "/" + name, ProgramFolder() + "/" + name);

    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral(KODRUN_SERVER_PROGRAM),
                 {"serve", "--db", db, "--listen", "127.0.0.1", "--port", "0"});
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    QRegularExpressionMatch port;
    while (clock.elapsed() < 30000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
        port = QRegularExpression(QStringLiteral("^port (\\d+)\n")).match(QString::fromLatin1(out));
        if (port.hasMatch())
            break;
    }
    if (!port.hasMatch())
        Fail("the server did not start");
    g_host = QStringLiteral("127.0.0.1:") + port.captured(1);

    qint64 bytes = 0;
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        bytes += QFileInfo(ProgramFolder() + "/" + name).size();
    std::printf("catalogue: %llu functions, %.1f MB in the working copies\n",
                static_cast<unsigned long long>(g_functions), bytes / 1e6);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
