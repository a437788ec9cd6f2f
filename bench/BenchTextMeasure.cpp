// Measuring the values a load stores, with the grid's font ("Tahoma" 8 pt, whatever face it resolves
// to): the old measure, which shapes every non-ASCII value with QFontMetrics::horizontalAdvance,
// against TvtnGridTextMeasure, which sums cached advances. The values are those of the mixed
// benchmark data (names, places and free text in a dozen languages: accented Latin, Cyrillic,
// Greek, Chinese, Japanese, Korean, some emoji), about a third of them non-ASCII.
//
//   BM_OtherText*   only the non-ASCII values, through OtherTextWidth (bytes/s of those values)
//   BM_AllValues*   every value through TextWidth (bytes/s of all values)
//   BM_Rows*        rows through TvtnWidthMeasurer::MeasureRow, as the load's measuring thread does
//                   it, with each measure's own MaxWidthPerByte (values that cannot widen their
//                   column are skipped). The cached measure's bound allows for a tab (a tab stop per
//                   byte); BM_RowsCachedBoundWithoutTabs shows what a bound that leaves tabs out
//                   (two ems per byte) would skip.
//   BM_AsciiValues* the ASCII values alone: the table path, whole pixels against 1/64 pixel
//
// Target: a load runs at about 600 MB/s, and measuring, on a thread of its own, should keep up.
// BM_OtherTextCachedEncodingOfDocument asks a document's file information for the encoding on
// every value, as the editor frame does.

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "csv/CsvParser.h"
#include "csv/FileInfo.h"
#include "csv/TextEncoding.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/GridTextMeasure.h"
#include "workers/SimpleTextMeasure.h"
#include "workers/WidthMeasurer.h"

#include <QApplication>
#include <QFontMetrics>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The measure the editor frame built before: an ASCII table in whole pixels and, for any other
// text, a font of the thread's own shaping the decoded value.
std::shared_ptr<const IvtnTextMeasure> ShapingMeasure(const QFont& font)
{
    const QFontMetrics metrics(font);
    std::array<int32_t, 128> advances {};
    int32_t widest = 0;
    for (int c = 0; c < 128; ++c) {
        advances[size_t(c)] = std::max(0, metrics.horizontalAdvance(QChar(c)));
        widest = std::max(widest, advances[size_t(c)]);
    }
    QFont workerFont;
    workerFont.fromString(font.toString());
    auto fallback = [workerFont](std::string_view text) -> int32_t {
        const QFontMetrics threadMetrics(workerFont);
        return threadMetrics.horizontalAdvance(DecodeText(TTextEncoding::Utf8, text));
    };
    return std::make_shared<TvtnSimpleTextMeasure>(advances, fallback, std::max(widest, metrics.maxWidth()));
}

std::shared_ptr<const IvtnTextMeasure> CachedMeasure(const QFont& font)
{
    return MakeGridTextMeasure(font, [] { return TTextEncoding::Utf8; });
}

// The encoding asked of a document's file information on every value, as the editor frame wires it.
std::shared_ptr<const IvtnTextMeasure> CachedMeasureOfDocument(const QFont& font)
{
    static const auto document = std::make_shared<TvtnFileInfo>();
    std::weak_ptr<IFileInfo> weak = document;
    return MakeGridTextMeasure(font, [weak] {
        const std::shared_ptr<IFileInfo> info = weak.lock();
        return info ? info->TextFormat().Encoding : TTextEncoding::Utf8;
    });
}

// The cached measure with another bound.
class TBoundMeasure : public IvtnTextMeasure
{
public:
    TBoundMeasure(std::shared_ptr<const IvtnTextMeasure> measure, int32_t bound)
        : FMeasure(std::move(measure))
        , FBound(bound)
    {
        SetAdvanceUnits(FMeasure->AdvanceShift(), true);
    }
    const std::array<int32_t, 128>& AsciiAdvances() const override { return FMeasure->AsciiAdvances(); }
    int32_t OtherTextWidth(std::string_view text) const override { return FMeasure->OtherTextWidth(text); }
    int32_t MaxWidthPerByte() const override { return FBound; }

private:
    std::shared_ptr<const IvtnTextMeasure> FMeasure;
    int32_t FBound;
};

struct TData
{
    std::string Arena; // the values back to back, as a load stores them
    std::vector<std::vector<std::string_view>> Rows;
    std::vector<std::string_view> Values;
    std::vector<std::string_view> Other; // values with a byte of 128 or more
    std::vector<std::string_view> Ascii;
    int64_t ValueBytes = 0;
    int64_t OtherBytes = 0;
    int64_t AsciiBytes = 0;
};

