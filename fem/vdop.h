#pragma once
// Element-wise vector kernels of the iterative solvers, and vector comparisons
// for tests and debugging.
//
// Self-parallel kernels open their own parallel region when their length is
// worth more than one thread (omp_policy.h). Collective kernels
// open none: inside a region every thread of the team calls them with the
// same arguments, outside one the calling thread does all the work. Alone
// (outside a region or in a team of one) they run plain loops.
#include <utility>
#include <vector>

namespace fem {

// x = y / z entry by entry; self-parallel.
void vddiv(std::vector<double> &x, const std::vector<double> &y,
           const std::vector<double> &z);

// x = y entry by entry; collective, ends with a barrier.
void vdcopy(std::vector<double> &x, const std::vector<double> &y);

// x = 0 entry by entry; collective, ends with a barrier.
void vdzero(std::vector<double> &x);

// x = y + a*z entry by entry (x may be y); collective, ends with a barrier.
void vdaxpy(std::vector<double> &x, const std::vector<double> &y, double a,
            const std::vector<double> &z);

// Returns the scalar product of x and y; self-parallel.
double dscapr(const std::vector<double> &x, const std::vector<double> &y);

// s = scalar product of x and y, s shared by the whole team; collective.
void dscapr(const std::vector<double> &x, const std::vector<double> &y, double &s);

// target += addend as one atomic update of a double shared between threads;
// the library's only atomic addition. Inline, since the assembly makes one per
// element matrix entry.
inline void atomic_add(double &target, double addend)
{
#pragma omp atomic update
  target += addend;
}

// target += addend: plainly for a caller that works alone (omp_policy.h),
// else as atomic_add.
inline void team_add(double &target, double addend, bool alone)
{
  if (alone) target += addend;
  else atomic_add(target, addend);
}

// Prints the length and all entries of x on one line.
void DebugVector(const std::vector<double> &x);

// True when n is the length of x and every x[i] matches y[i] within the strict
// mixed tolerance |a - b| < tol*((|a| + |b|)/2 + 1); reports the first failure.
bool CompareVectors(const std::vector<double> &x, int n, const double y[], double tol);

// Signed differences x[i] - y[i].
std::vector<double> getAbsError(const std::vector<double> &x, const std::vector<double> &y);

// Largest signed difference x[i] - y[i] and its first index, (0, -1) for empty
// vectors; prints up to nlarge of the largest differences that reach tol.
std::pair<double, int> findLargestAbsError(const std::vector<double> &x,
                                           const std::vector<double> &y, double tol,
                                           int nlarge);

// True when x and y have one length and every pair matches within the
// non-strict mixed tolerance; otherwise reports the largest differences.
bool vectorsAreEqual(const std::vector<double> &x, const std::vector<double> &y,
                     double tol, int nlarge);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::vddiv;
using fem::vdcopy;
using fem::vdzero;
using fem::vdaxpy;
using fem::dscapr;
using fem::atomic_add;
using fem::team_add;
using fem::DebugVector;
using fem::CompareVectors;
using fem::getAbsError;
using fem::findLargestAbsError;
using fem::vectorsAreEqual;
#endif
