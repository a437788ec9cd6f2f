// The editor's open, end to end, as the user sees it: a TEditorFrame shown at 1280 x 800 (offscreen
// platform unless another is chosen) opens a file through inspection, the load worker with its
// width measuring, the installation into the sheet and the grid's paint. Files: the generated
// benchmark data of TABULON_BENCH_MB MiB (default 1024) in its ASCII and its mixed (non-ASCII
// names, places and text) content, written once to /tmp; and, when TABULON_BENCH_FILE names one,
// that file (BM_EditorOpenFile), so a user can time their own.
//
// Counters (means over the iterations; the benchmark's own time is load_s):
//   first_paint_s  OpenFile to the first paint of the grid's viewport that shows rows. Where the
//                  grid shows no rows before the load ends, this is about load_s: the rows are
//                  installed, and painted, just before LoadCompleted is sent.
//   load_s         OpenFile to the frame's LoadCompleted signal, wall-clock
//   mb_per_s       file size in MB (10^6 bytes) / load_s
//   cpu_s          CPU time of the whole process (every thread) from OpenFile to LoadCompleted
//   cpu_mb_per_s   file MB / cpu_s: steadier than wall-clock figures on a machine busy with other work
//   rss_mb         resident memory (VmRSS) after the load and the first paint, rss_ratio that / file size
//   peak_rss_mb    the process's peak resident memory so far (VmHWM)
//   paints         viewport paints between OpenFile and LoadCompleted
// Three iterations each (TABULON_BENCH_ITERATIONS overrides). Each iteration gets a fresh frame;
// the previous one and its document are freed, and the freed memory given back to the system,
// outside the timing. TABULON_BENCH_WARM=1 touches 2 GiB of fresh memory before each open, outside
// the timing (why: see bench/BenchLoadSave.cpp); peak_rss_mb then counts those 2 GiB too.
//
// The main thread waits in its event loop, as the editor does, so that the grid can paint and the
// worker's calls to the display are served while the load runs.
//
// tabulon_bench_editor_open --open FILE: one open in this fresh process, printed as one line of
// key=value pairs (the counters above plus rows and bytes) instead of running benchmarks; for
// bench/compare.sh.

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "csv/FileInfo.h"
#include "sheet/Sheet.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"
#include "workers/DisplayInterfaces.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <time.h>
#include <vector>

namespace {

double ProcessCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A "VmRSS:" style line of /proc/self/status, in bytes (0 when missing).
int64_t StatusBytes(const char* key)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return 0;
    char line[256];
    long long kilobytes = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, keyLength) == 0) {
            kilobytes = std::atoll(line + keyLength);
            break;
        }
    }
    std::fclose(file);
    return kilobytes * 1024;
}

constexpr double Mega = 1e6;

// The main window as the frame and its worker see it: progress is ignored, errors are kept.
class TBenchDisplay : public QObject, public IvtnProgressDisplay, public IvtnErrorDisplay, public IvtnStatusDisplay
{
public:
    void EndProgress() override { }
    void BeginProgress() override { }
    void SetProgress(uint8_t) override { }
    void ShowError(int32_t, const EvtnError& error) override
    {
        if (Error.isEmpty())
            Error = error.Message();
    }
    void SetStatusText(const QString&) override { }

    QString Error;
};

// Watches the grid's viewport for paints and ends the wait it is given: for any paint while
// AnyPaint is set, else once the load has completed (or failed) and rows have been painted.
class TPaintWatch : public QObject
{
public:
    using TClock = std::chrono::steady_clock;

