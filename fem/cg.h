#pragma once
// Conjugate gradients for the symmetric positive definite systems of the
// heat solver, preconditioned with a diagonal.
#include "getmatrix.h"
#include "jacsolve.h"
#include "preconditioner.h"

#include <vector>

namespace fem {

// Conjugate gradients for a symmetric positive definite K, preconditioned with the diagonal D,
// from the start control.zero_start says; stops when r.z <= tol^2 * (r0.z0), z = r/D, or at the cap.
// D must be positive. A direction without positive curvature (K not positive definite) ends the
// iteration unconverged. Called from sequential code; on large systems it runs the iteration in
// one parallel region of its own, with as many threads as its rows are worth (omp_policy.h).
IterationResult CGSolve(const CRS_Matrix &K, const std::vector<double> &D, const std::vector<double> &f,
                        std::vector<double> &u, const IterationControl &control);

// The same iteration with z = B r from a preconditioner prepared for K.
IterationResult CGSolve(const CRS_Matrix &K, const Preconditioner &B, const std::vector<double> &f,
                        std::vector<double> &u, const IterationControl &control);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::CGSolve;
#endif
