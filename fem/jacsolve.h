#pragma once
// Jacobi iteration for the linear systems of the heat solver, and the two
// team-callable smoothing blocks of the multigrid cycle.
#include "getmatrix.h"

#include <vector>

// Solves K u = f by the Jacobi iteration with the diagonal of K.GetDiag(d),
// from u = 0, to relative accuracy 1e-6 in the inverse-diagonal norm or 240
// iterations; reports rate and reached accuracy. Called from sequential code.
void JacobiSolve(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u);

// The matrix's own damped Jacobi sweeps; collective.
void JacobiSmoother(const Matrix &K, const std::vector<double> &f, std::vector<double> &u,
                    std::vector<double> &r, int nsmooth, double omega, bool zero);

// w = omega * r / D with the cached diagonal D of K; collective.
void DiagPrecond(const Matrix &K, const std::vector<double> &r, std::vector<double> &w,
                 double omega);
