// The sheet engine at full size: the generated benchmark file (TABULON_BENCH_MB MiB, default
// 1024: about ten million rows of ten columns, written once to /tmp) read with the CSV parser
// into packed rows and installed into a TSheet; then the grid operations the editor offers,
// each with its undo, and the sort.
//
// Counters of "Store": rows, cells, bytes_per_cell (the store's own bytes per cell) and
// rss_ratio (the process's resident memory with the sheet loaded, divided by the file size).

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "csv/CsvParser.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"

#include <QCoreApplication>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

struct TFixture
{
    TSheet Sheet;
    int64_t FileBytes = 0;
    int64_t Cells = 0;
    double LoadSeconds = 0;
    // The first insert at the top after the load, and its undo: they also move the row order's
    // gap from the end (where the load left it) to the top.
    double FirstInsertMs = 0;
    double FirstUndoMs = 0;
    int64_t ResidentBefore = 0;
    int64_t ResidentAfter = 0;
};

TFixture& Fixture()
{
    static std::unique_ptr<TFixture> fixture;
    if (fixture)
        return *fixture;
    fixture = std::make_unique<TFixture>();
    const std::string path = TCsvGenerator::EnsureBenchFile(BenchMegabytes());
    fixture->ResidentBefore = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    auto store = std::make_unique<CellStore>();
    TvtnCsvParser parser;
    parser.LoadFromFile(QString::fromStdString(path));
    fixture->FileBytes = parser.FileSize();
    std::vector<std::string_view> values;
    while (parser.ReadRow(values)) {
        store->AppendPackedRow(values, parser.RowStart(), parser.RowEnd() - parser.RowStart());
        fixture->Cells += int64_t(values.size());
    }
    parser.Close();
    fixture->Sheet.InstallStore(std::move(store));
    fixture->LoadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fixture->ResidentAfter = ResidentBytes();
    using TMs = std::chrono::duration<double, std::milli>;
    auto t0 = std::chrono::steady_clock::now();
    fixture->Sheet.InsertCells({ 0, 0, 0, 999 }, idmRows);
    auto t1 = std::chrono::steady_clock::now();
    fixture->Sheet.Undo();
    auto t2 = std::chrono::steady_clock::now();
    fixture->Sheet.ClearHistory();
    fixture->FirstInsertMs = TMs(t1 - t0).count();
    fixture->FirstUndoMs = TMs(t2 - t1).count();
    return *fixture;
}

void Store(benchmark::State& state)
{
    for (auto _ : state) {
        TFixture& f = Fixture();
        benchmark::DoNotOptimize(f.Sheet.UsedRowCount());
    }
    TFixture& f = Fixture();
    const CellStore& store = f.Sheet.Store();
    state.counters["rows"] = double(store.StoredRowExtent());
    state.counters["cells"] = double(f.Cells);
    state.counters["file_mb"] = double(f.FileBytes) / 1e6;
    state.counters["load_s"] = f.LoadSeconds;
    state.counters["store_mb"] = double(store.MemoryUsage()) / 1e6;
    state.counters["bytes_per_cell"] = double(store.MemoryUsage()) / double(std::max<int64_t>(f.Cells, 1));
    state.counters["overhead_per_cell"]
        = double(store.MemoryUsage() - f.FileBytes) / double(std::max<int64_t>(f.Cells, 1));
    state.counters["rss_mb"] = double(f.ResidentAfter) / 1e6;
    state.counters["first_insert_ms"] = f.FirstInsertMs;
    state.counters["first_undo_ms"] = f.FirstUndoMs;
    state.counters["rss_ratio"] = double(f.ResidentAfter) / double(std::max<int64_t>(f.FileBytes, 1));
}

// Times `op` per iteration; `undo` runs untimed after it (or is the timed part when undoTimed).
template <typename Op> void TimeWithUndo(benchmark::State& state, Op op, bool undoTimed)
{
    TSheet& sheet = Fixture().Sheet;
    for (auto _ : state) {
        if (undoTimed) {
            state.PauseTiming();
            op(sheet);
            state.ResumeTiming();
            sheet.Undo();
        } else {
            op(sheet);
            state.PauseTiming();
            sheet.Undo();
            state.ResumeTiming();
        }
    }
    sheet.ClearHistory();
    state.counters["rows"] = double(sheet.StoredRowExtent());
}

void HideRows(TSheet& sheet)
{
    const int32_t mid = sheet.StoredRowExtent() / 2;
    sheet.HideRows(mid, mid + 999);
}

void ShowRows(TSheet& sheet)
{
    // The rows were hidden without a step, so the undo of Show hides them again.
    const int32_t mid = sheet.StoredRowExtent() / 2;
    sheet.ShowRows(mid, mid + 999);
}

void InsertRowsAtTop(TSheet& sheet)
{
    sheet.InsertCells({ 0, 0, 0, 999 }, idmRows);
}

void DeleteRowsAtTop(TSheet& sheet)
{
    sheet.DeleteCells({ 0, 0, 0, 999 }, idmRows);
}

void MoveColumn(TSheet& sheet)
{
    MoveColumnRight(sheet, 0);
}

