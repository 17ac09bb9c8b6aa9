#pragma once
// Symmetric positive definite systems for the solver tests, each built once
// per test program: the cup's heat system as the cooling run assembles it,
// the Dirichlet Laplacian of the unit square, and a diagonally dominant 1-D
// matrix large enough for the solvers' thread-team path.
#include "crs_builder.h"
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include <fem/omp_policy.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// The bundled cup mesh (1073 nodes), read once.
inline const Mesh &cup_mesh()
{
  static const std::unique_ptr<const Mesh> mesh = [] {
    const std::string dir = FEM_SOURCE_DIR "/case/generate_mesh/";
    testing::internal::CaptureStdout();
    auto m = std::make_unique<const Mesh>(dir + "coffee_cup.txt", dir + "coffee_cup_sd.txt");
    testing::internal::GetCapturedStdout();
    return m;
  }();
  return *mesh;
}

// The cooling run's system on the cup (dt = 1 s, ambient 18 degrees) with
// the cup's materials (wall, coffee, air) in the cooling run's order of
// calls, assembled once: SK = conduction + heat capacity + convection, f the
// convective load, M the heat capacity.
struct CupSystem {
  explicit CupSystem(const Mesh &mesh) : SK(mesh), f(SK.Nrows(), 0.0), M(mesh)
  {
    const std::vector<double> conductivity = {6.0, 0.6, 0.026};
    const std::vector<double> heat_capacity = {2.0e6, 4.184e6, 1200.0};
    SK.CalculateLaplace_mult(f, conductivity);
    SK.AddMass_mult(f, 1.0, heat_capacity);
    SK.ApplyRobinBC_mult(f, 18.0, [](int) { return 1.0; });
    M.AddMass_mult(f, 1.0, heat_capacity);
  }
  FEM_Matrix SK;
  std::vector<double> f;
  FEM_Matrix M;
};

inline const CupSystem &cup_system()
{
  static const std::unique_ptr<const CupSystem> system = [] {
    const Mesh &mesh = cup_mesh();
    testing::internal::CaptureStdout();
    auto s = std::make_unique<const CupSystem>(mesh);
    testing::internal::GetCapturedStdout();
    return s;
  }();
  return *system;
}

inline const FEM_Matrix &cup_heat_matrix() { return cup_system().SK; }

// The cooling run's first step: the start field (coffee at 85, the rest at 18)
// and the right-hand side f + M u of the step that follows it.
struct CupStep {
  std::vector<double> previous;
  std::vector<double> rhs;
};

inline CupStep cup_first_step()
{
  const CupSystem &s = cup_system();
  CupStep step;
  step.previous.assign(s.SK.Nrows(), 18.0);
  cup_mesh().Init_Solution_mult(step.previous, 1, [](double, double) { return 85.0; });
  step.rhs.assign(s.SK.Nrows(), 0.0);
  s.M.Mult(step.rhs, step.previous);
  for (int i = 0; i < s.SK.Nrows(); ++i) step.rhs[i] += s.f[i];
  return step;
}

// The plain stiffness matrix of 32 x 32 squares of two triangles on the unit
// square with its boundary nodes eliminated (1089 rows): no mass term, so
// worse conditioned than the heat system.
inline const FEM_Matrix &square_laplacian()
{
  static const Mesh_2d_3_square mesh(32, 32, 0, 1, 1);
  static const std::unique_ptr<const FEM_Matrix> K = [] {
    testing::internal::CaptureStdout();
    auto k = std::make_unique<FEM_Matrix>(mesh);
    std::vector<double> f(k->Nrows()), u(k->Nrows(), 0.0);
    k->CalculateLaplace(f);
    k->ApplyDirichletBC(u, f);
    testing::internal::GetCapturedStdout();
    return k;
  }();
  return *K;
}

// tridiag(-1, 2.5, -1) with rows enough for a team of four threads in the solvers.
inline const HandCRS &team_size_matrix()
{
  static const HandCRS K = [] {
    const int n = static_cast<int>(4 * fem::min_solve_rows_per_thread) + 5000;
    std::vector<std::vector<HandCRS::Entry>> rows(n);
    for (int i = 0; i < n; ++i) {
      if (i > 0) rows[i].push_back({i - 1, -1.0});
      rows[i].push_back({i, 2.5});
      if (i + 1 < n) rows[i].push_back({i + 1, -1.0});
    }
    return HandCRS(n, n, rows);
  }();
  return K;
}

// One system of the table-driven solver tests.
struct SPDCase {
  const char *name;
  const CRS_Matrix &(*matrix)();
};

inline const SPDCase kSPDCases[] = {
    {"CupHeat", [] () -> const CRS_Matrix & { return cup_heat_matrix(); }},
    {"SquareLaplacian", [] () -> const CRS_Matrix & { return square_laplacian(); }},
    {"TeamSize", [] () -> const CRS_Matrix & { return team_size_matrix(); }},
};

inline std::string spd_case_name(const testing::TestParamInfo<SPDCase> &info)
{
  return info.param.name;
}

// A manufactured solution of no particular smoothness, between 10 and 90.
inline std::vector<double> manufactured_solution(int n)
{
  std::vector<double> u(n);
  for (int i = 0; i < n; ++i) u[i] = 50.0 + 40.0 * std::sin(0.37 * i + 0.2);
  return u;
}

// f = K u.
inline std::vector<double> product(const CRS_Matrix &K, const std::vector<double> &u)
{
  std::vector<double> f(K.Nrows());
  K.Mult(f, u);
  return f;
}

// Largest |x_i - y_i| relative to the largest |y_i|.
inline double relative_max_error(const std::vector<double> &x, const std::vector<double> &y)
{
  double error = 0.0, size = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    error = std::max(error, std::abs(x[i] - y[i]));
    size = std::max(size, std::abs(y[i]));
  }
  return error / size;
}

// sqrt(r.(r/D)) for r = f - K u, computed row by row from the stored entries.
inline double weighted_defect(const CRS_Matrix &K, const std::vector<double> &D,
                              const std::vector<double> &f, const std::vector<double> &u)
{
  double sigma = 0.0;
  for (int i = 0; i < K.Nrows(); ++i) {
    double r = f[i];
    for (int k = K.RowStarts()[i]; k < K.RowStarts()[i + 1]; ++k)
      r -= K.Values()[k] * u[K.Columns()[k]];
    sigma += r * r / D[i];
  }
  return std::sqrt(sigma);
}

// The diagonal the solvers of the heat run divide by (K.GetDiag(d)), without its report.
inline std::vector<double> solver_diagonal(const CRS_Matrix &K)
{
  std::vector<double> D(K.Nrows());
  testing::internal::CaptureStdout();
  K.GetDiag(D);
  testing::internal::GetCapturedStdout();
  return D;
}
