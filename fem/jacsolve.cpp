#include "jacsolve.h"

#include "console.h"
#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include <omp.h>

namespace fem {

namespace {

// Squared defects of a Jacobi run and its iteration count.
struct JacobiProgress {
  double sigma0 = 0.0;
  double sigma = 0.0;
  int iterations = 0;
};

// One Jacobi pass over the rows [begin, end): the defect r = f - K u, the
// correction w = r / D and the next iterate u + w, all in one sweep over the
// matrix; returns the sum of w*r over the rows in their order. The defect
// and the correction live only in registers: the iteration needs the sum
// and the next iterate, nothing else.
double jacobi_pass(const CRS_Matrix &K, const std::vector<double> &D,
                   const std::vector<double> &f, const std::vector<double> &u,
                   std::vector<double> &next, int begin, int end)
{
  const int *const row_start = K.RowStarts().data();
  const int *const column = K.Columns().data();
  const double *const value = K.Values().data();
  const double *const x = u.data();
  const bool prefetch = K.StreamsFromMemory();
  double sum = 0.0;
  for (int i = begin; i < end; ++i) {
    if (prefetch) K.PrefetchAhead(i);
    double r = f[i];
    for (int j = row_start[i]; j < row_start[i + 1]; ++j) r -= value[j] * x[column[j]];
    const double w = r / D[i];
    sum += w * r;
    next[i] = x[i] + w;
  }
  return sum;
}

// A partial sum of one thread of the team, alone on its cache line.
struct alignas(64) PartialSum {
  double value = 0.0;
};

// jacobi_pass over all rows, collective: each thread takes one static block
// of rows, and the sum adds the blocks' partial sums in the order of the
// blocks, so every thread gets the same sum and the team's result does not
// depend on which thread is faster. partials holds two slots per thread,
// used in turn (parity), so a thread can enter the next pass while a slower
// one still reads the partial sums of this one.
double jacobi_team_pass(const CRS_Matrix &K, const std::vector<double> &D,
                        const std::vector<double> &f, const std::vector<double> &u,
                        std::vector<double> &next, std::vector<PartialSum> &partials,
                        int parity)
{
  const int n = K.Nrows();
  if (works_alone()) return jacobi_pass(K, D, f, u, next, 0, n);
  const int threads = omp_get_num_threads();
  const int thread = omp_get_thread_num();
  const int begin = static_cast<int>(static_cast<long>(n) * thread / threads);
  const int end = static_cast<int>(static_cast<long>(n) * (thread + 1) / threads);
  PartialSum *const slots = &partials[static_cast<std::size_t>(parity) * threads];
  slots[thread].value = jacobi_pass(K, D, f, u, next, begin, end);
  // Also the barrier after which every thread reads the complete next iterate.
#pragma omp barrier
  double sum = 0.0;
  for (int t = 0; t < threads; ++t) sum += slots[t].value;
  return sum;
}

// The storage of one run that the whole team shares: the iterate that is not
// in u, and two partial sums per thread.
struct JacobiWork {
  explicit JacobiWork(int n)
      : scratch(n), partials(2 * static_cast<std::size_t>(omp_get_max_threads()))
  {
  }
  std::vector<double> scratch;
  std::vector<PartialSum> partials;
};

// The Jacobi iteration u += (f - K u)/D from the u given, until sigma = w.r
// with w = r/D has fallen to tolerance_squared * sigma0 or max_iterations are
// done; a growing sigma is reported on divergence_report when there is one.
// Each iteration is one jacobi_team_pass, which writes the next iterate into
// the other of u and work.scratch; the last one is copied into u when it
// ends in the scratch vector. Every thread keeps its own copy of the sigmas,
// all equal, so all leave the loop in the same pass. Collective: JacobiSolve
// and JacobiIterate share this one loop, so that their iterates agree to the
// bit.
void jacobi_iteration(const CRS_Matrix &K, const std::vector<double> &D,
                      const std::vector<double> &f, std::vector<double> &u,
                      JacobiWork &work, double tolerance_squared, int max_iterations,
                      std::ostream *divergence_report, JacobiProgress &progress)
{
  // Called from the region JacobiWork was sized for, whose team is no larger.
  FEM_PRECONDITION(work.partials.size() >= 2 * static_cast<std::size_t>(omp_get_num_threads()));
  std::vector<PartialSum> &partials = work.partials;
  std::vector<double> *current = &u, *other = &work.scratch;
  // Squared defect in the norm weighted by the inverse diagonal.
  const double sigma0 = jacobi_team_pass(K, D, f, *current, *other, partials, 0);
  double sigma = sigma0;
  int k = 0;
  while (sigma > tolerance_squared * sigma0 && k < max_iterations) {
    ++k;
    std::swap(current, other);
    const double previous = sigma;
    sigma = jacobi_team_pass(K, D, f, *current, *other, partials, k % 2);
#pragma omp master
    if (divergence_report && sigma > previous)
      *divergence_report << "Divergent at iter " << k << std::endl;
  }
  if (current != &u) vdcopy(u, *current);
#pragma omp master
  progress = {sigma0, sigma, k};
}

} // namespace

void JacobiSolve(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u)
{
  const int max_iterations = 240;
  // The relative accuracy 1e-6 applies to the norm; sigma is its square.
  const double tolerance_squared = 1e-12;

  FEM_PRECONDITION(K.Nrows() == static_cast<int>(f.size()));
  FEM_PRECONDITION(f.size() == u.size());
  const int n = K.Nrows();
  console() << std::endl << " Start Jacobi solver for " << n << " d.o.f.s" << std::endl;

  std::vector<double> D(n);
  JacobiWork work(n);
  JacobiProgress progress;
  // GetDiag and the passes are collective: only inside one region do they
  // share their work, so the whole iteration runs on the team. Small systems
  // stay on the calling thread, where the same steps give the same values.
  run_on_team(team_size_for(n, min_solve_rows_per_thread), [&] {
    vdzero(u);
    K.GetDiag(D);
    jacobi_iteration(K, D, f, u, work, tolerance_squared, max_iterations, &console(), progress);
  });
  MarkUnsolvedWhenNotFinite(progress.sigma0, u);
  const double sigma0 = progress.sigma0, sigma = progress.sigma;
  console() << "aver. Jacobi rate :  "
            << std::exp(std::log(std::sqrt(sigma / sigma0)) / progress.iterations) << "  ("
            << progress.iterations << " iter)" << std::endl;
  console() << "final error: " << std::sqrt(sigma / sigma0) << " (rel)   " << std::sqrt(sigma)
            << " (abs)\n";
}

IterationResult JacobiIterate(const CRS_Matrix &K, const std::vector<double> &D,
                              const std::vector<double> &f, std::vector<double> &u,
                              const IterationControl &control)
{
  const int n = K.Nrows();
  FEM_PRECONDITION(K.Ncols() == n);
  FEM_PRECONDITION(static_cast<int>(D.size()) == n);
  FEM_PRECONDITION(static_cast<int>(f.size()) == n);
  FEM_PRECONDITION(static_cast<int>(u.size()) == n);
  FEM_PRECONDITION(control.tolerance >= 0.0 && control.max_iterations >= 0);
  const double tolerance_squared = control.tolerance * control.tolerance;

  JacobiWork work(n);
  JacobiProgress progress;
  run_on_team(team_size_for(n, min_solve_rows_per_thread), [&] {
    if (control.zero_start) vdzero(u);
    jacobi_iteration(K, D, f, u, work, tolerance_squared, control.max_iterations, nullptr,
                     progress);
  });
  MarkUnsolvedWhenNotFinite(progress.sigma0, u);
  return MakeIterationResult(progress.iterations, progress.sigma0, progress.sigma,
                             tolerance_squared);
}

void MarkUnsolvedWhenNotFinite(double sigma0, std::vector<double> &u)
{
  if (!std::isfinite(sigma0)) std::fill(u.begin(), u.end(), std::numeric_limits<double>::quiet_NaN());
}

IterationResult MakeIterationResult(int iterations, double sigma0, double sigma,
                                    double tolerance_squared)
{
  IterationResult result;
  result.iterations = iterations;
  result.converged = sigma <= tolerance_squared * sigma0;
  result.relative_defect = sigma0 == 0.0 ? 0.0 : std::sqrt(sigma / sigma0);
  return result;
}

void JacobiSmoother(const Matrix &K, const std::vector<double> &f, std::vector<double> &u,
                    std::vector<double> &r, int nsmooth, double omega, bool zero)
{
  K.JacobiSmoother(f, u, r, nsmooth, omega, zero);
}

void DiagPrecond(const Matrix &K, const std::vector<double> &r, std::vector<double> &w,
                 double omega)
{
  const std::vector<double> &D = K.GetDiag();
  FEM_PRECONDITION(r.size() >= w.size() && D.size() >= w.size());
  const long n = static_cast<long>(w.size());
  collective_for(n, [&](long i) { w[i] = r[i] * omega / D[i]; });
}

// ========================================================== geometric multigrid

namespace {

// Dirichlet values and exact solution of the model problem, x^2 sin(2.5 pi y).
double model_solution(double x, double y) { return x * x * std::sin(7.853981633974483 * y); }

double x_plus_y(double x, double y) { return x + y; }

} // namespace

double f_zero(double, double) { return 0.0; }

Multigrid::Multigrid(const Mesh &cmesh, int nlevel)
    : _hierarchy(cmesh, nlevel), _levelMatrix(), _levelU(_hierarchy.size()),
      _levelF(_hierarchy.size()), _levelD(_hierarchy.size()), _levelW(_hierarchy.size()),
      _levelTransfer()
{
  console() << "\n........................  in Multigrid::Multigrid  ..................\n";
  // The matrices refer to the meshes, which the hierarchy holds at fixed places.
  _levelMatrix.reserve(Nlevels());
  for (int l = 0; l < Nlevels(); ++l) {
    _levelMatrix.emplace_back(GetMesh(l));
    const std::size_t n = _levelMatrix[l].Nrows();
    _levelU[l].resize(n, 0.0);
    _levelF[l].resize(n, 0.0);
    _levelD[l].resize(n, 0.0);
    _levelW[l].resize(n, 0.0);
    console() << GetMesh(l).GetFathersOfVertices().size() << std::endl;
  }
  _levelTransfer.reserve(Nlevels());
  _levelTransfer.emplace_back();
  for (int l = 1; l < Nlevels(); ++l)
    _levelTransfer.emplace_back(GetMesh(l).GetFathersOfVertices(),
                                GetMesh(l - 1).Index_DirichletNodes());
  console() << "\n..........................................\n";
}

void Multigrid::DefineOperators()
{
  for (int l = 0; l < Nlevels(); ++l) DefineOperator(l);
}

void Multigrid::DefineOperator(int l)
{
  FEM_PRECONDITION(0 <= l && l < Nlevels());
  const double start = omp_get_wtime();
  _levelMatrix[l].CalculateLaplace(_levelF[l]);
  console() << "CalculateLaplace: timing in sec. : " << omp_get_wtime() - start
            << "   in level " << l << std::endl;
  if (l == Nlevels() - 1) GetMesh(l).SetValues(_levelU[l], model_solution);
  else GetMesh(l).SetValues(_levelU[l], f_zero);
  _levelMatrix[l].ApplyDirichletBC(_levelU[l], _levelF[l]);
}

void Multigrid::JacobiSolve(int l)
{
  FEM_PRECONDITION(0 <= l && l < Nlevels());
  fem::JacobiSolve(_levelMatrix[l], _levelF[l], _levelU[l]);
}

void Multigrid::MG_Step(int l, int nsmooth, bool zero, int ncorr)
{
  FEM_PRECONDITION(0 <= l && l < Nlevels());
  // A level too small for the team is cycled, with all levels below it, by
  // one thread: the nested region is a team of one, whose kernels take their
  // plain loops, while the others wait once at the single's barrier instead
  // of at every sweep of the coarse levels.
  if (!works_alone() && team_size_for(_levelMatrix[l].Nrows(), min_solve_rows_per_thread) == 1) {
#pragma omp single
    {
#pragma omp parallel num_threads(1)
      MG_Step(l, nsmooth, zero, ncorr);
    }
    return;
  }
  const FEM_Matrix &K = _levelMatrix[l];
  std::vector<double> &f = _levelF[l];
  std::vector<double> &u = _levelU[l];
  std::vector<double> &d = _levelD[l];
  if (l == 0) {
    fem::JacobiSmoother(K, f, u, d, GetMesh(0).Nnodes() / 10, 1.0, true);
    return;
  }
  const double omega = 0.85;
  // A correction on a coarser level always starts from zero.
  fem::JacobiSmoother(K, f, u, d, nsmooth, omega, zero || l < Nlevels() - 1);
  if (ncorr > 0) {
    K.Defect(d, f, u);
    _levelTransfer[l].MultT(d, _levelF[l - 1]);
    MG_Step(l - 1, nsmooth, true, ncorr);
    for (int k = 1; k < ncorr; ++k) MG_Step(l - 1, nsmooth, false, ncorr);
    std::vector<double> &w = _levelW[l];
    _levelTransfer[l].Mult(w, _levelU[l - 1]);
    vdaxpy(u, u, 1.0, w);
  }
  fem::JacobiSmoother(K, f, u, d, nsmooth, omega, false);
}

void Multigrid::MG_Solve(int nsmooth, double eps, int ncorr)
{
  const int max_cycles = 1000;
  const int L = Nlevels() - 1;
  const FEM_Matrix &K = _levelMatrix[L];
  std::vector<double> &f = _levelF[L];
  std::vector<double> &u = _levelU[L];
  std::vector<double> &d = _levelD[L];
  std::vector<double> &w = _levelW[L];
  // Shared by the team: every thread reads the same values after the barriers
  // of the scalar products, so all leave the loop in the same pass.
  double s0 = 0.0;
  double s = 0.0;
  run_on_team(team_size_for(K.Nrows(), min_solve_rows_per_thread), [&] {
    DiagPrecond(K, f, u, 1.0);
    dscapr(f, u, s0);
    int cycles = 0;
    bool zero = true;
    do {
      MG_Step(L, nsmooth, zero, ncorr);
      zero = false;
      K.Defect(d, f, u);
      DiagPrecond(K, d, w, 1.0);
      dscapr(d, w, s);
      ++cycles;
    } while (s > s0 * eps * eps && cycles < max_cycles);
#pragma omp master
    console() << "\nrel. error: " << std::sqrt(s / s0) << "  ( " << cycles << " iter.)"
              << std::endl;
  });
}

bool Multigrid::checkInterpolation(int l)
{
  FEM_PRECONDITION(1 <= l && l < Nlevels());
  GetMesh(l - 1).SetValues(_levelW[l - 1], x_plus_y);
  _levelTransfer[l].Mult(_levelD[l], _levelW[l - 1]);
  console() << "\u00eenterpolated  " << std::endl;
  GetMesh(l).Visualize(_levelD[l]);
  return true;
}

bool Multigrid::checkRestriction(int l)
{
  FEM_PRECONDITION(1 <= l && l < Nlevels());
  GetMesh(l).SetValues(_levelD[l], x_plus_y);
  _levelTransfer[l].MultT(_levelD[l], _levelW[l - 1]);
  console() << "restricted  " << std::endl;
  GetMesh(l - 1).Visualize(_levelW[l - 1]);
  return true;
}

} // namespace fem
