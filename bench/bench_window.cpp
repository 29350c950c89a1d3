// The main window on a large catalogue (100,000 functions by default, as `cds generate`
// makes it): opening the working copies up to the first painted window, a topic change with
// the lists and panes repainted, scrolling the grid of every function, and moving the current
// function (which refills the text panes), a long routine in the highlighted text pane, and
// the search box: the time the window takes to
// handle a keystroke in it (the search itself runs on its own thread), the longest the window
// is busy with one event until the hits are listed, and the index built in steps after the
// functions open (its longest step). Runs on the offscreen platform unless another one is
// chosen; the catalogue is generated once into a temporary folder.
//
//   bench_window [--functions N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchSystem.h"
#include "controls/BslHighlighter.h"
#include "controls/DataControls.h"
#include "engine/ClientDataSet.h"
#include "tests/support/InProcessAppServer.h"
#include "tests/support/ScriptedUserSeam.h"
#include "tools/CatalogueGenerator.h"
#include "ui/SearchPanel.h"
#include "ui/TForm1.h"

namespace {

std::uint64_t g_functions = 100000;
// Points at a local of main, which outlives all the benchmarks because they run inside main.
QTemporaryDir* g_dir = nullptr;

// Handles the events already queued, then paints at once. No event loop runs between iterations,
// so an ordinary update would only be queued and its cost would escape the measurement.
void PaintNow(TForm1& form) {
    QCoreApplication::processEvents();
    form.repaint();
}

struct OpenWindow {
    kodrun::ScriptedUserSeam user;
    kodrun::InProcessAppServer server;  // never reached: every working copy exists
    std::unique_ptr<TForm1> form;

    OpenWindow() {
        server.failConnectWith("the benchmark has no server");
        TForm1Setup setup;
        setup.programFolder = g_dir->path();
        setup.serverLink = &server;
        form = std::make_unique<TForm1>(setup);
        form->runFormCreate();
        form->show();
        kodrun::RunGuarded([this] { form->Timer1Timer(); });
        PaintNow(*form);
        if (!user.errors.empty()) {
            std::fprintf(stderr, "bench_window: %s\n", user.errors.front().toLocal8Bit().data());
            std::abort();
        }
    }
    ~OpenWindow() {
        // Nothing is written back: the working copies stay as generated.
        for (kodrun::ClientDataSet* set :
             {form->ClientDataSetTop, form->ClientDataSetObj, form->ClientDataSetFunc})
            set->setFileName(std::string());
        form->close();
        form.reset();
    }
};

// Times the constructor of OpenWindow, first painting included. The window is held by pointer so
// that it can be destroyed while the clock is stopped.
void BM_OpenWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<OpenWindow>();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void BM_TopicChange(benchmark::State& state) {
    OpenWindow window;
    TForm1& form = *window.form;
    const std::size_t topics = form.ClientDataSetTop->recordCount();
    std::size_t row = 0;
    for (auto _ : state) {
        // Steps of 7 with wrap-around keep the row in range and avoid neighbouring topics: with 10
        // topics the rows are 7, 4, 1, 8 and so on.
        row = (row + 7) % topics;
        form.ClientDataSetTop->moveTo(row);
        PaintNow(form);
    }
    state.counters["functions_shown"] = static_cast<double>(form.ClientDataSetFunc->recordCount());
}

// The same change without painting: the sets' cascade and the bound controls' refresh.
void BM_TopicChangeUnpainted(benchmark::State& state) {
    OpenWindow window;
    TForm1& form = *window.form;
    const std::size_t topics = form.ClientDataSetTop->recordCount();
    std::size_t row = 0;
    for (auto _ : state) {
        row = (row + 7) % topics;
        // No PaintNow follows, so the gap to BM_TopicChange is the cost of event handling and
        // painting.
        form.ClientDataSetTop->moveTo(row);
    }
}

void BM_ScrollAllFunctions(benchmark::State& state) {
    OpenWindow window;
    TForm1& form = *window.form;
    // With this box unticked FilterFunctionsByGroup sets no filter, so the grid holds the
    // functions of all groups. The change is painted before the loop and is not timed.
    form.CheckBox1->setChecked(false);
    PaintNow(form);
    QScrollBar* bar = form.DBGrid2->verticalScrollBar();
    // State of a xorshift generator. The fixed start gives the same positions in every run; it
    // must not be zero, since zero would only produce zeros.
    std::uint64_t x = 88172645463325252ull;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The + 1 makes the last position reachable: a maximum of 99 gives values 0 to 99. It also
        // keeps the divisor above zero when there is nothing to scroll.
        bar->setValue(static_cast<int>(x % static_cast<std::uint64_t>(bar->maximum() + 1)));
        // Paints the grid's visible part immediately; the rest of the window is left out of the
        // measurement.
        form.DBGrid2->viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(form.ClientDataSetFunc->recordCount());
}

void BM_MoveAmongAllFunctions(benchmark::State& state) {
    OpenWindow window;
    TForm1& form = *window.form;
    form.CheckBox1->setChecked(false);
    PaintNow(form);
    const std::size_t rows = form.ClientDataSetFunc->recordCount();
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The remainder stays within 0 to rows - 1. Random jumps keep the next record from being
        // simply the neighbour of the last.
        form.ClientDataSetFunc->moveTo(static_cast<std::size_t>(x % rows));
        PaintNow(form);
    }
}

