/*
 * Builds the matrices and load of an implicit Euler heat step once, then advances a nodal field by
 * repeated solves with them. The mesh check stands apart from the constructor, which doesn't call
 * it, so a caller runs it first. The time step is fixed at construction: another dt needs a new
 * system.
 */
#include "cooling_system.h"

#include "case_file.h"
#include <fem/input_error.h>
#include <fem/jacsolve.h>
#include "run_config.h"

namespace {

// The subdomains (0-based) of the materials the assembly of the built-in run knows.
bool has_builtin_material(int sd) { return BuiltinMaterials().count(sd + 1) > 0; }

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

void RequireCupSubdomains(const Mesh &mesh, const std::string &mesh_file,
                          const std::string &subdomain_file)
{
  const std::vector<int> elements = mesh.ElementSubdomains();
  // Subdomains are 0-based here and 1-based in materials and messages: a stored 2 is looked up and
  // reported as 3.
  for (std::size_t e = 0; e < elements.size(); ++e)
    if (!has_builtin_material(elements[e]))
      throw InputError(subdomain_file, "subdomain of element " + std::to_string(e + 1),
                       std::to_string(elements[e] + 1) +
                           " has no material in the built-in run (1 wall, 2 coffee, 3 air)");
  // The convective boundary's coefficient is known beside the wall and the air.
  const std::vector<int> outer = mesh.OuterEdgesSubdomains();
  // Two nodes per edge, parallel to outer: edge 3 has nodes[6] and nodes[7].
  const std::vector<int> nodes = mesh.OuterEdgesNodes();
  for (std::size_t k = 0; k < outer.size(); ++k) {
    if (has_builtin_material(outer[k]) && outer[k] != run_config::sd_coffee) continue;
    throw InputError(mesh_file,
                     "boundary edge of nodes " + std::to_string(nodes[2 * k] + 1) + " and " +
                         std::to_string(nodes[2 * k + 1] + 1),
                     (outer[k] < 0 ? std::string("has the outside on both sides")
                                   : "has the outside beside subdomain " + std::to_string(outer[k] + 1)) +
                         "; the built-in run's convective boundary lies beside the wall (1) "
                         "and the air (3) only");
  }
}

// The initialisers rely on the member order SK, f, M: computing f also fills SK, which must
// already be constructed.
CoolingSystem::CoolingSystem(const Mesh &mesh, double dt, double u_amb)
    : SK(mesh), f(assemble_system(SK, dt, u_amb)), M(mesh)
{
  // Takes the same 1/dt as SK's mass term; differing factors would scale old and new heat content
  // differently.
  M.AddMass_mult(f, 1.0 / dt);
}

void CoolingSystem::Step(std::vector<double> &u) const
{
  // The product needs the old field, so it is formed before the solve overwrites u.
  std::vector<double> w(M.Nrows(), 0.0);
  M.Mult(w, u);
  std::vector<double> rhs(f);
  for (int k = 0; k < M.Nrows(); ++k) rhs[k] += w[k];
  JacobiSolve(SK, rhs, u);
}
