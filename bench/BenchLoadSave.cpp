// The file workers end to end on the generated benchmark file (TABULON_BENCH_MB MiB, default 1024,
// written once to /tmp): the load worker reading, tokenizing, storing and measuring into a sheet,
// and the save worker writing that sheet back (to /tmp, and to /dev/shm to leave the disk out; there
// also with "Keep unchanged rows" on and one cell changed). Each run goes through
// the real thread and the main thread's event loop, as in the editor; times are wall-clock.
//
// Counters: rss_mb is the process's resident memory with the loaded sheet, rss_ratio that divided
// by the file size (the target is at most 1.5). cpu_bytes_per_second divides the bytes by the CPU
// time of the whole process (both threads), which stays meaningful on a machine busy with other
// work, where wall-clock figures are not. worker_cpu_bytes_per_second divides them by the CPU time of
// the load worker's own thread (width measuring and memory preparation run beside it).
//
// TABULON_BENCH_WARM=1 touches 2 GiB of fresh memory and gives it back before each timed run, outside
// the timing. On a virtual machine whose host provides guest memory lazily, the first touch of a
// page the guest has not used lately can cost several times what the kernel's own zeroing does
// (measured here: 0.9 to 2.5 s per GiB against 0.5 s), and loads and saves touch a gigabyte of new
// memory each. Run both ways: without it the figures include that cost of the machine, with it
// they show the program's own speed.

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "sheet/Sheet.h"
#include "workers/CsvLoadThread.h"
#include "workers/CsvSaveThread.h"
#include "workers/SimpleTextMeasure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string& BenchFile()
{
    static const std::string path = TCsvGenerator::EnsureBenchFile(BenchMegabytes());
    return path;
}

double ProcessCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SetCpuRate(benchmark::State& state, int64_t bytes, double cpuSeconds)
{
    if (cpuSeconds > 0)
        state.counters["cpu_bytes_per_second"] = static_cast<double>(bytes) / cpuSeconds;
}

int64_t ResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * ::sysconf(_SC_PAGESIZE) : 0;
}

void RunWorker(TvtnFileWorker& worker)
{
    QEventLoop loop;
    worker.OnTerminate = [&loop](TvtnFileWorker&) { loop.quit(); };
    worker.Start();
    loop.exec();
}

std::shared_ptr<TvtnFileInfo> MakeFileInfo(const std::string& path)
{
    auto fileInfo = std::make_shared<TvtnFileInfo>();
    fileInfo->SetFileName(QString::fromStdString(path));
    fileInfo->SetDelimiter(',');
    return fileInfo;
}

// Returns false (and fails the benchmark) when the load reports an error.
bool Load(benchmark::State& state, TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo, bool measure,
    double* workerCpu = nullptr)
{
    TvtnCsvLoadThread loader;
    loader.SetFileInfo(fileInfo);
    loader.SetSheet(&sheet);
    if (measure)
        loader.SetTextMeasure(std::make_shared<TvtnSimpleTextMeasure>());
    RunWorker(loader);
    if (loader.Error() != nullptr) {
        state.SkipWithError(loader.Error()->Message().toStdString().c_str());
        return false;
    }
    if (workerCpu != nullptr)
        *workerCpu += loader.CpuSeconds();
    return true;
}

void LoadFile(benchmark::State& state, bool measure)
{
    const std::string& path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file under /tmp");
        return;
    }
    const int64_t fileSize = QFile(QString::fromStdString(path)).size();
    int64_t bytes = 0;
    int64_t resident = 0;
    double cpuSeconds = 0;
    double workerCpuSeconds = 0;
    for (auto _ : state) {
        // The sheet of the previous run is given back outside the timing: freeing it is not part
        // of a load.
        state.PauseTiming();
        auto sheet = std::make_unique<TSheet>();
        WarmFreshMemory();
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        if (!Load(state, *sheet, MakeFileInfo(path), measure, &workerCpuSeconds))
            return;
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        bytes += fileSize;
        state.PauseTiming();
        resident = ResidentBytes();
        sheet.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    SetCpuRate(state, bytes, cpuSeconds);
    if (workerCpuSeconds > 0)
        state.counters["worker_cpu_bytes_per_second"] = static_cast<double>(bytes) / workerCpuSeconds;
    state.counters["rss_mb"] = static_cast<double>(resident) / (1024.0 * 1024.0);
    state.counters["rss_ratio"] = static_cast<double>(resident) / static_cast<double>(fileSize);
}

