#include "field_check.h"

#include "run_error.h"

#include <fem/omp_policy.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

// The first node of [first, last) whose value is not finite, or u.size().
std::size_t first_not_finite(const std::vector<double> &u, std::size_t first, std::size_t last)
{
  for (std::size_t node = first; node < last; ++node)
    if (!std::isfinite(u[node])) return node;
  return u.size();
}

} // namespace

void RequireFiniteField(const std::vector<double> &u, long long step, double t)
{
  // Every step reads the whole field just after a solve has written it, so
  // a large field is read in blocks by the solve's team (alone, 0.15 ms a
  // step at 259 073 nodes on 13 threads).
  constexpr std::size_t block = 8192;
  const std::size_t n = u.size();
  const int threads = fem::default_team_for(static_cast<long>(n), fem::min_vector_entries_per_thread);
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::size_t> first(blocks);
  fem::parallel_for(threads, blocks, [&](std::size_t b) {
    first[b] = first_not_finite(u, b * block, std::min(n, (b + 1) * block));
  });
  const std::size_t node = blocks == 0 ? n : *std::min_element(first.begin(), first.end());
  if (node < n) {
    std::ostringstream what;
    what << "step " << step << " (to t = " << t << " s) left the temperature of node " << node + 1
         << " at " << u[node]
         << ", not a finite number; the run stops (too large a source, flux or step, or "
            "materials too small to hold the heat)";
    throw RunError(what.str());
  }
}