const TData& Data()
{
    static const std::unique_ptr<TData> data = [] {
        auto result = std::make_unique<TData>();
        const std::string text = TCsvGenerator::Text(8 << 20, { TCsvContent::Mixed, TCsvLineEnd::CrLf });
        TvtnCsvParser parser;
        parser.LoadFromMemory(text);
        std::vector<std::string_view> values;
        std::vector<std::vector<std::pair<size_t, size_t>>> rows; // offsets into the arena
        while (parser.ReadRow(values)) {
            auto& row = rows.emplace_back();
            for (const std::string_view value : values) {
                row.emplace_back(result->Arena.size(), value.size());
                result->Arena += value;
            }
        }
        for (const auto& row : rows) {
            std::vector<std::string_view>& views = result->Rows.emplace_back();
            for (const auto& [offset, size] : row) {
                const std::string_view value(result->Arena.data() + offset, size);
                views.push_back(value);
                result->Values.push_back(value);
                result->ValueBytes += int64_t(value.size());
                if (IsAscii(value)) {
                    result->Ascii.push_back(value);
                    result->AsciiBytes += int64_t(value.size());
                } else {
                    result->Other.push_back(value);
                    result->OtherBytes += int64_t(value.size());
                }
            }
        }
        return result;
    }();
    return *data;
}

void MeasureOther(benchmark::State& state, const IvtnTextMeasure& measure)
{
    const TData& data = Data();
    for (const std::string_view value : data.Other) // fill the caches once
        benchmark::DoNotOptimize(measure.OtherTextWidth(value));
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string_view value : data.Other)
            total += measure.OtherTextWidth(value);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.OtherBytes);
    state.counters["values"] = double(data.Other.size());
}

void MeasureAll(
    benchmark::State& state, const IvtnTextMeasure& measure, const std::vector<std::string_view>& values, int64_t bytes)
{
    const std::array<int32_t, 128>& advances = measure.AsciiAdvances();
    for (const std::string_view value : values)
        benchmark::DoNotOptimize(measure.TextWidth(advances, value));
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string_view value : values)
            total += measure.TextWidth(advances, value);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void MeasureRows(benchmark::State& state, const IvtnTextMeasure& measure)
{
    const TData& data = Data();
    const std::array<int32_t, 128>& advances = measure.AsciiAdvances();
    const int64_t bound = measure.MaxWidthPerByte();
    for (auto _ : state) {
        // A load's widths start at zero.
        std::vector<int32_t> widths(16, 0);
        for (const auto& row : data.Rows)
            TvtnWidthMeasurer::MeasureRow(measure, advances, bound, row, widths);
        benchmark::DoNotOptimize(widths.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.ValueBytes);
    state.counters["bound"] = double(bound);
}

void BM_OtherTextShaped(benchmark::State& state)
{
    MeasureOther(state, *ShapingMeasure(TEditorFrame::CellFont()));
}

void BM_OtherTextCached(benchmark::State& state)
{
    MeasureOther(state, *CachedMeasure(TEditorFrame::CellFont()));
}

void BM_OtherTextCachedEncodingOfDocument(benchmark::State& state)
{
    MeasureOther(state, *CachedMeasureOfDocument(TEditorFrame::CellFont()));
}

void BM_AllValuesShaped(benchmark::State& state)
{
    MeasureAll(state, *ShapingMeasure(TEditorFrame::CellFont()), Data().Values, Data().ValueBytes);
}

void BM_AllValuesCached(benchmark::State& state)
{
    MeasureAll(state, *CachedMeasure(TEditorFrame::CellFont()), Data().Values, Data().ValueBytes);
}

void BM_RowsShaped(benchmark::State& state)
{
    MeasureRows(state, *ShapingMeasure(TEditorFrame::CellFont()));
}

void BM_RowsCached(benchmark::State& state)
{
    MeasureRows(state, *CachedMeasure(TEditorFrame::CellFont()));
}

void BM_RowsCachedBoundWithoutTabs(benchmark::State& state)
{
    const QFontMetrics metrics(TEditorFrame::CellFont());
    MeasureRows(state,
        TBoundMeasure(CachedMeasure(TEditorFrame::CellFont()), std::max(metrics.maxWidth(), 2 * metrics.height())));
}

void BM_AsciiValuesWholePixels(benchmark::State& state)
{
    MeasureAll(state, *ShapingMeasure(TEditorFrame::CellFont()), Data().Ascii, Data().AsciiBytes);
}

void BM_AsciiValuesFractional(benchmark::State& state)
{
    MeasureAll(state, *CachedMeasure(TEditorFrame::CellFont()), Data().Ascii, Data().AsciiBytes);
}

BENCHMARK(BM_OtherTextShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherTextCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherTextCachedEncodingOfDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllValuesShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllValuesCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsShaped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsCachedBoundWithoutTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiValuesWholePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiValuesFractional)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
