// The report over the print dataset: from the Preview command to the first page on screen. A sheet
// of generated business-like rows (ten columns, some values with line breaks) is printed whole (a
// single selected cell): the report reads the dataset once, measures every cell, cuts the pages,
// and the preview window opens and paints its first page. Target: within 1 s for 100,000 cells.
// The same is measured at ten times the size to show how it grows, and the cost of one page (which
// must not depend on the range) and of printing every page to PDF.
//
// Counters: pages, cells, report_MB (the prepared report's content and layout).

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "csv/CsvParser.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"
#include "sheet/SpreadsheetDataset.h"
#include "ui/report/Report.h"
#include "ui/report/ReportPreview.h"
#include "ui/report/ReportPreviewForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Columns = 10;

// A sheet of `rows` rows of ten generated values, built once per size.
TSheet& SheetOfRows(int32_t rows)
{
    static std::map<int32_t, std::unique_ptr<TSheet>> sheets;
    std::unique_ptr<TSheet>& sheet = sheets[rows];
    if (sheet)
        return *sheet;
    const std::string text = TCsvGenerator::Text(2 << 20);
    TvtnCsvParser parser;
    parser.LoadFromMemory(text);
    std::vector<std::vector<std::string>> pool;
    std::vector<std::string_view> values;
    while (parser.ReadRow(values))
        pool.emplace_back(values.begin(), values.end());
    auto store = std::make_unique<CellStore>();
    std::vector<std::string_view> row;
    for (int32_t i = 0; i < rows; ++i) {
        const std::vector<std::string>& source = pool[size_t(i) % pool.size()];
        row.assign(source.begin(), source.begin() + std::min<size_t>(source.size(), Columns));
        store->AppendPackedRow(row, -1, 0);
    }
    sheet = std::make_unique<TSheet>();
    sheet->InstallStore(std::move(store));
    return *sheet;
}

void SetCounters(benchmark::State& state, const TvtnReport& report)
{
    state.counters["pages"] = report.PreparedPageCount();
    state.counters["cells"] = double(report.CrossTab().CellCount());
    state.counters["report_MB"] = double(report.CrossTab().MemoryUsage()) / (1 << 20);
}

// Preview command: prepare, open the preview window, paint what it shows (the first page).
void BM_PreviewFirstPage(benchmark::State& state)
{
    TSheet& sheet = SheetOfRows(int32_t(state.range(0)));
    TvtnSpreadsheetDataset dataset(&sheet);
    TvtnReport report(&dataset);
    for (auto _ : state) {
        report.PrepareReport();
        TvtnReportPreviewForm form(report);
        form.show();
        const QPixmap shown = form.Preview()->viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
    SetCounters(state, report);
}

// Preparing alone: reading the records, measuring them, cutting the pages.
void BM_Prepare(benchmark::State& state)
{
    TSheet& sheet = SheetOfRows(int32_t(state.range(0)));
    TvtnSpreadsheetDataset dataset(&sheet);
    TvtnReport report(&dataset);
    for (auto _ : state)
        report.PrepareReport();
    SetCounters(state, report);
}

// One page at 100 % on a screen-sized image, from the start and from the end of the report.
void BM_PaintOnePage(benchmark::State& state)
{
    TSheet& sheet = SheetOfRows(int32_t(state.range(0)));
    TvtnSpreadsheetDataset dataset(&sheet);
    TvtnReport report(&dataset);
    report.PrepareReport();
    QImage image(TvtnReport::PageSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    const int last = report.PreparedPageCount() - 1;
    for (auto _ : state) {
        for (const int page : { 0, last }) {
            image.fill(Qt::white);
            QPainter painter(&image);
            report.PaintPage(painter, page);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
    SetCounters(state, report);
}

// Every prepared page printed to a PDF file.
void BM_PrintToPdf(benchmark::State& state)
{
    TSheet& sheet = SheetOfRows(int32_t(state.range(0)));
    TvtnSpreadsheetDataset dataset(&sheet);
    TvtnReport report(&dataset);
    report.PrepareReport();
    const QString file = QDir::temp().filePath(QStringLiteral("tabulon-bench-report.pdf"));
    for (auto _ : state) {
        if (!report.ExportToPdf(file))
            state.SkipWithError("cannot write the PDF file");
    }
    state.counters["pdf_MB"] = double(QFile(file).size()) / (1 << 20);
    QFile::remove(file);
    SetCounters(state, report);
}

// 10,000 rows of ten columns: 100,000 cells; 100,000 rows: a million.
BENCHMARK(BM_PreviewFirstPage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prepare)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOnePage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintToPdf)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