void BM_LoadWorker(benchmark::State& state)
{
    LoadFile(state, true);
}

// The same without measuring text widths, as tabulon-cli loads.
void BM_LoadWorkerNoWidths(benchmark::State& state)
{
    LoadFile(state, false);
}

// Saves the sheet through fileInfo once per iteration and sets the rate counters; returns the rows
// the last save copied from its source.
int64_t SaveRepeatedly(benchmark::State& state, TSheet& sheet, const std::shared_ptr<TvtnFileInfo>& fileInfo)
{
    int64_t bytes = 0;
    int64_t copied = 0;
    double cpuSeconds = 0;
    double workerCpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WarmFreshMemory();
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        TvtnCsvSaveThread saver;
        saver.SetFileInfo(fileInfo);
        saver.SetSheet(&sheet);
        RunWorker(saver);
        if (saver.Error() != nullptr) {
            state.SkipWithError(saver.Error()->Message().toStdString().c_str());
            break;
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        workerCpuSeconds += saver.CpuSeconds();
        bytes += saver.BytesWritten();
        copied = saver.RowsCopied();
    }
    QFile::remove(fileInfo->FileName());
    state.SetBytesProcessed(bytes);
    SetCpuRate(state, bytes, cpuSeconds);
    if (workerCpuSeconds > 0)
        state.counters["worker_cpu_bytes_per_second"] = static_cast<double>(bytes) / workerCpuSeconds;
    return copied;
}

// Saves into folder (the benchmark file's own on disk, or a memory file system).
void SaveFile(benchmark::State& state, const std::string& folder)
{
    const std::string& path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file under /tmp");
        return;
    }
    TSheet sheet;
    if (!Load(state, sheet, MakeFileInfo(path), false))
        return;
    SaveRepeatedly(state, sheet, MakeFileInfo(folder + "/tabulon-bench-saved.csv"));
}

// The save as the editor does it, fsync included: on disk its speed is the disk's.
void BM_SaveWorker(benchmark::State& state)
{
    SaveFile(state, "/tmp");
}

// The same into /dev/shm (memory): what formatting and writing cost without the disk.
void BM_SaveWorkerToMemory(benchmark::State& state)
{
    if (::access("/dev/shm", W_OK) != 0) {
        state.SkipWithError("no writable /dev/shm");
        return;
    }
    SaveFile(state, "/dev/shm");
}

// Saving with "Keep unchanged rows" on after one cell in the middle was changed, into /dev/shm:
// every other row is copied from the source as it was read. The first save copies from the
// loaded file; each later one from the previous output, which the save made the new source.
void BM_SaveKeepingRowsToMemory(benchmark::State& state)
{
    const std::string& path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file under /tmp");
        return;
    }
    if (::access("/dev/shm", W_OK) != 0) {
        state.SkipWithError("no writable /dev/shm");
        return;
    }
    TSheet sheet;
    const std::shared_ptr<TvtnFileInfo> fileInfo = MakeFileInfo(path);
    if (!Load(state, sheet, fileInfo, false))
        return;
    AppSettings().Bag().SetBool(SKeyKeepUnchangedRows, true);
    sheet.SetCell(0, sheet.UsedRowCount() / 2, "changed");
    fileInfo->SetFileName(QStringLiteral("/dev/shm/tabulon-bench-kept.csv"));
    const int64_t copied = SaveRepeatedly(state, sheet, fileInfo);
    AppSettings().Bag().SetBool(SKeyKeepUnchangedRows, false);
    state.counters["rows_copied"] = static_cast<double>(copied);
}

BENCHMARK(BM_LoadWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadWorkerNoWidths)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveWorkerToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveKeepingRowsToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The workers read the quoting settings; a private settings file keeps the user's out of it.
    QTemporaryDir settingsFolder;
    RegisterDefaults(InitAppSettingsFromFile(settingsFolder.filePath(QStringLiteral("bench.config"))).Bag());
    return RunBenchmarks(argc, argv);
}
