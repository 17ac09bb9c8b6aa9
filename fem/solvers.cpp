// The solver objects around the library's iterations and factorisation.
#include "solvers.h"

#include "cg.h"
#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <cmath>

namespace fem {

LinearSolver::~LinearSolver() = default;

// ------------------------------------------------------------------ diagonal

DiagonalPreconditioner::DiagonalPreconditioner(DiagonalKind kind) : _kind(kind) {}

void DiagonalPreconditioner::SetOperator(const CRS_Matrix &K)
{
  FEM_PRECONDITION(K.Nrows() == K.Ncols());
  _diagonal.assign(K.Nrows(), 0.0);
  // Named explicitly: a matrix type may override GetDiag with another diagonal.
  if (_kind == DiagonalKind::dominant) K.GetDiag_M(_diagonal);
  else K.CRS_Matrix::GetDiag(_diagonal);
  // A NaN fails this comparison too, so Apply never divides by zero, a negative number or NaN.
  for (const double d : _diagonal) FEM_PRECONDITION(d > 0.0);
}

void DiagonalPreconditioner::Apply(const std::vector<double> &r, std::vector<double> &z) const
{
  FEM_PRECONDITION(r.size() == _diagonal.size() && z.size() == _diagonal.size());
  collective_for(static_cast<long>(z.size()), [&](long i) { z[i] = r[i] / _diagonal[i]; });
}

// -------------------------------------------------------------------- Jacobi

JacobiSolver::JacobiSolver(DiagonalKind kind) : _diagonal(kind) {}

void JacobiSolver::SetOperator(const CRS_Matrix &K)
{
  // The diagonal is copied but K is only pointed to: if K's values change without a new
  // SetOperator, the iteration combines the new matrix with the old diagonal.
  _diagonal.SetOperator(K);
  _K = &K;
}

IterationResult JacobiSolver::Solve(const std::vector<double> &b, std::vector<double> &x,
                                    const IterationControl &control)
{
  FEM_PRECONDITION(_K != nullptr);
  return JacobiIterate(*_K, _diagonal.Diagonal(), b, x, control);
}

// ------------------------------------------------------------------------ CG

CGSolver::CGSolver() : CGSolver(std::make_unique<DiagonalPreconditioner>()) {}

CGSolver::CGSolver(std::unique_ptr<Preconditioner> preconditioner)
    : _preconditioner(std::move(preconditioner))
{
  FEM_PRECONDITION(_preconditioner != nullptr);
}

void CGSolver::SetOperator(const CRS_Matrix &K)
{
  _preconditioner->SetOperator(K);
  _K = &K;
}

IterationResult CGSolver::Solve(const std::vector<double> &b, std::vector<double> &x,
                                const IterationControl &control)
{
  FEM_PRECONDITION(_K != nullptr);
  return CGSolve(*_K, *_preconditioner, b, x, control);
}

// ------------------------------------------------------------------- CHOLMOD

CholmodSolver::CholmodSolver(CholmodFactorKind kind) : _kind(kind) {}
CholmodSolver::~CholmodSolver() = default;

void CholmodSolver::SetOperator(const CRS_Matrix &K)
{
  // The step systems of one mesh share their pattern: the ordering and the
  // symbolic analysis, the expensive part for small systems, are done once.
  const bool same_pattern =
      _factorization && _row_start == K.RowStarts() && _columns == K.Columns();
  if (same_pattern) {
    // Only the values differ here, so the stored pattern stays valid.
    _factorization->Refactorize(K);
    return;
  }
  // The pattern is stored after the factorisation is built: if the constructor throws, the old
  // factorisation and its pattern still belong together.
  _factorization = std::make_unique<CholmodFactorization>(K, _kind);
  _row_start = K.RowStarts();
  _columns = K.Columns();
}

IterationResult CholmodSolver::Solve(const std::vector<double> &b, std::vector<double> &x,
                                     const IterationControl &)
{
  FEM_PRECONDITION(_factorization != nullptr);
  _factorization->Solve(b, x);
  IterationResult result;
  // There is no stopping test that could fail, so reaching this line counts as convergence.
  result.converged = true;
  return result;
}

// The reference lasts until SetOperator gets a matrix of another pattern, which replaces the
// object; a matrix of the same pattern refactorises it in place.
CholmodFactorization &CholmodSolver::Factorization()
{
  FEM_PRECONDITION(_factorization != nullptr);
  return *_factorization;
}

// ----------------------------------------------------------------- multigrid

MultigridSolver::MultigridSolver(std::vector<std::vector<int>> fathers,
                                 MultigridParameters parameters)
    : _cycle(std::move(fathers), parameters)
{
}

void MultigridSolver::SetOperator(const CRS_Matrix &K)
{
  _cycle.SetOperator(K);
  _diagonal.SetOperator(K);
  _K = &K;
}

IterationResult MultigridSolver::Solve(const std::vector<double> &b, std::vector<double> &x,
                                       const IterationControl &control)
{
  FEM_PRECONDITION(_K != nullptr);
  const int n = _K->Nrows();
  FEM_PRECONDITION(static_cast<int>(b.size()) == n && static_cast<int>(x.size()) == n);
  FEM_PRECONDITION(control.tolerance >= 0.0 && control.max_iterations >= 0);
  // sigma is r . D^{-1} r, the square of the defect norm, so the tolerance is squared to match:
  // 1e-8 becomes 1e-16, and no root is needed.
  const double tolerance_squared = control.tolerance * control.tolerance;
  std::vector<double> r(n), z(n);
  // Shared by the team: every thread reads them after the barrier of dscapr.
  double sigma0 = 0.0, sigma = 0.0;
  int cycles = 0;
  // Every thread runs the whole loop with its own current and k. They compare the same shared
  // sums, so all leave after the same cycle; a thread leaving alone would miss the collective
  // calls of the others.
  run_on_team(team_size_for(n, min_solve_rows_per_thread), [&] {
    if (control.zero_start) vdzero(x);
    _K->Defect(r, b, x);
    _diagonal.Apply(r, z);
    dscapr(r, z, sigma0);
    double current = sigma0;
    int k = 0;
    // An exact start has sigma0 = 0, and 0 > 0 is false, so no cycle runs. With tolerance 0 the
    // loop goes on to the cap unless the defect becomes exactly zero.
    while (current > tolerance_squared * sigma0 && k < control.max_iterations) {
      ++k;
      // z changes its role within a cycle: here it receives the correction to x, and after the new
      // defect it holds D^{-1} r for the stopping test.
      _cycle.Apply(r, z);
      vdaxpy(x, x, 1.0, z);
      _K->Defect(r, b, x);
      _diagonal.Apply(r, z);
      dscapr(r, z, sigma);
      current = sigma;
    }
#pragma omp master
    // All threads counted the same k; one of them writes the shared variable, which avoids a race.
    cycles = k;
  });
  // Without a cycle sigma was never computed and is still 0, so the start's value is passed as the
  // final one.
  return MakeIterationResult(cycles, sigma0, cycles > 0 ? sigma : sigma0, tolerance_squared);
}

} // namespace fem
