#include "jacsolve.h"

#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <omp.h>

namespace {

// Squared defects of a Jacobi run and its iteration count, shared by the team.
struct JacobiProgress {
  double sigma0 = 0.0;
  double sigma = 0.0;
  int iterations = 0;
};

// The Jacobi iteration u += (f - K u)/D from the u given, until sigma = w.r
// with w = r/D has fallen to tolerance_squared * sigma0 or max_iterations are
// done; a growing sigma is reported on divergence_report when there is one.
// Collective: JacobiSolve and JacobiIterate share this one loop, so that
// their iterates agree to the bit.
void jacobi_iteration(const CRS_Matrix &K, const std::vector<double> &D,
                      const std::vector<double> &f, std::vector<double> &u,
                      std::vector<double> &r, std::vector<double> &w, double tolerance_squared,
                      int max_iterations, std::ostream *divergence_report,
                      JacobiProgress &progress)
{
  const double omega = 1.0;
  const int n = K.Nrows();
  // The sigmas are shared: every thread reads them after the closing barrier
  // of the shared-result dscapr, so all threads leave the loop in the same pass.
  K.Defect(r, f, u);
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) w[i] = r[i] / D[i];
  // Squared defect in the norm weighted by the inverse diagonal.
  dscapr(w, r, progress.sigma0);
#pragma omp single
  progress.sigma = progress.sigma0;
  int k = 0;
  while (progress.sigma > tolerance_squared * progress.sigma0 && k < max_iterations) {
    ++k;
    vdaxpy(u, u, omega, w);
    K.Defect(r, f, u);
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) w[i] = r[i] / D[i];
    const double previous = progress.sigma;
    dscapr(w, r, progress.sigma);
#pragma omp master
    if (divergence_report && progress.sigma > previous)
      *divergence_report << "Divergent at iter " << k << std::endl;
  }
#pragma omp master
  progress.iterations = k;
}

// u = 0; collective.
void clear(std::vector<double> &u)
{
  const int n = static_cast<int>(u.size());
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) u[i] = 0.0;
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
  std::cout << std::endl << " Start Jacobi solver for " << n << " d.o.f.s" << std::endl;

  std::vector<double> D(n), r(n), w(n);
  JacobiProgress progress;
  // Defect, GetDiag and vdaxpy are collective: only inside one region do
  // they share their work, so the whole iteration runs on the team. Small
  // systems stay on the calling thread, where the same steps give the same values.
#pragma omp parallel if (n >= min_parallel_solve_rows)
  {
    clear(u);
    K.GetDiag(D);
    jacobi_iteration(K, D, f, u, r, w, tolerance_squared, max_iterations, &std::cout, progress);
  }
  const double sigma0 = progress.sigma0, sigma = progress.sigma;
  std::cout << "aver. Jacobi rate :  "
            << std::exp(std::log(std::sqrt(sigma / sigma0)) / progress.iterations) << "  ("
            << progress.iterations << " iter)" << std::endl;
  std::cout << "final error: " << std::sqrt(sigma / sigma0) << " (rel)   " << std::sqrt(sigma)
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

  std::vector<double> r(n), w(n);
  JacobiProgress progress;