void HideRows1000(benchmark::State& s)
{
    TimeWithUndo(s, HideRows, false);
}
void HideRows1000Undo(benchmark::State& s)
{
    TimeWithUndo(s, HideRows, true);
}
void ShowRows1000(benchmark::State& s)
{
    TSheet& sheet = Fixture().Sheet;
    sheet.SuspendUndo();
    HideRows(sheet);
    sheet.ResumeUndo();
    TimeWithUndo(s, ShowRows, false);
    sheet.SuspendUndo();
    ShowRows(sheet);
    sheet.ResumeUndo();
}
void InsertRows1000AtTop(benchmark::State& s)
{
    TimeWithUndo(s, InsertRowsAtTop, false);
}
void InsertRows1000AtTopUndo(benchmark::State& s)
{
    TimeWithUndo(s, InsertRowsAtTop, true);
}
void DeleteRows1000AtTop(benchmark::State& s)
{
    TimeWithUndo(s, DeleteRowsAtTop, false);
}
void DeleteRows1000AtTopUndo(benchmark::State& s)
{
    TimeWithUndo(s, DeleteRowsAtTop, true);
}
void MoveColumnRight(benchmark::State& s)
{
    TimeWithUndo(s, MoveColumn, false);
}
void MoveColumnRightUndo(benchmark::State& s)
{
    TimeWithUndo(s, MoveColumn, true);
}

void ScrollGeometry(benchmark::State& state)
{
    // Pixel offset of the last row and the row under a pixel near the end, with rows hidden.
    TSheet& sheet = Fixture().Sheet;
    sheet.SuspendUndo();
    HideRows(sheet);
    const int32_t last = sheet.StoredRowExtent() - 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet.RowOffset(last));
        benchmark::DoNotOptimize(sheet.RowAt(sheet.RowOffset(last) - 5));
    }
    ShowRows(sheet);
    sheet.ResumeUndo();
}

void Sort(benchmark::State& state, int32_t column)
{
    TSheet& sheet = Fixture().Sheet;
    const TSortKey keys[] = { { column, false } };
    const TRect all { 0, 0, sheet.StoredColumnExtent() - 1, sheet.StoredRowExtent() - 1 };
    double undoSeconds = 0;
    for (auto _ : state) {
        SortRange(sheet, keys, all);
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        sheet.Undo();
        undoSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    sheet.ClearHistory();
    state.counters["rows"] = double(sheet.StoredRowExtent());
    state.counters["undo_s"] = undoSeconds / double(state.iterations());
}

void SortNumericKey(benchmark::State& s)
{
    Sort(s, 2);
}
void SortTextKey(benchmark::State& s)
{
    Sort(s, 4);
}

// A bulk edit over one whole column of every row: the edit timed, then its undo and redo;
// rss_growth_mb is the resident memory the edit added (with its undo record), and
// bytes_per_row that growth per touched row less the new text.
template <typename Op> void BulkEdit(benchmark::State& state, Op op, int64_t textPerRow)
{
    TSheet& sheet = Fixture().Sheet;
    using TSeconds = std::chrono::duration<double>;
    double undoSeconds = 0;
    double redoSeconds = 0;
    int64_t growth = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        rows = op(sheet);
        state.PauseTiming();
        growth = ResidentBytes() - before;
        auto t0 = std::chrono::steady_clock::now();
        sheet.Undo();
        auto t1 = std::chrono::steady_clock::now();
        sheet.Redo();
        auto t2 = std::chrono::steady_clock::now();
        sheet.Undo();
        undoSeconds += TSeconds(t1 - t0).count();
        redoSeconds += TSeconds(t2 - t1).count();
        sheet.ClearHistory();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["undo_s"] = undoSeconds / n;
    state.counters["redo_s"] = redoSeconds / n;
    state.counters["rss_growth_mb"] = double(growth) / 1e6;
    state.counters["bytes_per_row"] = double(growth - textPerRow * rows) / double(std::max<int64_t>(rows, 1));
}

void ClearWholeColumn(benchmark::State& s)
{
    BulkEdit(
        s,
        [](TSheet& sheet) {
            sheet.ClearCells({ 2, 0, 2, CellStore::MaxRows - 1 });
            return int64_t(sheet.StoredRowExtent());
        },
        0);
}

// A value pasted into a whole column: what the grid's tiled paste does past its per-copy steps.
void PasteValueIntoColumn(benchmark::State& s)
{
    static const std::string value = "pasted";
    BulkEdit(
        s,
        [](TSheet& sheet) {
            TSheet::TCellWriter writer(sheet, QStringLiteral("Paste"));
            const int32_t rows = sheet.StoredRowExtent();
            for (int32_t row = 0; row < rows; ++row)
                writer.Set(3, row, value);
            writer.Finish();
            return writer.RowsWritten();
        },
        int64_t(value.size()));
}

// Replace All's loop over a column whose every value matches (the matcher here: not empty).
void ReplaceAllInColumn(benchmark::State& s)
{
    static const std::string value = "replaced";
    BulkEdit(
        s,
        [](TSheet& sheet) {
            TSheet::TCellWriter writer(sheet, QStringLiteral("ReplaceAll"));
            const int32_t rows = sheet.UsedRowCount();
            for (int32_t row = 0; row < rows; ++row)
                if (!sheet.Cell(1, row).empty())
                    writer.Set(1, row, value);
            writer.Finish();
            return writer.RowsWritten();
        },
        int64_t(value.size()));
}

BENCHMARK(Store)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ClearWholeColumn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PasteValueIntoColumn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllInColumn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HideRows1000)->Unit(benchmark::kMillisecond);
BENCHMARK(HideRows1000Undo)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowRows1000)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRows1000AtTop)->Unit(benchmark::kMillisecond);
BENCHMARK(InsertRows1000AtTopUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteRows1000AtTop)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteRows1000AtTopUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveColumnRight)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveColumnRightUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollGeometry)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortNumericKey)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SortTextKey)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
