#pragma once
// The implicit Euler system of the cooling run and its time step.
#include <fem/geom.h>
#include <fem/getmatrix.h>

#include <string>
#include <vector>

// Throws InputError unless the built-in run's materials and convective
// boundary cover the mesh read from mesh_file and subdomain_file: every
// element in a subdomain with a built-in material (1 wall, 2 coffee, 3 air),
// every outer boundary edge beside such a subdomain other than the coffee.
void RequireCupSubdomains(const Mesh &mesh, const std::string &mesh_file,
                          const std::string &subdomain_file);

// SK = conduction + heat capacity/dt + convective boundary term, M = heat
// capacity/dt and f = convective ambient load, assembled once in the run's
// order of calls (SK, its load terms, then M).
struct CoolingSystem {
  CoolingSystem(const Mesh &mesh, double dt, double u_amb);

  // Overwrites u with the solution of SK u_new = f + M u by JacobiSolve.
  void Step(std::vector<double> &u) const;

  FEM_Matrix SK;
  std::vector<double> f;
  FEM_Matrix M;
};
