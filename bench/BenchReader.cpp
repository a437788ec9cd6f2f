// Tokenizer throughput on the generated benchmark file (TABULON_BENCH_MB MiB, default 1024, written
// once to /tmp): ReadRow() with its string copies, the view fast path, and the tokenizer alone on
// an in-memory text (at most 256 MiB of the same data).

#include "GenerateCsv.h"
#include "RunBenchmarks.h"
#include "csv/CsvParser.h"
#include "csv/CsvTokenizer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& BenchFile()
{
    static const std::string path = TCsvGenerator::EnsureBenchFile(BenchMegabytes());
    return path;
}

void ReadFile(benchmark::State& state, bool views)
{
    const std::string& path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file under /tmp");
        return;
    }
    int64_t rows = 0;
    int64_t values = 0;
    int64_t bytes = 0;
    std::vector<std::string_view> row;
    for (auto _ : state) {
        TvtnCsvParser parser;
        parser.LoadFromFile(QString::fromStdString(path));
        if (views) {
            while (parser.ReadRow(row)) {
                ++rows;
                values += static_cast<int64_t>(row.size());
            }
        } else {
            while (parser.ReadRow()) {
                ++rows;
                values += static_cast<int64_t>(parser.Fields().size());
            }
        }
        bytes += parser.FileSize();
    }
    state.SetBytesProcessed(bytes);
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    state.counters["values"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kAvgIterations);
}

void BM_ReadRowFile(benchmark::State& state)
{
    ReadFile(state, false);
}

void BM_ReadRowViewsFile(benchmark::State& state)
{
    ReadFile(state, true);
}

// The tokenizer alone over text already in memory: no file reads and no copy of the input.
void BM_TokenizeMemory(benchmark::State& state)
{
    static const std::string text = TCsvGenerator::Text(std::min<int64_t>(BenchMegabytes(), 256) * 1024 * 1024);
    std::vector<std::string_view> row;
    int64_t values = 0;
    for (auto _ : state) {
        TCsvTokenizer tokenizer;
        size_t position = 0;
        tokenizer.Reset([&position](char* destination, int64_t count) {
            const size_t n = std::min(static_cast<size_t>(count), text.size() - position);
            std::memcpy(destination, text.data() + position, n);
            position += n;
            return static_cast<int64_t>(n);
        });
        while (tokenizer.NextRow()) {
            tokenizer.Values(row);
            values += static_cast<int64_t>(row.size());
        }
    }
    benchmark::DoNotOptimize(values);
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

} // namespace

BENCHMARK(BM_ReadRowFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRowViewsFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenizeMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
