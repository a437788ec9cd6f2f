// The grid at full size: a sheet of ten million generated rows (ten columns of business-like
// data, cycled from a pool of parsed rows) shown in a TvtnSpreadSheet whose viewport is exactly
// 1920 x 1080 pixels, rendered offscreen into a QImage at the top, the middle and the end of the
// sheet, also with rows hidden all over it. Then the jump to the last row (Ctrl+Down) and back,
// and hit tests across the viewport. Paint cost must not depend on the sheet's size, so the three
// positions should cost the same (target: 5 ms or less per full paint).
//
// TABULON_BENCH_ROWS overrides the row count (default 10,000,000).

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "csv/CsvParser.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int32_t BenchRows()
{
    const char* value = std::getenv("TABULON_BENCH_ROWS");
    const long long rows = value != nullptr ? std::atoll(value) : 0;
    return rows > 0 ? int32_t(rows) : 10'000'000;
}

struct TFixture
{
    std::unique_ptr<TvtnSpreadSheet> Grid;
    QImage Image;
    int32_t Rows = 0;
};

TFixture& Fixture()
{
    static std::unique_ptr<TFixture> fixture;
    if (fixture)
        return *fixture;
    fixture = std::make_unique<TFixture>();
    fixture->Rows = BenchRows();

    // A pool of parsed rows, appended over and over as packed rows (the load worker's format).
    const std::string text = TCsvGenerator::Text(4 << 20);
    TvtnCsvParser parser;
    parser.LoadFromMemory(text);
    std::vector<std::vector<std::string>> pool;
    std::vector<std::string_view> values;
    while (parser.ReadRow(values))
        pool.emplace_back(values.begin(), values.end());
    auto store = std::make_unique<CellStore>();
    std::vector<std::string_view> row;
    for (int32_t i = 0; i < fixture->Rows; ++i) {
        const std::vector<std::string>& source = pool[size_t(i) % pool.size()];
        row.assign(source.begin(), source.end());
        store->AppendPackedRow(row, -1, 0);
    }

    fixture->Grid = std::make_unique<TvtnSpreadSheet>();
    TvtnSpreadSheet& grid = *fixture->Grid;
    grid.Sheet()->InstallStore(std::move(store));
    grid.Sheet()->SetDefaultColumnWidth(110);
    grid.resize(1920, 1080);
    grid.show();
    QCoreApplication::processEvents();
    // Make the viewport itself 1920 x 1080 (the frame and scroll bars come on top).
    const QSize extra = grid.size() - grid.viewport()->size();
    grid.resize(QSize(1920, 1080) + extra);
    QCoreApplication::processEvents();
    grid.SetSelection(TRect { 1, 1, 3, 8 }, 1, 1);
    fixture->Image = QImage(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    return *fixture;
}

void PaintAt(benchmark::State& state, int32_t row)
{
    TFixture& fixture = Fixture();
    TvtnSpreadSheet& grid = *fixture.Grid;
    grid.SetTopLeft(0, row);
    for (auto _ : state) {
        grid.viewport()->render(&fixture.Image);
        benchmark::ClobberMemory();
    }
    const TRect visible = grid.VisibleRange();
    state.counters["first_row"] = double(grid.FirstVisibleRow());
    state.counters["visible_cells"] = double(visible.Width() * visible.Height());
    state.counters["viewport_w"] = grid.viewport()->width();
    state.counters["viewport_h"] = grid.viewport()->height();
}

void BM_PaintTop(benchmark::State& state)
{
    PaintAt(state, 0);
}

void BM_PaintMiddle(benchmark::State& state)
{
    PaintAt(state, Fixture().Rows / 2);
}

void BM_PaintEnd(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    PaintAt(state, fixture.Rows - 1080 / TvtnSpreadSheet::DefaultRowHeight);
}

// The default column width of 64 pixels: about 1,500 cells on screen instead of about 900.
void BM_PaintMiddleDefaultWidths(benchmark::State& state)
{
    TSheet& sheet = *Fixture().Grid->Sheet();
    sheet.SetDefaultColumnWidth(TvtnSpreadSheet::DefaultColumnWidth);
    PaintAt(state, Fixture().Rows / 2);
    sheet.SetDefaultColumnWidth(110);
}

// Page Down through the middle of the sheet: every paint shows rows it has not shown before.
void BM_PaintPagingDown(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    TvtnSpreadSheet& grid = *fixture.Grid;
    int32_t top = fixture.Rows / 4;
    const int32_t page = 1080 / TvtnSpreadSheet::DefaultRowHeight;
    for (auto _ : state) {
        grid.SetTopLeft(0, top);
        grid.viewport()->render(&fixture.Image);
        top += page;
        if (top > fixture.Rows - page)
            top = 0;
    }
}

// Every 97th row hidden over the whole sheet (about 100,000 runs in the row axis).
void BM_PaintMiddleWithHiddenRows(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    TSheet& sheet = *fixture.Grid->Sheet();
    sheet.SuspendUndo();
    for (int32_t row = 0; row < fixture.Rows; row += 97)
        sheet.HideRows(row, row);
    sheet.ResumeUndo();
    PaintAt(state, fixture.Rows / 2);
    sheet.SuspendUndo();
    sheet.ShowRows(0, fixture.Rows - 1);
    sheet.ResumeUndo();
}

void SendKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &press);
}

// Ctrl+Down to the last used row and Ctrl+Up back to row 1, each followed by a full paint.
void BM_JumpToLastRowAndBack(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    TvtnSpreadSheet& grid = *fixture.Grid;
    grid.SetTopLeft(0, 0);
    grid.SetActiveCell(0, 0);
    for (auto _ : state) {
        SendKey(grid, Qt::Key_Down, Qt::ControlModifier);
        grid.viewport()->render(&fixture.Image);
        SendKey(grid, Qt::Key_Up, Qt::ControlModifier);
        grid.viewport()->render(&fixture.Image);
    }
    SendKey(grid, Qt::Key_Down, Qt::ControlModifier);
    state.counters["last_row_active"] = double(grid.ActiveRow());
    state.counters["first_visible"] = double(grid.FirstVisibleRow());
}

// Hit tests on a 40 x 40 grid of points over the viewport, at the end of the sheet.
void BM_HitTest(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    TvtnSpreadSheet& grid = *fixture.Grid;
    grid.SetTopLeft(0, fixture.Rows - 1080 / TvtnSpreadSheet::DefaultRowHeight);
    const QSize size = grid.viewport()->size();
    int64_t found = 0;
    for (auto _ : state) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                found += grid.HitTest(QPoint(x * size.width() / 40, y * size.height() / 40)).Row;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * 1600);
}

BENCHMARK(BM_PaintTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddleDefaultWidths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPagingDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddleWithHiddenRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToLastRowAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