    explicit TPaintWatch(const TSheet& sheet)
        : FSheet(sheet)
        , FStart(TClock::now())
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++Paints;
            if (!Loaded)
                ++PaintsWhileLoading;
            if (!AnyPaint && !FirstRowsPaint && FSheet.UsedRowCount() > 0)
                FirstRowsPaint = SecondsSinceStart();
            QuitWhenDone();
        }
        return false;
    }

    void Restart() { FStart = TClock::now(); }
    double SecondsSinceStart() const { return std::chrono::duration<double>(TClock::now() - FStart).count(); }
    bool Done() const { return AnyPaint ? Paints > 0 : Loaded && (FirstRowsPaint || Failed); }
    void QuitWhenDone()
    {
        if (Loop != nullptr && Done())
            Loop->quit();
    }

    QEventLoop* Loop = nullptr;
    bool AnyPaint = false;
    int Paints = 0;
    int PaintsWhileLoading = 0;
    bool Loaded = false;
    bool Failed = false; // the load ended with an error or without rows: no rows will be painted
    std::optional<double> FirstRowsPaint;

private:
    const TSheet& FSheet;
    TClock::time_point FStart;
};

struct TOpenResult
{
    QString Error; // empty when the open worked
    QString Note; // something the figures should be read with
    double LoadSeconds = 0;
    double FirstPaintSeconds = 0;
    double CpuSeconds = 0;
    int64_t Resident = 0;
    int64_t PeakResident = 0;
    int PaintsWhileLoading = 0;
    int32_t Rows = 0;
    int64_t Bytes = 0;
};

