#pragma once
// Summary of a benchmark run: per thread count one table that puts every
// kernel beside the memory-bandwidth limit and beside its Eigen peer.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Who implements a measured kernel.
enum class Implementation { library, eigen };

// What one registered benchmark measures. The benchmark itself reports the
// counters "bytes" (least traffic per call), "calls" (calls per iteration,
// when more than one) and, for iterative solvers, "iterations".
struct Measurement {
  std::string kernel;   // row label; a library kernel and its peer share it
  Implementation implementation;
  int size;             // index of the mesh size, ascending
  long rows;
  int threads;
};

// Remembers what the benchmark of the given name measures.
void RegisterMeasurement(const std::string &benchmark_name, const Measurement &m);

// The kernel whose bandwidth every other one is compared with.
inline const char *const kTriadKernel = "triad (STREAM)";

// Prints Google Benchmark's usual lines while the run goes on and the
// summary tables at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
  TableReporter();
  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

private:
  struct Result {
    double seconds = 0.0;   // per iteration, wall clock
    double bytes = 0.0;     // least traffic per iteration
    double iterations = 0.0;
  };
  void PrintTable(int threads) const;

  std::map<std::string, Result> _results;
};
