#pragma once
// The problem both examples solve, built from its solution:
//
//     rho c du/dt = div(k grad u) + q   on [0, 2] x [0, 1],
//     u = 1 + x^2 + 3 y^2 + 1.2 t        on the boundary and at t = 0,
//
// so that rho c u_t = 1.2 rho c, div(k grad u) = 8 k, and q = 1.2 rho c - 8 k
// is constant. On a rectangle cut into equal right triangles, linear
// elements and implicit Euler steps reproduce this u at every node up to
// rounding (the stiffness matrix is the five-point difference there, exact
// for quadratics, and u is linear in t), so the error of a run measures the
// solver and nothing else.
#include <fem/geom.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace manufactured {

constexpr double conductivity = 2.0;  // k [W/(m K)]
constexpr double heat_capacity = 3.0; // rho c [J/(m^3 K)]
constexpr double source = 1.2 * heat_capacity - 8.0 * conductivity; // q [W/m^3]

inline double solution(double x, double y, double t) { return 1.0 + x * x + 3.0 * y * y + 1.2 * t; }

// The solution at every node of the mesh at time t.
inline std::vector<double> nodal_solution(const fem::Mesh &mesh, double t)
{
  std::vector<double> u(mesh.Nnodes());
  mesh.SetValues(u, [t](double x, double y) { return solution(x, y, t); });
  return u;
}

// The largest nodal difference of u from the solution at time t.
inline double max_error(const fem::Mesh &mesh, const std::vector<double> &u, double t)
{
  const std::vector<double> exact = nodal_solution(mesh, t);
  double error = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) error = std::max(error, std::abs(u[i] - exact[i]));
  return error;
}

} // namespace manufactured
