/*
 * Keeps the fastest run of every benchmark and prints the registered ones as one table per thread
 * count. Registrations and results meet only through the benchmark name, so the name passed to
 * RegisterMeasurement must equal the function name Google Benchmark reports. ReportRuns fills
 * _results while the benchmarks run; Finalize then finds the thread counts that have results and
 * calls PrintTable for each. A registered benchmark without a usable run has no entry in _results
 * and is left out.
 */
#include "table_reporter.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

namespace {

struct Registry {
  // Registering a name again replaces its measurement here but adds a second entry to order;
  // PrintTable then fills the same cell twice, so no row is doubled.
  std::map<std::string, Measurement> by_name;
  std::vector<std::string> order; // registration order, which orders the table rows
};

Registry &registry()
{
  // Built on first use, so registrations made during static initialisation work whatever order the
  // source files are initialised in.
  static Registry r;
  return r;
}

std::string format_time(double seconds)
{
  char text[32];
  // Every branch yields nine characters for values that fit, hence the blank after "s", so the
  // units line up. 2.5e-4 s becomes " 250.0 us".
  if (seconds < 1e-6) std::snprintf(text, sizeof text, "%6.0f ns", seconds * 1e9);
  else if (seconds < 1e-3) std::snprintf(text, sizeof text, "%6.1f us", seconds * 1e6);
  else if (seconds < 1.0) std::snprintf(text, sizeof text, "%6.1f ms", seconds * 1e3);
  else std::snprintf(text, sizeof text, "%6.2f s ", seconds);
  return text;
}

std::string format_ratio(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%6.2f", value);
  return text;
}

} // namespace

void RegisterMeasurement(const std::string &benchmark_name, const Measurement &m)
{
  registry().by_name[benchmark_name] = m;
  registry().order.push_back(benchmark_name);
}

TableReporter::TableReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

void TableReporter::ReportRuns(const std::vector<Run> &runs)
{
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run &run : runs) {
    // Aggregates of repeated runs (mean, deviation) are no timings of their own; a small deviation
    // would otherwise win as the fastest run.
    if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
    // A counter the benchmark did not set reads as 0, which the table shows as a dash or an empty
    // note.
    const auto counter = [&](const char *key) {
      const auto it = run.counters.find(key);
      return it == run.counters.end() ? 0.0 : it->second.value;
    };
    // Collective kernels are timed as several calls per iteration.
    const double calls = std::max(1.0, counter("calls"));
    // The accumulated time covers all iterations: 2 s over 100 iterations of 10 calls each give 2
    // ms per call.
    const double seconds =
        run.real_accumulated_time / static_cast<double>(run.iterations) / calls;
    // A new entry starts with 0 seconds, which the test below takes as "no run yet".
    Result &result = _results[run.run_name.function_name];
    // Of repeated runs the fastest is kept: the machine is shared, and
    // interference only ever adds time.
    if (result.seconds > 0.0 && result.seconds <= seconds) continue;
    result.seconds = seconds;
    result.bytes = counter("bytes");
    result.iterations = counter("iterations");
  }
}

void TableReporter::Finalize()
{
  // The set sorts the counts, so the tables come in ascending order of threads.
  std::set<int> thread_counts;
  for (const auto &[name, m] : registry().by_name)
    if (_results.count(name)) thread_counts.insert(m.threads);
  for (const int threads : thread_counts) PrintTable(threads);
}

void TableReporter::PrintTable(int threads) const
{
  const Registry &reg = registry();
  std::ostream &out = GetOutputStream();

  // The best triad of the run, as STREAM reports it.
  double triad = 0.0;
  for (const auto &[name, m] : reg.by_name)
    if (m.kernel == kTriadKernel && m.threads == threads && _results.count(name)) {
      const Result &r = _results.at(name);
      triad = std::max(triad, r.bytes / r.seconds);
    }

  // kernel -> size -> implementation -> benchmark name
  std::vector<std::string> kernels;
  // The inner map ascends by size, so the row before is the next smaller measured size; the order
  // of kernels is kept apart in the vector.
  std::map<std::string, std::map<int, std::map<Implementation, std::string>>> cells;
  std::map<int, long> rows_of_size;
  for (const std::string &name : reg.order) {
    const Measurement &m = reg.by_name.at(name);
    if (m.threads != threads || !_results.count(name) || m.kernel == kTriadKernel) continue;
    if (!cells.count(m.kernel)) kernels.push_back(m.kernel);
    cells[m.kernel][m.size][m.implementation] = name;
    rows_of_size[m.size] = m.rows;
  }

  char line[512];
  out << "\n== " << threads << (threads == 1 ? " thread" : " threads");
  std::snprintf(line, sizeof line, ": triad %.1f GB/s ==\n", triad * 1e-9);
  out << line;
  std::snprintf(line, sizeof line, "%-40s %9s %10s %9s %7s %6s %10s %7s %7s %6s  %s\n",
                "kernel", "rows", "time", "min MB", "GB/s", "triad", "Eigen", "E/fem",
                "t/prev", "n/prev", "note");
  out << line;
  for (const std::string &kernel : kernels) {
    double previous_seconds = 0.0;
    long previous_rows = 0;
    for (const auto &[size, impls] : cells.at(kernel)) {
      // A size is entered only together with an implementation, so where the library's is absent
      // the Eigen one exists and fills the row itself.
      const bool peer_only = !impls.count(Implementation::library);
      const std::string &main_name =
          impls.at(peer_only ? Implementation::eigen : Implementation::library);
      const Result &r = _results.at(main_name);
      const double bandwidth = r.bytes / r.seconds;
      std::string eigen = "", ratio = "";
      if (!peer_only && impls.count(Implementation::eigen)) {
        const double eigen_seconds = _results.at(impls.at(Implementation::eigen)).seconds;
        eigen = format_time(eigen_seconds);
        // Above 1 the library is faster: 3 ms for Eigen against 2 ms give 1.50.
        ratio = format_ratio(eigen_seconds / r.seconds);
      }
      std::string growth = "", row_growth = "";
      // The first size of a kernel has nothing to compare with and leaves both columns blank. Time
      // growing by 4.10 while the rows grow by 4.00 means nearly linear cost.
      if (previous_seconds > 0.0) {
        growth = format_ratio(r.seconds / previous_seconds);
        row_growth = format_ratio(static_cast<double>(rows_of_size[size]) / previous_rows);
      }
      std::string note;
      if (r.iterations > 0.0) note = std::to_string(static_cast<long>(r.iterations)) + " it";
      const std::string label = peer_only ? kernel + " [Eigen]" : kernel;
      // The dashes fill the same 24 characters as the three formatted numbers, which keeps the
      // later columns in place.
      char traffic[64] = "        -       -      -";
      if (r.bytes > 0.0)
        std::snprintf(traffic, sizeof traffic, "%9.1f %7.2f %5.0f%%", r.bytes * 1e-6,
                      bandwidth * 1e-9, triad > 0.0 ? 100.0 * bandwidth / triad : 0.0);
      std::snprintf(line, sizeof line, "%-40s %9ld %10s %s %10s %7s %7s %6s  %s\n",
                    label.c_str(), rows_of_size[size], format_time(r.seconds).c_str(), traffic,
                    eigen.c_str(), ratio.c_str(), growth.c_str(), row_growth.c_str(),
                    note.c_str());
      out << line;
      previous_seconds = r.seconds;
      previous_rows = rows_of_size[size];
    }
  }
}
