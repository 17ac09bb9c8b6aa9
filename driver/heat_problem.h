#pragma once
// The heat problem of a case file on its mesh, advanced by implicit Euler
// steps of the library's heat step system (fem/heat.h): the case's
// materials, sources and boundary entries turned into the per-element
// coefficients, convective edges, loads and prescribed values of each step,
// and the interface condition of a coupling taking its part in them.
#include "boundary_layout.h"
#include "case_file.h"
#include "coupling_interface.h"
#include "interface_condition.h"

#include <fem/heat.h>
#include <fem/jacsolve.h>

#include <memory>
#include <vector>

class HeatProblem
{
public:
  // Checks that the case fits the mesh (a material for every subdomain) and
  // prepares the loads; throws InputError naming the case file's key
  // otherwise. condition: the coupling's interface condition, nullptr without
  // a coupling; it must outlive the problem.
  HeatProblem(const fem::Mesh &mesh, const CaseDescription &description,
              const BoundaryLayout &layout, const CouplingInterface &interface,
              InterfaceCondition *condition);

  // Overwrites u (the field at t_old) with the field at t_old + dt, with what
  // the interface condition took for this step.
  fem::IterationResult Step(double t_old, double dt, std::vector<double> &u);

  // After a step: per interface node the heat entering the body there
  // through the prescribed interface (W/m, or W for a body of revolution).
  std::vector<double> InterfaceReactions(const std::vector<double> &u) const;
  // The conductance k/delta of the solid beside every interface node.
  std::vector<double> InterfaceConductance() const;

  // The number of step systems assembled so far.
  int SystemsAssembled() const { return _systems_assembled; }

private:
  // ----- set-up
  // The per-element materials; every subdomain of the mesh needs one.
  void SetUpMaterials();
  // The convective edges with their coefficients, the edges that carry
  // loads, and the prescribed nodes with the entries that give their values.
  void CollectBoundaryTerms();

  // ----- assembly
  // The system of steps of length dt: the configured step's and one other are kept.
  fem::HeatStepSystem &SystemFor(double dt);
  std::unique_ptr<fem::HeatStepSystem> Assemble(double dt);
  std::unique_ptr<fem::LinearSolver> MakeSolver() const;

  // ----- right-hand side
  // F(t): source, Neumann and convective loads; kept when it does not depend on t.
  const std::vector<double> &Load(double t);
  // The prescribed values at t at the prescribed nodes (other entries 0).
  const std::vector<double> &PrescribedValues(double t);

  // An expression's value at a point; throws InputError when it is not finite.
  double Evaluate(const Expression &expression, const std::string &key, double x, double y,
                  double t) const;

  const fem::Mesh &_mesh;
  const CaseDescription &_case;
  const BoundaryLayout &_layout;
  const CouplingInterface &_interface;
  InterfaceCondition *_condition;

  std::vector<double> _conductivity;  // per element
  std::vector<double> _heat_capacity; // per element
  fem::ConvectiveEdges _convective;   // the case's Robin edges
  std::vector<int> _loaded_edges;     // convective and Neumann edges, as outer-edge indices
  std::vector<int> _loaded_nodes;     // their two nodes each
  std::vector<double> _loaded_weight; // coefficient (convective) or 1 (Neumann)
  bool _load_depends_on_time = false;
  bool _load_ready = false;
  std::vector<double> _load;
  std::vector<int> _prescribed_nodes;  // the case's and, with a prescribing interface, its nodes
  std::vector<int> _prescribed_entry;  // per prescribed node: its boundary entry, -1: the interface
  std::vector<double> _prescribed_values;

  const fem::HeatStepSystem *_last_system = nullptr; // of the last step
  std::unique_ptr<fem::HeatStepSystem> _configured;   // the case's step
  std::unique_ptr<fem::HeatStepSystem> _other;        // the last other step length
  int _systems_assembled = 0;
};
