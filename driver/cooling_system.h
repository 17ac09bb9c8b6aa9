#pragma once
// The implicit Euler system of the cooling run and its time step.
#include "geom.h"
#include "getmatrix.h"

#include <vector>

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
