#pragma once
// Jacobi iteration for the linear systems of the heat solver, the two
// team-callable smoothing blocks of the multigrid cycle, and the geometric
// multigrid solver of the Laplace model problem.
#include "geom.h"
#include "getmatrix.h"

#include <vector>

namespace fem {

// How an iterative solve starts and when it stops.
struct IterationControl {
  bool zero_start = true;     // start from u = 0; false: from the u passed in
  double tolerance = 1e-6;    // relative defect in the inverse-diagonal norm
  int max_iterations = 240;
};

// What an iterative solve reached.
struct IterationResult {
  int iterations = 0;
  bool converged = false;     // the tolerance was reached (also when the start defect is 0)
  double relative_defect = 0; // sqrt(sigma/sigma0), 0 when sigma0 == 0
};

// The result of an iteration that made the given iterations and brought its
// squared defect from sigma0 to sigma, against the squared tolerance.
IterationResult MakeIterationResult(int iterations, double sigma0, double sigma,
                                    double tolerance_squared);

// Sets every entry of u to NaN when the start defect sigma0 of an iteration
// is not a finite number (a right-hand side or start of infinities or NaN):
// such a system has no solution, and an iterate left at its start must not
// pass for one.
void MarkUnsolvedWhenNotFinite(double sigma0, std::vector<double> &u);

// Solves K u = f by the Jacobi iteration with the diagonal of K.GetDiag(d),
// from u = 0, to relative accuracy 1e-6 in the inverse-diagonal norm or 240
// iterations; reports rate and reached accuracy. Called from sequential code;
// on large systems it runs the iteration in one parallel region of its own,
// with as many threads as its rows are worth (omp_policy.h).
void JacobiSolve(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u);

// The Jacobi iteration of JacobiSolve with a given diagonal D and control, printing nothing:
// sigma = w.r with w = r/D for the defect r = f - K u; stops when sigma <= tolerance^2 * sigma0
// or after max_iterations. Called from sequential code; on large systems it runs on a team of its
// own, as JacobiSolve does.
IterationResult JacobiIterate(const CRS_Matrix &K, const std::vector<double> &D,
                              const std::vector<double> &f, std::vector<double> &u,
                              const IterationControl &control);

// The matrix's own damped Jacobi sweeps; collective.
void JacobiSmoother(const Matrix &K, const std::vector<double> &f, std::vector<double> &u,
                    std::vector<double> &r, int nsmooth, double omega, bool zero);

// w = omega * r / D with the cached diagonal D of K; collective.
void DiagPrecond(const Matrix &K, const std::vector<double> &r, std::vector<double> &w,
                 double omega);

// ========================================================== geometric multigrid

// Multigrid for the Laplace model problem -div grad u = fNice with the
// Dirichlet values x^2 sin(2.5 pi y) on the finest level of a uniformly
// refined hierarchy: damped Jacobi smoothing, Dirichlet-aware bisection
// transfer, Jacobi sweeps on the coarsest level. Level 0 is the coarsest.
class Multigrid
{
public:
  // Hierarchy of max(1, nlevel) levels from cmesh, one matrix pattern and four
  // work vectors per level, the transfer operators between the levels.
  Multigrid(const Mesh &cmesh, int nlevel);

  // Number of levels.
  int Nlevels() const { return _hierarchy.size(); }
  // The mesh of level l; stops when l is not a level.
  const Mesh &GetMesh(int l) const { return _hierarchy[l]; }
  // The iterate on the finest level.
  const std::vector<double> &GetSolution() const { return _levelU.back(); }

  // DefineOperator(l) for every level, coarsest first.
  void DefineOperators();
  // Assembles matrix and right-hand side of level l with its Dirichlet values
  // (the model solution on the finest level, zero below); self-parallel.
  void DefineOperator(int l);
  // Solves level l with the Jacobi solver; called from sequential code.
  void JacobiSolve(int l);
  // One cycle on level l with nsmooth pre- and post-smoothing sweeps and
  // ncorr coarse corrections (1: V-cycle); zero: start from zero; collective.
  // In a team, a level too small for it is cycled by one thread.
  void MG_Step(int l, int nsmooth, bool zero, int ncorr);
  // Cycles on the finest level until the defect has fallen by the factor eps
  // in the inverse-diagonal norm, at most 1000; opens one parallel region, as
  // large as the finest level is worth.
  void MG_Solve(int nsmooth, double eps, int ncorr);
  // Shows x + y prolongated from level l-1 to level l with the viewer.
  bool checkInterpolation(int l);
  // Shows x + y restricted from level l to level l-1 with the viewer.
  bool checkRestriction(int l);

private:
  gMesh_Hierarchy _hierarchy;
  std::vector<FEM_Matrix> _levelMatrix;           // system matrix per level
  std::vector<std::vector<double>> _levelU;       // finest: iterate; below: correction
  std::vector<std::vector<double>> _levelF;       // right-hand side; below: restricted defect
  std::vector<std::vector<double>> _levelD;       // defect, smoother workspace
  std::vector<std::vector<double>> _levelW;       // prolongated correction, scaled defect
  std::vector<BisectIntDirichlet> _levelTransfer; // entry l maps level l-1 to l; entry 0 empty
};

// 0 at every point: the boundary values of the corrections on the coarser levels.
double f_zero(double x, double y);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::IterationControl;
using fem::IterationResult;
using fem::MakeIterationResult;
using fem::JacobiSolve;
using fem::JacobiIterate;
using fem::JacobiSmoother;
using fem::DiagPrecond;
using fem::Multigrid;
using fem::f_zero;
#endif
