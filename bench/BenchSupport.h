#pragma once
// What the benchmark programs share: where their generated data lives, the peak memory
// counter, and a main() that prepares the data once before running.

#include <QString>

#include <functional>

namespace kel::bench {

// <KEL_BENCH_DIR>/<name>, or <temp>/<name> without it: each program's data apart, kept
// between runs.
QString benchHome(const QString& name);

// Peak resident memory of this process so far, in MB.
double peakRssMb();

// Initialises Google Benchmark, runs prepare (reporting its failure), then every benchmark.
// Returns the process exit status.
int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

} // namespace kel::bench
