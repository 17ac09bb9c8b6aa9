#include "cg.h"

#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <cmath>

namespace fem {

namespace {

// z = r / D entry by entry; collective (vddiv opens a region of its own).
void divide(std::vector<double> &z, const std::vector<double> &r, const std::vector<double> &D)
{
  collective_for(static_cast<int>(z.size()), [&](int i) { z[i] = r[i] / D[i]; });
}

// The vectors of one solve and the results of its scalar products, shared by the team.
struct CGWork {
  explicit CGWork(int n) : r(n), z(n), p(n), s(n), zero(n, 0.0) {}
  std::vector<double> r;    // defect f - K u
  std::vector<double> z;    // preconditioned defect r / D
  std::vector<double> p;    // search direction
  std::vector<double> s;    // -K p
  std::vector<double> zero; // right-hand side that makes Defect the product -K p
  double rz = 0.0;          // r.z of the last dscapr
  double pq = 0.0;          // p.s of the last dscapr
};

// Where an iteration ended: r.z at the start and at the end, and the updates made.
struct CGProgress {
  double rz0 = 0.0;
  double rz = 0.0;
  int iterations = 0;
};

// Preconditioned conjugate gradients from the u given, z = B r by
// precondition(r, z), which is collective; collective. The
// product K p comes from the collective Defect as s = 0 - K p, so the whole
// iteration runs on one team. Every thread reads the shared scalar products
// after the closing barrier of dscapr and keeps its own copy, so all threads
// take the same branches and leave the loop in the same pass.
template <class Precondition>
void cg_iteration(const CRS_Matrix &K, const Precondition &precondition,
                  const std::vector<double> &f, std::vector<double> &u, double tolerance_squared,
                  int max_iterations, CGWork &work, CGProgress &progress)
{
  std::vector<double> &r = work.r, &z = work.z, &p = work.p, &s = work.s;
  K.Defect(r, f, u);
  precondition(r, z);
  dscapr(r, z, work.rz);
  const double rz0 = work.rz;
  double rz = rz0;
  vdcopy(p, z);
  int k = 0;
  while (rz > tolerance_squared * rz0 && k < max_iterations) {
    K.Defect(s, work.zero, p);
    dscapr(p, s, work.pq);
    const double curvature = -work.pq; // p.K p
    if (!(curvature > 0.0)) break;
    ++k;
    const double alpha = rz / curvature;
    vdaxpy(u, u, alpha, p);
    vdaxpy(r, r, alpha, s);
    precondition(r, z);
    dscapr(r, z, work.rz);
    const double beta = work.rz / rz;
    rz = work.rz;
    vdaxpy(p, z, beta, p);
  }
#pragma omp master
  progress = {rz0, rz, k};
}

// The solve of CGSolve with the preconditioner precondition(r, z); the
// callers have checked the sizes.
template <class Precondition>
IterationResult cg_solve(const CRS_Matrix &K, const Precondition &precondition,
                         const std::vector<double> &f, std::vector<double> &u,
                         const IterationControl &control)
{
  const int n = K.Nrows();
  const double tolerance_squared = control.tolerance * control.tolerance;

  CGWork work(n);
  CGProgress progress;
  // Defect, vdaxpy and the shared-result dscapr are collective, so the
  // iteration shares its work only inside one region; small systems stay on
  // the calling thread.
  run_on_team(team_size_for(n, min_solve_rows_per_thread), [&] {
    if (control.zero_start) vdzero(u);
    cg_iteration(K, precondition, f, u, tolerance_squared, control.max_iterations, work,
                 progress);
  });
  MarkUnsolvedWhenNotFinite(progress.rz0, u);
  return MakeIterationResult(progress.iterations, progress.rz0, progress.rz, tolerance_squared);
}

} // namespace

IterationResult CGSolve(const CRS_Matrix &K, const std::vector<double> &D, const std::vector<double> &f,
                        std::vector<double> &u, const IterationControl &control)
{
  const int n = K.Nrows();
  FEM_PRECONDITION(K.Ncols() == n);
  FEM_PRECONDITION(static_cast<int>(D.size()) == n);
  FEM_PRECONDITION(static_cast<int>(f.size()) == n);
  FEM_PRECONDITION(static_cast<int>(u.size()) == n);
  FEM_PRECONDITION(control.tolerance >= 0.0 && control.max_iterations >= 0);
  return cg_solve(
      K, [&D](const std::vector<double> &r, std::vector<double> &z) { divide(z, r, D); }, f, u,
      control);
}

IterationResult CGSolve(const CRS_Matrix &K, const Preconditioner &B, const std::vector<double> &f,
                        std::vector<double> &u, const IterationControl &control)
{
  const int n = K.Nrows();
  FEM_PRECONDITION(K.Ncols() == n);
  FEM_PRECONDITION(static_cast<int>(f.size()) == n);
  FEM_PRECONDITION(static_cast<int>(u.size()) == n);
  FEM_PRECONDITION(control.tolerance >= 0.0 && control.max_iterations >= 0);
  return cg_solve(
      K, [&B](const std::vector<double> &r, std::vector<double> &z) { B.Apply(r, z); }, f, u,
      control);
}

} // namespace fem
