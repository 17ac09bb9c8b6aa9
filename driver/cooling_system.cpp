#include "cooling_system.h"

#include "jacsolve.h"

namespace {

// Fills SK and returns the load its assembly leaves; M is added to it later.
std::vector<double> assemble_system(FEM_Matrix &SK, double dt, double u_amb)
{
  std::vector<double> f(SK.Nrows(), 0.0);
  SK.CalculateRHS(f, [](double, double) { return 0.0; });
  SK.CalculateLaplace_mult(f);
  SK.AddMass_mult(f, 1.0 / dt);
  SK.ApplyRobinBC_mult(f, u_amb);
  return f;
}

} // namespace

CoolingSystem::CoolingSystem(const Mesh &mesh, double dt, double u_amb)
    : SK(mesh), f(assemble_system(SK, dt, u_amb)), M(mesh)
{
  M.AddMass_mult(f, 1.0 / dt);
}

void CoolingSystem::Step(std::vector<double> &u) const
{
  std::vector<double> w(M.Nrows(), 0.0);
  M.Mult(w, u);
  std::vector<double> rhs(f);
  for (int k = 0; k < M.Nrows(); ++k) rhs[k] += w[k];
  JacobiSolve(SK, rhs, u);
}
