// The built-in cup run as one hand-fused loop on one thread: the yardstick
// bench/cup-runs.sh sets beside solid-heat. Mesh, matrices and initial field
// are made by the library, as the built-in run makes them; the time loop is
// written out here over the plain arrays: the right-hand side f + M u in one
// pass, each Jacobi iteration (defect, correction, weighted defect norm,
// update) in one pass, the diagonal once for the run, both step statistics in
// one pass over the coffee's elements. The additions come in the built-in
// run's order, so every number it prints is the built-in run's.
//
// It prints the built-in run's lines of every step (byte for byte, so the two
// outputs can be compared and both pay the same for printing), then
//   reference loop: timing in sec. : SECONDS
// Run it in a case's solid/ directory, as solid-heat.
#include "cooling_system.h"
#include <fem/geom.h>
#include "initial_field.h"
#include "run_config.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace {

using namespace run_config;

// The arrays of a CRS matrix.
struct Rows {
  const int *start;
  const int *column;
  const double *value;
};

Rows rows_of(const CRS_Matrix &K)
{
  return {K.RowStarts().data(), K.Columns().data(), K.Values().data()};
}

// The Jacobi diagonal of the built-in run: max(a_ii, sum of |a_ij|, j != i).
std::vector<double> jacobi_diagonal(const CRS_Matrix &K)
{
  const Rows A = rows_of(K);
  std::vector<double> d(K.Nrows());
  for (int i = 0; i < K.Nrows(); ++i) {
    double off_diagonal = 0.0, diagonal = -1.0;
    for (int k = A.start[i]; k < A.start[i + 1]; ++k) {
      if (A.column[k] == i) diagonal = A.value[k];
      else off_diagonal += std::abs(A.value[k]);
    }
    d[i] = diagonal > off_diagonal ? diagonal : off_diagonal;
  }
  return d;
}

// The coffee's elements, three node numbers each.
std::vector<int> coffee_elements(const Mesh &mesh)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<int> subdomain = mesh.ElementSubdomains();
  std::vector<int> nodes;
  for (int e = 0; e < mesh.Nelems(); ++e)
    if (subdomain[e] == sd_coffee) nodes.insert(nodes.end(), &ia[3 * e], &ia[3 * e + 3]);
  return nodes;
}

// The average coffee temperature and the share of hot coffee elements in per cent.
std::pair<double, double> statistics(const std::vector<int> &coffee, const double *u)
{
  const int count = static_cast<int>(coffee.size() / 3);
  double sum = 0.0;
  int hot = 0;
  for (int e = 0; e < count; ++e) {
    double vertices = 0.0;
    for (int j = 0; j < 3; ++j) vertices += u[coffee[3 * e + j]];
    const double mean = vertices / 3;
    sum += mean;
    if (mean > T_hot) ++hot;
  }
  return {sum / count, (100.0 * hot) / count};
}

// rhs = f + M u, row by row. The arrays in locals, so that the stores cannot
// make the compiler read them again.
void right_hand_side(const Rows M, int n, const double *f, const double *u, double *rhs)
{
  const int *const start = M.start;
  const int *const column = M.column;
  const double *const value = M.value;
  for (int i = 0; i < n; ++i) {
    double mu = 0.0;
    for (int k = start[i]; k < start[i + 1]; ++k) mu += value[k] * u[column[k]];
    rhs[i] = f[i] + mu;
  }
}

// One Jacobi iteration from x: next = x + r/D with r = rhs - K x; returns sum of (r/D)*r.
double jacobi_pass(const Rows K, int n, const double *D, const double *rhs, const double *x,
                   double *next)
{
  const int *const start = K.start;
  const int *const column = K.column;
  const double *const value = K.value;
  double sigma = 0.0;
  for (int i = 0; i < n; ++i) {
    double r = rhs[i];
    for (int k = start[i]; k < start[i + 1]; ++k) r -= value[k] * x[column[k]];
    const double w = r / D[i];
    sigma += w * r;
    next[i] = x[i] + w;
  }
  return sigma;
}

} // namespace

int main()
{
  const Mesh mesh(mesh_file, subdomain_file);
  mesh.checkObtuseAngles();
  const CoolingSystem system(mesh, dt, u_amb);
  const int n = system.SK.Nrows();
  std::vector<double> u(n, 0.0);
  read_initial_field(initial_temperature_file, u);
  mesh.Init_Solution_mult(u, sd_coffee, [](double, double) { return u_coffee; });

  const Rows K = rows_of(system.SK), M = rows_of(system.M);
  const std::vector<double> D = jacobi_diagonal(system.SK);
  const std::vector<int> coffee = coffee_elements(mesh);
  std::vector<double> rhs(n), x(n), next(n);
  const int max_iterations = 240;
  const double tolerance_squared = 1e-12;

  const auto start = std::chrono::steady_clock::now();
  double hot_share = statistics(coffee, u.data()).second;
  double t = 0.0;
  while (hot_share > hot_share_stop) {
    right_hand_side(M, n, system.f.data(), u.data(), rhs.data());
    // Jacobi from zero; x holds the iterate, next the one after it.
    std::fill(x.begin(), x.end(), 0.0);
    const double sigma0 = jacobi_pass(K, n, D.data(), rhs.data(), x.data(), next.data());
    double sigma = sigma0;
    int k = 0;
    while (sigma > tolerance_squared * sigma0 && k < max_iterations) {
      ++k;
      std::swap(x, next);
      sigma = jacobi_pass(K, n, D.data(), rhs.data(), x.data(), next.data());
    }
    std::swap(u, x);
    const auto [average, share] = statistics(coffee, u.data());
    hot_share = share;
    std::cout << "\n Start Jacobi solver for " << n << " d.o.f.s\n"
              << "<<<<<<<  GetDiag_M (finished)   >>>>>>>>>\n"
              << "aver. Jacobi rate :  " << std::exp(std::log(std::sqrt(sigma / sigma0)) / k)
              << "  (" << k << " iter)\n"
              << "final error: " << std::sqrt(sigma / sigma0) << " (rel)   " << std::sqrt(sigma)
              << " (abs)\n"
              << "Average coffee temperature: " << average << " after " << t << " seconds. \n"
              << "% of elements above temperature " << T_hot << "\u00baC: " << share << std::endl;
    t += dt;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::cout << "\n\nreference loop: timing in sec. : " << elapsed.count() << std::endl;
  return 0;
}
