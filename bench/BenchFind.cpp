// Find and replace at full size: the generated benchmark file (TABULON_BENCH_MB MiB, default 1024:
// about ten million rows of ten columns) read into packed rows and installed into a TSheet, then
// CountAll, FindNext and FindPrevious over the whole sheet in each match mode. A search for a text
// that occurs nowhere, without wrapping, visits every cell once. bytes_per_second counts the cell
// text of the used range (the file's bytes less delimiters, quotes and line ends).
//
// The last group runs on a small sheet of non-ASCII cells, where every cell that the byte test
// cannot decide is decoded and tested as text.

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "csv/CsvParser.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "sheet/SpreadsheetExplorer.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TFixture
{
    TSheet Sheet;
    int64_t TextBytes = 0;
};

int64_t UsedTextBytes(const TSheet& sheet)
{
    int64_t bytes = 0;
    for (int32_t row = 0; row < sheet.UsedRowCount(); ++row) {
        for (int32_t col = 0; col < sheet.UsedColumnCount(); ++col)
            bytes += int64_t(sheet.Cell(col, row).size());
    }
    return bytes;
}

TFixture& BigSheet()
{
    static std::unique_ptr<TFixture> fixture;
    if (fixture)
        return *fixture;
    fixture = std::make_unique<TFixture>();
    const std::string path = TCsvGenerator::EnsureBenchFile(BenchMegabytes());
    auto store = std::make_unique<CellStore>();
    TvtnCsvParser parser;
    parser.LoadFromFile(QString::fromStdString(path));
    std::vector<std::string_view> values;
    while (parser.ReadRow(values))
        store->AppendPackedRow(values, parser.RowStart(), parser.RowEnd() - parser.RowStart());
    parser.Close();
    fixture->Sheet.InstallStore(std::move(store));
    fixture->TextBytes = UsedTextBytes(fixture->Sheet);
    return *fixture;
}

// Words in several scripts, some of whose upper-case forms hold ASCII letters ("ß" gives "SS").
TFixture& NonAsciiSheet()
{
    static std::unique_ptr<TFixture> fixture;
    if (fixture)
        return *fixture;
    fixture = std::make_unique<TFixture>();
    const char* const words[] = { "Stra\xC3\x9F\x65", "\xC3\x84rger", "caf\xC3\xA9", "\xCE\xB1\xCE\xB2\xCE\xB3",
        "\xD0\xBC\xD0\xB8\xD1\x80", "na\xC3\xAFve", "plain", "\xE6\x9D\xB1\xE4\xBA\xAC" };
    auto store = std::make_unique<CellStore>();
    std::vector<std::string> row(10);
    std::vector<std::string_view> views(10);
    uint64_t state = 12345;
    for (int r = 0; r < 200000; ++r) {
        for (size_t c = 0; c < row.size(); ++c) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            row[c] = std::string(words[(state >> 33) % 8]) + " " + words[(state >> 41) % 8];
            views[c] = row[c];
        }
        store->AppendPackedRow(views, -1, 0);
    }
    fixture->Sheet.InstallStore(std::move(store));
    fixture->TextBytes = UsedTextBytes(fixture->Sheet);
    return *fixture;
}

void SetOptions(bool ignoreCase, bool wrapAround, int mode)
{
    TvtnPropertyBag& bag = AppSettings().Bag();
    bag.SetBool(SKeySearchIgnoreCase, ignoreCase);
    bag.SetBool(SKeySearchWrapAround, wrapAround);
    bag.SetInteger(SKeySearchOptions, mode);
}

enum class TOperation
{
    CountAll,
    FindNext,
    FindPrevious,
};

