#pragma once
// Where the benchmarks put the files they write: $ORVELLE_BENCH_DIR when set, else
// orvelle_bench in the system's temporary folder; made when missing.

#include <filesystem>

std::filesystem::path BenchOutputDir();
