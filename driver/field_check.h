#pragma once
// The check that a time step left a field the run can go on with.
#include <vector>

// Throws RunError when some value of u is not a finite number, naming the
// step (1-based), the time it reached and the first such node, so that a run
// never ends with exit status 0 on a field of NaN or infinity.
void RequireFiniteField(const std::vector<double> &u, long long step, double t);