void RunSearch(
    benchmark::State& state, TFixture& fixture, TOperation operation, const char* findText, bool ignoreCase, int mode)
{
    SetOptions(ignoreCase, false, mode);
    TSheet& sheet = fixture.Sheet;
    // FindNext starts before the first cell's right neighbour, FindPrevious after the last cell:
    // a text that occurs nowhere makes either visit every used cell but one.
    const TCellPosition active = operation == TOperation::FindPrevious
        ? TCellPosition { sheet.UsedColumnCount() - 1, sheet.UsedRowCount() - 1 }
        : TCellPosition { 0, 0 };
    TvtnSpreadsheetExplorer explorer(&sheet, [active] { return active; });
    const QString find = QString::fromUtf8(findText);
    int64_t result = 0;
    for (auto _ : state) {
        switch (operation) {
        case TOperation::CountAll:
            result = explorer.CountAll(find);
            break;
        case TOperation::FindNext:
            result = explorer.FindNext(find).Row;
            break;
        case TOperation::FindPrevious:
            result = explorer.FindPrevious(find).Row;
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.TextBytes);
    state.counters["result"] = double(result);
    state.counters["cells"] = double(int64_t(sheet.UsedColumnCount()) * sheet.UsedRowCount());
}

// The floor: reading every cell of the used range through the store and touching its bytes.
void BM_ReadCellsOnly(benchmark::State& state)
{
    TFixture& fixture = BigSheet();
    const CellStore& store = fixture.Sheet.Store();
    const int32_t rows = store.UsedRowCount();
    const int32_t columns = store.UsedColumnCount();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t col = 0; col < columns; ++col) {
                const std::string_view cell = store.Cell(col, row);
                sum += cell.size() + (cell.empty() ? 0 : uint8_t(cell.back()));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.TextBytes);
}

void BM_CountAll_ContainsIgnoreCase(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::CountAll, "Zephyr", true, 0);
}
void BM_CountAll_ContainsMatchCase(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::CountAll, "zephyr", false, 0);
}
void BM_CountAll_StartsWithIgnoreCase(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::CountAll, "ber", true, 1);
}
void BM_CountAll_FullWordIgnoreCase(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::CountAll, "INVOICE", true, 2);
}
void BM_CountAll_NonAsciiFindText(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::CountAll, "\xC3\xA4rger", true, 0);
}
void BM_FindNext_NotFound(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::FindNext, "no such text", true, 0);
}
void BM_FindNext_NotFoundMatchCase(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::FindNext, "no such text", false, 0);
}
void BM_FindPrevious_NotFound(benchmark::State& state)
{
    RunSearch(state, BigSheet(), TOperation::FindPrevious, "no such text", true, 0);
}
void BM_CountAll_NonAsciiCells_Contains(benchmark::State& state)
{
    RunSearch(state, NonAsciiSheet(), TOperation::CountAll, "ss", true, 0);
}
void BM_CountAll_NonAsciiCells_ContainsAscii(benchmark::State& state)
{
    RunSearch(state, NonAsciiSheet(), TOperation::CountAll, "PLAIN", true, 0);
}
void BM_CountAll_NonAsciiCells_ContainsAccented(benchmark::State& state)
{
    RunSearch(state, NonAsciiSheet(), TOperation::CountAll, "\xC3\xA4rger", true, 0);
}
void BM_CountAll_NonAsciiCells_ContainsAccentedMatchCase(benchmark::State& state)
{
    RunSearch(state, NonAsciiSheet(), TOperation::CountAll, "\xC3\x84rger", false, 0);
}
void BM_CountAll_NonAsciiCells_StartsWith(benchmark::State& state)
{
    RunSearch(state, NonAsciiSheet(), TOperation::CountAll, "\xC3\xA4r", true, 1);
}

// Each pass over the big sheet takes a second or two: a few iterations give a steady figure.
BENCHMARK(BM_ReadCellsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_ContainsIgnoreCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_ContainsMatchCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_StartsWithIgnoreCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_FullWordIgnoreCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_NonAsciiFindText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNext_NotFound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNext_NotFoundMatchCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindPrevious_NotFound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountAll_NonAsciiCells_Contains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAll_NonAsciiCells_ContainsAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAll_NonAsciiCells_ContainsAccented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAll_NonAsciiCells_ContainsAccentedMatchCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAll_NonAsciiCells_StartsWith)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Options live in memory only: a settings file of its own that is never written.
    InitAppSettingsFromFile(QDir::temp().filePath(QStringLiteral("tabulon-bench-find.config")));
    return RunBenchmarks(argc, argv);
}
