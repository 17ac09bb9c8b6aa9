#pragma once
// Changes proposed for the library, built here from its public kernels so that
// the benchmark can measure them beside the library's own versions.
#include "getmatrix.h"

#include <vector>

// Rows from which a team pays for its synchronisation (one barrier per kernel
// call); below it the solve runs on the calling thread alone.
inline constexpr int kTeamRows = 20000;

// JacobiSolve with its whole iteration inside one parallel region, built from
// the collective kernels (GetDiag, Defect, vdaxpy, the shared-result dscapr)
// and a work-shared division; same steps, same report lines, same values up
// to the order of the scalar-product additions. Returns the iteration count.
int JacobiSolveOneRegion(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u);
