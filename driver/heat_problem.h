#pragma once
// The heat problem of a case file on its mesh, advanced by implicit Euler
// steps: rho c du/dt = div(k grad u) + source, with Dirichlet, Neumann and
// Robin boundaries and a coupling interface. Every step of length dt solves
//   (K + M/dt + R) u_new = M/dt u_old + F(t_new)
// with the Dirichlet values of t_new; K conduction, M heat capacity, R the
// convective boundary term, F the source, Neumann and convective loads.
#include "boundary_layout.h"
#include "case_file.h"
#include <fem/cholmod_solver.h>
#include "coupling_interface.h"
#include <fem/dirichlet.h>
#include <fem/getmatrix.h>
#include <fem/jacsolve.h>

#include <memory>
#include <vector>

// What the coupling prescribes at the interface nodes for one step.
struct InterfaceValues {
  std::vector<double> temperature; // Dirichlet: the interface temperature; Robin: the sink temperature
  std::vector<double> flux;        // Neumann: heat flux density entering the body [W/m^2]
  std::vector<double> coefficient; // Robin: heat-transfer coefficient [W/(m^2 K)]
};

// The linear system of the steps of one length, with its solver.
struct StepSystem {
  StepSystem(const Mesh &mesh, double step)
      : dt(step), A(std::make_unique<FEM_Matrix>(mesh)), M(mesh)
  {
  }

  double dt;
  std::unique_ptr<FEM_Matrix> A;  // K + M/dt + R, Dirichlet rows and columns eliminated
  FEM_Matrix M;                   // heat capacity / dt
  DirichletConstraint dirichlet;  // what the elimination removed from A
  std::vector<double> diagonal;   // of the iterative solvers
  std::unique_ptr<CholmodFactorization> factorization; // of the direct solver
  bool ready = false;             // A constrained and its solver prepared
  // Robin interfaces: A before the interface term and the coefficients A holds now.
  std::unique_ptr<FEM_Matrix> base;
  std::vector<double> interface_coefficient;
};

class HeatProblem
{
public:
  // Checks that the case fits the mesh (a material for every subdomain) and
  // prepares the loads; throws InputError naming the case file's key
  // otherwise. The interface takes the condition of the case's coupling.
  HeatProblem(const Mesh &mesh, const CaseDescription &description, const BoundaryLayout &layout,
              const CouplingInterface &interface);

  // Overwrites u (the field at t_old) with the field at t_old + dt, with the
  // interface values the coupling gives for this step.
  IterationResult Step(double t_old, double dt, std::vector<double> &u,
                       const InterfaceValues &values);

  // After a step with a Dirichlet interface: per interface node the heat flux
  // density leaving the body [W/m^2], the reaction of its row of the step
  // equation over the node's share of interface length.
  std::vector<double> InterfaceHeatFlux(const std::vector<double> &u) const;
  // After a step: the heat leaving the body through the whole interface per
  // metre of depth [W/m] (the reactions with a Dirichlet interface, minus the
  // applied load with a Neumann one, the convective loss with a Robin one).
  double InterfaceHeat(const std::vector<double> &u) const;
  // After a step: the heat leaving the body through the case's own boundary
  // entries per metre of depth [W/m]: the convective loss, minus the Neumann
  // fluxes, minus the reactions of the case's Dirichlet nodes (but those on a
  // Dirichlet interface, which InterfaceHeat counts). Beside InterfaceHeat it
  // closes the step's balance: the heat the body held at the step's start,
  // plus its sources, is what it holds at the end plus
  // (InterfaceHeat + BoundaryHeat) dt.
  double BoundaryHeat(const std::vector<double> &u) const;
  // The conductance k/delta of the solid beside every interface node.
  std::vector<double> InterfaceConductance() const;

  // The number of systems assembled so far.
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
  // Eliminates the Dirichlet nodes from the system's A and prepares its solver.
  void Constrain(StepSystem &system);
  // With a Robin interface: A with the interface term of these coefficients.
  void UseInterfaceCoefficients(StepSystem &system, const std::vector<double> &coefficient);

  // ----- right-hand side and solve
  // F(t): source, Neumann and convective loads; kept when it does not depend on t.
  const std::vector<double> &Load(double t);
  // The load of a Neumann or Robin interface: its flux or the convective ambient term.
  void AddInterfaceLoad(const InterfaceValues &values, std::vector<double> &rhs);
  // The prescribed values at t at the Dirichlet nodes (other entries 0).
  const std::vector<double> &DirichletValues(double t, const InterfaceValues &values);
  IterationResult Solve(StepSystem &system, const std::vector<double> &rhs,
                        std::vector<double> &u) const;

  // An expression's value at a point; throws InputError when it is not finite.
  double Evaluate(const Expression &expression, const std::string &key, double x, double y,
                  double t) const;

  const Mesh &_mesh;
  const CaseDescription &_case;
  const BoundaryLayout &_layout;
  const CouplingInterface &_interface;
  InterfaceCondition _condition;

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
  double _boundary_load = 0.0;        // the Neumann and convective edges' part of _load, summed
  std::unique_ptr<FEM_Matrix> _convection; // the convective edges' term of the step matrices, if any
  std::vector<int> _dirichlet_nodes;  // the case's and, with a Dirichlet interface, its nodes
  std::vector<int> _dirichlet_entry;  // per Dirichlet node: its boundary entry, -1: the interface
  std::vector<double> _dirichlet_values;
  std::vector<int> _interface_edge_nodes; // two mesh nodes per interface edge

  // The last step, for the interface quantities that follow from it.
  const StepSystem *_last_system = nullptr;
  std::vector<double> _last_rhs;            // before the Dirichlet values went in
  double _last_interface_load = 0.0;        // heat entering through a Neumann or Robin interface

  std::unique_ptr<StepSystem> _configured; // the case's step
  std::unique_ptr<StepSystem> _other;      // the last other step length
  int _systems_assembled = 0;
};
