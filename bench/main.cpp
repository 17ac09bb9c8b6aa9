// Benchmarks of the library kernels on the cooling run's heat system: the
// memory-bandwidth limit, the Eigen peers and the summary tables.
//
//   fem_bench [--max-rows=N] [--threads=T1,T2,...] [Google Benchmark flags]
//
// --max-rows drops the larger meshes (default 5000000: all sizes); --threads
// lists the team sizes of the tables after the one-thread table (default: all
// threads of the machine).
#include "kernels.h"
#include "table_reporter.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A stream buffer that drops everything: the library's progress lines would
// bury the tables.
class NullBuffer : public std::streambuf {
protected:
  int overflow(int c) override { return c; }
};

} // namespace

int main(int argc, char **argv)
{
  long max_rows = 5000000;
  std::vector<int> thread_counts{1};
  std::string threads = std::to_string(omp_get_max_threads());
  std::vector<char *> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--max-rows=", 11) == 0) max_rows = std::stol(argv[i] + 11);
    else if (std::strncmp(argv[i], "--threads=", 10) == 0) threads = argv[i] + 10;
    else rest.push_back(argv[i]);
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;

  std::ostream table(std::cout.rdbuf());
  table << std::unitbuf;
  NullBuffer null;
  std::cout.rdbuf(&null);

  for (std::size_t start = 0; start < threads.size();) {
    const std::size_t end = std::min(threads.find(',', start), threads.size());
    const int count = std::stoi(threads.substr(start, end - start));
    if (count > 1) thread_counts.push_back(count);
    start = end + 1;
  }
  RegisterKernels(BenchSizes(max_rows), thread_counts);

  TableReporter reporter;
  reporter.SetOutputStream(&table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.rdbuf(table.rdbuf());
  return 0;
}