// Runs the event loop until watch.Done() or until timeoutMs passes; false on the timeout.
bool WaitForWatch(TPaintWatch& watch, int timeoutMs)
{
    if (watch.Done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    watch.Loop = &loop;
    loop.exec();
    watch.Loop = nullptr;
    return watch.Done();
}

// One open of path in a fresh frame, timed from OpenFile; the frame is freed before returning.
TOpenResult OpenOnce(const QString& path)
{
    TOpenResult result;
    result.Bytes = QFileInfo(path).size();
    TBenchDisplay display;
    auto frame = std::make_unique<TEditorFrame>(nullptr, &display);
    // Where the editor would ask for the file type, take its Cancel path: the best guess loads.
    frame->ChooseFileTypeHook = [&result](QWidget*, const QString&, const std::shared_ptr<IFileInfo>&) {
        result.Note = QStringLiteral("the editor would ask for the file type; loaded with its best guess");
        return false;
    };
    frame->resize(1280, 800);
    frame->show();

    // The empty grid's own first paint: it proves the platform paints at all, and keeps it out of
    // the timing.
    TPaintWatch watch(frame->Sheet());
    QWidget* viewport = frame->ActiveSpreadSheet()->viewport();
    viewport->installEventFilter(&watch);
    watch.AnyPaint = true;
    if (!WaitForWatch(watch, 5000)) {
        viewport->removeEventFilter(&watch);
        result.Error = QStringLiteral("the grid was never painted (does the platform plugin paint?)");
        return result;
    }
    watch.AnyPaint = false;
    watch.Paints = 0;
    watch.PaintsWhileLoading = 0;

    auto fileInfo = std::make_shared<TvtnFileInfo>();
    fileInfo->SetFileName(path);
    fileInfo->SetModified(false);
    fileInfo->SetIsNew(false);
    double cpuAtLoad = 0;
    const auto loadEnded = [&]() {
        result.LoadSeconds = watch.SecondsSinceStart();
        cpuAtLoad = ProcessCpuSeconds();
        watch.Loaded = true;
        watch.Failed = !display.Error.isEmpty() || frame->Sheet().UsedRowCount() == 0;
        watch.QuitWhenDone();
    };
    QObject::connect(frame.get(), &TEditorFrame::LoadCompleted, &watch, loadEnded);

    WarmFreshMemory();
    const double cpuStart = ProcessCpuSeconds();
    watch.Restart();
    frame->OpenFile(fileInfo, false);
    // Nothing runs in the background: the file was read at once (a workbook) or not at all.
    if (!frame->IsBusy() && !watch.Loaded)
        loadEnded();
    // No time limit on the load itself; a paint must follow it within a minute.
    while (!watch.Loaded)
        WaitForWatch(watch, 60'000);
    const bool painted = WaitForWatch(watch, 60'000) && watch.FirstRowsPaint;

    if (!display.Error.isEmpty()) {
        result.Error = display.Error;
    } else if (frame->Sheet().UsedRowCount() == 0) {
        result.Error = QStringLiteral("the file gave no rows");
    } else if (!painted) {
        result.Error = QStringLiteral("no paint of the grid with rows within a minute of the load's end");
    } else {
        result.FirstPaintSeconds = *watch.FirstRowsPaint;
        result.CpuSeconds = cpuAtLoad - cpuStart;
        result.PaintsWhileLoading = watch.PaintsWhileLoading;
        result.Rows = frame->Sheet().UsedRowCount();
        result.Resident = StatusBytes("VmRSS:");
        result.PeakResident = StatusBytes("VmHWM:");
    }

    // Freeing the document is not part of an open. Give the freed memory back to the system too,
    // so that each open starts from the memory a fresh editor would have.
    viewport->removeEventFilter(&watch);
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ::malloc_trim(0);
    return result;
}

void OpenFile(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("no file to open (cannot write the benchmark file under /tmp?)");
        return;
    }
    TOpenResult sum;
    TOpenResult last;
    int64_t iterations = 0;
    for (auto _ : state) {
        last = OpenOnce(path);
        if (!last.Error.isEmpty()) {
            state.SkipWithError(last.Error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(last.LoadSeconds);
        sum.LoadSeconds += last.LoadSeconds;
        sum.FirstPaintSeconds += last.FirstPaintSeconds;
        sum.CpuSeconds += last.CpuSeconds;
        sum.PaintsWhileLoading += last.PaintsWhileLoading;
        sum.Bytes += last.Bytes;
        ++iterations;
    }
    if (iterations == 0 || !last.Error.isEmpty())
        return;
    const double n = static_cast<double>(iterations);
    const double fileMb = static_cast<double>(last.Bytes) / Mega;
    state.SetBytesProcessed(sum.Bytes);
    state.counters["first_paint_s"] = sum.FirstPaintSeconds / n;
    state.counters["load_s"] = sum.LoadSeconds / n;
    state.counters["mb_per_s"] = static_cast<double>(sum.Bytes) / Mega / sum.LoadSeconds;
    state.counters["cpu_s"] = sum.CpuSeconds / n;
    state.counters["cpu_mb_per_s"] = static_cast<double>(sum.Bytes) / Mega / sum.CpuSeconds;
    state.counters["rss_mb"] = static_cast<double>(last.Resident) / Mega;
    state.counters["rss_ratio"] = static_cast<double>(last.Resident) / Mega / fileMb;
    state.counters["peak_rss_mb"] = static_cast<double>(last.PeakResident) / Mega;
    state.counters["paints"] = static_cast<double>(sum.PaintsWhileLoading) / n;
    state.counters["rows"] = static_cast<double>(last.Rows);
    if (!last.Note.isEmpty())
        state.SetLabel(last.Note.toStdString());
}

QString GeneratedFile(TCsvContent content)
{
    return QString::fromStdString(TCsvGenerator::EnsureBenchFile(BenchMegabytes(), TCsvFlavor { .Content = content }));
}

void BM_EditorOpenAscii(benchmark::State& state)
{
    static const QString path = GeneratedFile(TCsvContent::Ascii);
    OpenFile(state, path);
}

void BM_EditorOpenMixed(benchmark::State& state)
{
    static const QString path = GeneratedFile(TCsvContent::Mixed);
    OpenFile(state, path);
}

void BM_EditorOpenFile(benchmark::State& state)
{
    OpenFile(state, QString::fromLocal8Bit(qgetenv("TABULON_BENCH_FILE")));
}

// Cancel: opens the mixed file, asks the load to stop once a second's worth of rows is on show,
// and times the request to the completion event, which runs after the worker's thread (and the
// threads it started) have been joined. The file's rows that were read are freed inside that time.
void BM_EditorCancel(benchmark::State& state)
{
    static const QString path = GeneratedFile(TCsvContent::Mixed);
    double sum = 0;
    double worst = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        TBenchDisplay display;
        auto frame = std::make_unique<TEditorFrame>(nullptr, &display);
        frame->resize(1280, 800);
        frame->show();
        auto fileInfo = std::make_shared<TvtnFileInfo>();
        fileInfo->SetFileName(path);
        fileInfo->SetModified(false);
        fileInfo->SetIsNew(false);
        QEventLoop loop;
        std::chrono::steady_clock::time_point requested;
        double seconds = -1;
        QObject::connect(frame.get(), &TEditorFrame::LoadCompleted, &loop, [&]() {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - requested).count();
            loop.quit();
        });
        QTimer::singleShot(1000, &loop, [&]() {
            requested = std::chrono::steady_clock::now();
            frame->CancelLoad();
        });
        frame->OpenFile(fileInfo, false);
        loop.exec();
        if (seconds < 0 || frame->Sheet().UsedRowCount() != 0) {
            state.SkipWithError("the load was not cancelled");
            break;
        }
        state.SetIterationTime(seconds);
        sum += seconds;
        worst = std::max(worst, seconds);
        ++runs;
        frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::malloc_trim(0);
    }
    if (runs > 0) {
        state.counters["cancel_s"] = sum / double(runs);
        state.counters["worst_cancel_s"] = worst;
    }
}

// --open FILE: one open, one line on standard output; exit status 1 when the open failed.
int OpenAndPrint(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        std::fprintf(stderr, "tabulon_bench_editor_open: no such file: %s\n", qPrintable(path));
        return 1;
    }
    const TOpenResult result = OpenOnce(path);
    if (!result.Error.isEmpty()) {
        std::fprintf(stderr, "tabulon_bench_editor_open: %s\n", qPrintable(result.Error));
        return 1;
    }
    if (!result.Note.isEmpty())
        std::fprintf(stderr, "tabulon_bench_editor_open: %s\n", qPrintable(result.Note));
    const double megabytes = static_cast<double>(result.Bytes) / Mega;
    std::printf("first_paint_s=%.3f load_s=%.3f mb_per_s=%.1f cpu_s=%.3f cpu_mb_per_s=%.1f rss_mb=%.1f "
                "rss_ratio=%.2f peak_rss_mb=%.1f paints=%d rows=%d bytes=%lld\n",
        result.FirstPaintSeconds, result.LoadSeconds, megabytes / result.LoadSeconds, result.CpuSeconds,
        megabytes / result.CpuSeconds, static_cast<double>(result.Resident) / Mega,
        static_cast<double>(result.Resident) / static_cast<double>(result.Bytes),
        static_cast<double>(result.PeakResident) / Mega, result.PaintsWhileLoading, result.Rows,
        static_cast<long long>(result.Bytes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The defaults in memory, as the editor registers them; a private settings file keeps the
    // user's settings out and takes the column widths the frame remembers.
    QTemporaryDir settingsFolder;
    RegisterDefaults(InitAppSettingsFromFile(settingsFolder.filePath(QStringLiteral("bench.config"))).Bag());

    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return OpenAndPrint(QString::fromLocal8Bit(argv[2]));

    const int iterations = qEnvironmentVariableIntValue("TABULON_BENCH_ITERATIONS");
    const auto define = [iterations](const char* name, void (*function)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(iterations > 0 ? iterations : 3);
    };
    define("BM_EditorOpenAscii", BM_EditorOpenAscii);
    define("BM_EditorOpenMixed", BM_EditorOpenMixed);
    define("BM_EditorCancel", BM_EditorCancel);
    if (!qEnvironmentVariableIsEmpty("TABULON_BENCH_FILE"))
        define("BM_EditorOpenFile", BM_EditorOpenFile);
    return RunBenchmarks(argc, argv);
}