// A routine of 140,000 characters of ordinary 1C code (loops, conditions, queries in strings
// over several lines, comments, dates, numbers).
QString LongRoutine(qsizetype characters) {
    const QString body = QString::fromUtf8(
        "\t// Обход документов\n"
        "\tДля Каждого Документ Из Документы Цикл\n"
        "\t\tЕсли Документ.Проведен И Не Документ.ПометкаУдаления Тогда\n"
        "\t\t\tЗапрос = Новый Запрос(\"ВЫБРАТЬ\n"
        "\t\t\t|\tТ.Ссылка КАК Ссылка, Т.Сумма КАК Сумма\n"
        "\t\t\t|ИЗ Документ.Реализация КАК Т\n"
        "\t\t\t|ГДЕ Т.Дата > &Дата\");\n"
        "\t\t\tЗапрос.УстановитьПараметр(\"Дата\", '20240101');\n"
        "\t\t\tИтог = Итог + Документ.Сумма * 1.2; // с наценкой\n"
        "\t\tКонецЕсли;\n"
        "\tКонецЦикла;\n");
    QString text =
        QString::fromUtf8("&НаСервере\nПроцедура ОбработатьДокументы(Документы, Итог) Экспорт\n");
    while (text.size() < characters)
        text += body;
    text += QString::fromUtf8("КонецПроцедуры");
    return text;
}

// The window's text pane given a routine of range(1) characters (140,000, and ten times as
// many to see the steps). The timed part is what the window waits for before its event loop
// runs again: the text set, with the first highlighting step, and painted. The rest of the
// highlighting runs from the event loop; its longest turn, its number of steps and the time
// until every line is coloured are counters. With range(0) == 0 the pane has no highlighter,
// for the figure to compare with.
void BM_LongRoutineInTheTextPane(benchmark::State& state) {
    OpenWindow window;
    TForm1& form = *window.form;
    auto* highlighter = form.FuncText->document()->findChild<kodrun::BslHighlighter*>();
    if (state.range(0) == 0)
        delete highlighter;
    const QString text = LongRoutine(state.range(1));
    const QString other = QString::fromUtf8("Процедура А()\nКонецПроцедуры");
    double longestTurnMs = 0, steps = 0, untilColouredMs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        form.FuncText->setPlainText(text);
        form.repaint();
        state.PauseTiming();
        if (state.range(0) != 0) {
            while (highlighter->pending()) {
                const auto turn = std::chrono::steady_clock::now();
                QCoreApplication::processEvents();
                longestTurnMs = std::max(longestTurnMs, std::chrono::duration<double, std::milli>(
                                                            std::chrono::steady_clock::now() - turn)
                                                            .count());
                ++steps;
            }
        }
        untilColouredMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        form.FuncText->setPlainText(other);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["characters"] = static_cast<double>(text.size());
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["steps"] = steps / n;
    state.counters["until_coloured_ms"] = untilColouredMs / n;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lets the window's events run until the search box is idle; returns the longest time one
// round of events took.
double RunUntilSearchIdle(kodrun::SearchPanel& panel) {
    double longest = 0;
    while (panel.busy() || !panel.index()) {
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, Since(start));
    }
    return longest;
}

