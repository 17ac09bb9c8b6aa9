#include "field_check.h"

#include "run_error.h"

#include <cmath>
#include <sstream>
#include <string>

void RequireFiniteField(const std::vector<double> &u, long long step, double t)
{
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
