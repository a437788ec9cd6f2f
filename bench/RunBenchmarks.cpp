/*
 * Shared helpers for benchmark mains: running Google Benchmark, sizing the data from
 * TABULON_BENCH_MB, and optionally touching fresh memory first.
 */
#include "RunBenchmarks.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

int64_t BenchMegabytes()
{
    const char* value = std::getenv("TABULON_BENCH_MB");
    // atoll yields 0 for text that is not a number, so unset, invalid or non-positive values all
    // fall back to 1024.
    const long long megabytes = value != nullptr ? std::atoll(value) : 0;
    return megabytes > 0 ? megabytes : 1024;
}

void WarmFreshMemory()
{
    static const bool warm = std::getenv("TABULON_BENCH_WARM") != nullptr;
    if (!warm)
        return;
    std::vector<char> memory(size_t(2) << 30);
    // Writing one byte every 4096 bytes makes the system supply each page of that size.
    for (size_t i = 0; i < memory.size(); i += 4096)
        memory[i] = 1;
    benchmark::DoNotOptimize(memory.data());
}
