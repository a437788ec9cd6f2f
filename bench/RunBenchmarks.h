#pragma once

// The common end of every benchmark's main(): Google Benchmark's start, run and shutdown.
// Returns the process's exit status (1 for arguments it does not know).
int RunBenchmarks(int& argc, char** argv);