void Key(QWidget* box, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

// One key typed into the search box (a letter of "запрос", or a backspace after the word):
// only the key's handling is timed, the search and the listing of its hits are not.
void BM_SearchKeystroke(benchmark::State& state) {
    OpenWindow window;
    kodrun::SearchPanel& panel = *window.form->searchPanel;
    RunUntilSearchIdle(panel);
    panel.box()->setFocus();
    const QString word = QStringLiteral(u"запрос");
    int typed = 0;
    bool back = false;
    double longestEvent = 0;
    for (auto _ : state) {
        if (back)
            Key(panel.box(), Qt::Key_Backspace, QString());
        else
            Key(panel.box(), Qt::Key_unknown, QString(word[typed]));
        state.PauseTiming();
        typed += back ? -1 : 1;
        if (typed == word.size())
            back = true;
        else if (typed == 0)
            back = false;
        longestEvent = std::max(longestEvent, RunUntilSearchIdle(panel));
        state.ResumeTiming();
    }
    state.counters["longest_event_ms"] = longestEvent * 1e3;
}

// Keys typed faster than the searches end: "запрос" as one burst, then the hits listed.
void BM_SearchBurstUntilListed(benchmark::State& state) {
    OpenWindow window;
    kodrun::SearchPanel& panel = *window.form->searchPanel;
    RunUntilSearchIdle(panel);
    const QString word = QStringLiteral(u"запрос");
    double longestEvent = 0;
    for (auto _ : state) {
        for (const QChar c : word)
            Key(panel.box(), Qt::Key_unknown, QString(c));
        longestEvent = std::max(longestEvent, RunUntilSearchIdle(panel));
        state.PauseTiming();
        state.counters["hits"] = static_cast<double>(panel.hits().size());
        panel.clearSearch();
        RunUntilSearchIdle(panel);
        state.ResumeTiming();
    }
    state.counters["longest_event_ms"] = longestEvent * 1e3;
}

// The index, built in steps between the window's events once the functions are open: the
// whole build and its longest step (the longest the window waits for it; the order of the
// list is made on a thread of its own).
void BM_SearchIndexBuild(benchmark::State& state) {
    double longestStep = 0;
    double memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>();
        kodrun::SearchPanel& panel = *window->form->searchPanel;
        state.ResumeTiming();
        RunUntilSearchIdle(panel);
        state.PauseTiming();
        longestStep = std::max(longestStep, panel.longestBuildStep());
        memory = static_cast<double>(panel.index()->memoryBytes()) / (1024.0 * 1024.0);
        window.reset();
        state.ResumeTiming();
    }
    state.counters["longest_step_ms"] = longestStep * 1e3;
    state.counters["index_MiB"] = memory;
}

BENCHMARK(BM_OpenWindow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TopicChange)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TopicChangeUnpainted)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollAllFunctions)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MoveAmongAllFunctions)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LongRoutineInTheTextPane)
    ->ArgNames({"highlighted", "characters"})
    ->Args({1, 140000})
    ->Args({0, 140000})
    ->Args({1, 1400000})
    ->Args({0, 1400000})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchBurstUntilListed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchIndexBuild)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    g_functions = kodrun::bench::TakeCountOption(argc, argv, "--functions", g_functions);
    // Has to precede QApplication, which chooses its platform plugin when constructed. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Removes the folder with the catalogue when main returns.
    QTemporaryDir dir;
    g_dir = &dir;
    const auto started = std::chrono::steady_clock::now();
    // Written straight into the folder that OpenWindow passes as programFolder, so the generated
    // files are themselves the working copies.
    kodrun::CatalogueGenerator(g_functions, 1)
        .writeFiles(QFile::encodeName(dir.path()).toStdString() + "/");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    qint64 bytes = 0;
    for (const char* name : {"Top.cds", "Obj.cds", "Func.cds"})
        bytes += QFileInfo(dir.filePath(QString::fromLatin1(name))).size();
    std::printf("catalogue: %llu functions, %.1f MB in the working copies (generated in %.1f s)\n",
                static_cast<unsigned long long>(g_functions), bytes / 1e6, seconds);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
