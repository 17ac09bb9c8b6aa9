#pragma once
// Registration of every measured kernel, its Eigen peer and its least traffic.
#include <vector>

// The sizes, as refinement levels of the bundled cup mesh (0: the cup itself,
// about 10^3 rows, then about 1.7*10^4, 6.6*10^4, 10^6 and 4.2*10^6 rows) up to max_rows.
std::vector<int> BenchSizes(long max_rows);

// Registers the triad and every kernel for the given levels and thread counts.
void RegisterKernels(const std::vector<int> &levels, const std::vector<int> &thread_counts);
