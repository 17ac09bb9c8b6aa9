#include "field_check.h"

#include "run_error.h"
#include <fem/omp_policy.h>

#include <cmath>
#include <sstream>
#include <string>

void RequireFiniteField(const std::vector<double> &u, long long step, double t)
{
  // The scan side by side (a fine mesh's field is megabytes, scanned every
  // step), the first offending node then found by the plain loop.
  const long n = static_cast<long>(u.size());
  const int threads = fem::team_size_for(n, fem::min_vector_entries_per_thread);
  bool finite = true;
  if (threads > 1) {
#pragma omp parallel for schedule(static) reduction(&& : finite) num_threads(threads)
    for (long node = 0; node < n; ++node) finite = finite && std::isfinite(u[node]);
    if (finite) return;
  }
  for (std::size_t node = 0; node < u.size(); ++node) {
    if (std::isfinite(u[node])) continue;
    std::ostringstream what;
    what << "step " << step << " (to t = " << t << " s) left the temperature of node " << node + 1
         << " at " << u[node]
         << ", not a finite number; the run stops (too large a source, flux or step, or "
            "materials too small to hold the heat)";
    throw RunError(what.str());
  }
}