#pragma omp parallel if (n >= min_parallel_solve_rows)
  {
    if (control.zero_start) clear(u);
    jacobi_iteration(K, D, f, u, r, w, tolerance_squared, control.max_iterations, nullptr,
                     progress);
  }
  IterationResult result;
  result.iterations = progress.iterations;
  result.converged = progress.sigma <= tolerance_squared * progress.sigma0;
  result.relative_defect =
      progress.sigma0 == 0.0 ? 0.0 : std::sqrt(progress.sigma / progress.sigma0);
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
#pragma omp for schedule(static)
  for (long i = 0; i < n; ++i) w[i] = r[i] * omega / D[i];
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
  std::cout << "\n........................  in Multigrid::Multigrid  ..................\n";
  // The matrices refer to the meshes, which the hierarchy holds at fixed places.
  _levelMatrix.reserve(Nlevels());
  for (int l = 0; l < Nlevels(); ++l) {
    _levelMatrix.emplace_back(GetMesh(l));
    const std::size_t n = _levelMatrix[l].Nrows();
    _levelU[l].resize(n, 0.0);
    _levelF[l].resize(n, 0.0);
    _levelD[l].resize(n, 0.0);
    _levelW[l].resize(n, 0.0);
    std::cout << GetMesh(l).GetFathersOfVertices().size() << std::endl;
  }
  _levelTransfer.reserve(Nlevels());
  _levelTransfer.emplace_back();
  for (int l = 1; l < Nlevels(); ++l)
    _levelTransfer.emplace_back(GetMesh(l).GetFathersOfVertices(),
                                GetMesh(l - 1).Index_DirichletNodes());
  std::cout << "\n..........................................\n";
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
  std::cout << "CalculateLaplace: timing in sec. : " << omp_get_wtime() - start
            << "   in level " << l << std::endl;
  if (l == Nlevels() - 1) GetMesh(l).SetValues(_levelU[l], model_solution);
  else GetMesh(l).SetValues(_levelU[l], f_zero);
  _levelMatrix[l].ApplyDirichletBC(_levelU[l], _levelF[l]);
}

void Multigrid::JacobiSolve(int l)
{
  FEM_PRECONDITION(0 <= l && l < Nlevels());
  ::JacobiSolve(_levelMatrix[l], _levelF[l], _levelU[l]);
}

void Multigrid::MG_Step(int l, int nsmooth, bool zero, int ncorr)
{
  FEM_PRECONDITION(0 <= l && l < Nlevels());
  const FEM_Matrix &K = _levelMatrix[l];
  std::vector<double> &f = _levelF[l];
  std::vector<double> &u = _levelU[l];
  std::vector<double> &d = _levelD[l];
  if (l == 0) {
    ::JacobiSmoother(K, f, u, d, GetMesh(0).Nnodes() / 10, 1.0, true);
    return;
  }
  const double omega = 0.85;
  // A correction on a coarser level always starts from zero.
  ::JacobiSmoother(K, f, u, d, nsmooth, omega, zero || l < Nlevels() - 1);
  if (ncorr > 0) {
    K.Defect(d, f, u);
    _levelTransfer[l].MultT(d, _levelF[l - 1]);
    MG_Step(l - 1, nsmooth, true, ncorr);
    for (int k = 1; k < ncorr; ++k) MG_Step(l - 1, nsmooth, false, ncorr);
    std::vector<double> &w = _levelW[l];
    _levelTransfer[l].Mult(w, _levelU[l - 1]);
    vdaxpy(u, u, 1.0, w);
  }
  ::JacobiSmoother(K, f, u, d, nsmooth, omega, false);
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
#pragma omp parallel
  {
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
#pragma omp single
    std::cout << "\nrel. error: " << std::sqrt(s / s0) << "  ( " << cycles << " iter.)"
              << std::endl;
  }
}

bool Multigrid::checkInterpolation(int l)
{
  FEM_PRECONDITION(1 <= l && l < Nlevels());
  GetMesh(l - 1).SetValues(_levelW[l - 1], x_plus_y);
  _levelTransfer[l].Mult(_levelD[l], _levelW[l - 1]);
  std::cout << "\u00eenterpolated  " << std::endl;
  GetMesh(l).Visualize(_levelD[l]);
  return true;
}

bool Multigrid::checkRestriction(int l)
{
  FEM_PRECONDITION(1 <= l && l < Nlevels());
  GetMesh(l).SetValues(_levelD[l], x_plus_y);
  _levelTransfer[l].MultT(_levelD[l], _levelW[l - 1]);
  std::cout << "restricted  " << std::endl;
  GetMesh(l - 1).Visualize(_levelW[l - 1]);
  return true;
}
