#pragma once
// The heat problem of a case file on its mesh, advanced by implicit Euler
// steps: rho c du/dt = div(k grad u) + source, with Dirichlet, Neumann and
// Robin boundaries. Every step of length dt solves
//   (K + M/dt + R) u_new = M/dt u_old + F(t_new)
// with the Dirichlet values of t_new; K conduction, M heat capacity, R the
// convective boundary term, F the source, Neumann and convective loads.
#include "boundary_layout.h"
#include "case_file.h"
#include "cholmod_solver.h"
#include "dirichlet.h"
#include "getmatrix.h"
#include "jacsolve.h"

#include <memory>
#include <vector>

// The linear system of the steps of one length, with its solver.
struct StepSystem {
  explicit StepSystem(const Mesh &mesh, double step) : dt(step), A(mesh), M(mesh) {}

  double dt;
  FEM_Matrix A;                  // K + M/dt + R, Dirichlet rows and columns eliminated
  FEM_Matrix M;                  // heat capacity / dt
  DirichletConstraint dirichlet; // what the elimination removed from A
  std::vector<double> diagonal;  // of the iterative solvers
  std::unique_ptr<CholmodFactorization> factorization; // of the direct solver
};

class HeatProblem
{
public:
  // Checks that the case fits the mesh (materials for every subdomain,
  // subdomains the case names exist) and prepares the loads; throws
  // InputError naming the case file's key otherwise.
  HeatProblem(const Mesh &mesh, const CaseDescription &description, const BoundaryLayout &layout);

  // Overwrites u (the field at t_old) with the field at t_old + dt.
  IterationResult Step(double t_old, double dt, std::vector<double> &u);

  // The number of distinct step lengths assembled so far.
  int SystemsAssembled() const { return _systems_assembled; }

private:
  // ----- set-up
  // The material tables by 0-based subdomain; every subdomain of the mesh needs one.
  void SetUpMaterials();
  // The convective edges with their coefficients and the edges that carry loads.
  void CollectBoundaryTerms();

  // ----- assembly
  // The system of steps of length dt: the configured step's and one other are kept.
  StepSystem &SystemFor(double dt);
  std::unique_ptr<StepSystem> Assemble(double dt);

  // ----- right-hand side and solve
  // F(t): source, Neumann and convective loads; kept when it does not depend on t.
  const std::vector<double> &Load(double t);
  // The prescribed values at t at the Dirichlet nodes (other entries 0).
  const std::vector<double> &DirichletValues(double t);
  IterationResult Solve(StepSystem &system, const std::vector<double> &rhs,
                        std::vector<double> &u) const;

  // An expression's value at a point; throws InputError when it is not finite.
  double Evaluate(const Expression &expression, const std::string &key, double x, double y,
                  double t) const;

  const Mesh &_mesh;
  const CaseDescription &_case;
  const BoundaryLayout &_layout;

  std::vector<double> _conductivity;  // by 0-based subdomain
  std::vector<double> _heat_capacity; // by 0-based subdomain
  std::vector<int> _robin_nodes;      // two nodes per convective edge
  std::vector<double> _robin_coefficient;
  std::vector<int> _loaded_edges;     // convective and Neumann edges, as outer-edge indices
  std::vector<int> _loaded_nodes;     // their two nodes each
  std::vector<double> _loaded_weight; // coefficient (convective) or 1 (Neumann)
  bool _load_depends_on_time = false;
  bool _load_ready = false;
  std::vector<double> _load;
  std::vector<double> _dirichlet_values;

  std::unique_ptr<StepSystem> _configured; // the case's step
  std::unique_ptr<StepSystem> _other;      // the last other step length
  int _systems_assembled = 0;
};
