#pragma once

#include <cstdint>

// The common end of every benchmark's main(): Google Benchmark's start, run and shutdown.
// Returns the process's exit status (1 for arguments it does not know).
int RunBenchmarks(int& argc, char** argv);

// The size of the generated benchmark files: TABULON_BENCH_MB MiB, 1024 when unset.
int64_t BenchMegabytes();

// With TABULON_BENCH_WARM set: touches 2 GiB of fresh memory and frees it, so that the next run
// gets pages the guest has used recently (see BenchLoadSave.cpp).
void WarmFreshMemory();
