#pragma once
// The heat problem of a case file on its mesh, advanced by implicit Euler
// steps (or stationary solves) of the library's heat step system
// (fem/heat.h): the case's materials, sources and boundary entries turned
// into the per-element coefficients, convective edges, loads and prescribed
// values of each step, and the interface condition of a coupling taking its
// part in them.
//
// Properties that depend on the temperature and radiation make a step
// nonlinear. It is then iterated: conductivity and heat capacity are taken
// at the last iterate (a Picard iteration, which keeps every system
// symmetric positive definite for every solver), the heat capacity as the
// chord of the enthalpy between the step's start and the iterate, so that
// the stored heat changes by exactly what flows in; radiation is linearised
// at the last iterate (Newton's method on its T^4), so that it converges in
// a few iterations.
#include "boundary_layout.h"
#include "case_file.h"
#include "coupling_interface.h"
#include "interface_condition.h"

#include <fem/heat.h>
#include <fem/jacsolve.h>

#include <memory>
#include <vector>

// What a step reached.
struct StepOutcome {
  fem::IterationResult solve;     // the last linear solve
  int nonlinear_iterations = 0;   // 0 for a linear step
  bool nonlinear_converged = true;
};

class HeatProblem
{
public:
  // Checks that the case fits the mesh (a material for every subdomain; a
  // stationary problem whose level some boundary fixes) and prepares the
  // loads; throws InputError naming the case file's key otherwise.
  // condition: the coupling's interface condition, nullptr without a
  // coupling; it must outlive the problem. fathers: the fathers of the nodes
  // of every level of the mesh's refinement (level 0's empty), for multigrid.
  HeatProblem(const fem::Mesh &mesh, const CaseDescription &description,
              const BoundaryLayout &layout, const CouplingInterface &interface,
              InterfaceCondition *condition, std::vector<std::vector<int>> fathers = {{}});

  // Overwrites u (the field at t_old) with the field at t_old + dt (for a
  // stationary problem: the stationary field with the values of that time),
  // with what the interface condition took for this step.
  StepOutcome Step(double t_old, double dt, std::vector<double> &u);

  // Whether steps iterate (properties of u, radiation).
  bool Nonlinear() const { return _materials_vary || !_radiation.nodes.empty(); }

  // ----- after a step
  // Per interface node the heat entering the body there through the
  // prescribed interface (W/m, or W for a body of revolution).
  std::vector<double> InterfaceReactions(const std::vector<double> &u) const;
  // The heat entering the body per unit time at the end of the last step
  // through every boundary and from the sources [W/m or W].
  double HeatIn(const std::vector<double> &u) const;
  // The heat leaving the body per unit time at the end of the last step
  // through the case's own boundary entries [W/m or W]: convective,
  // radiating, Neumann and the case's prescribed nodes but those an
  // interface prescribes too. With the sources and the interface's heat it
  // makes up HeatIn.
  double BoundaryHeat(const std::vector<double> &u) const;
  // The heat stored in the field: the sum over the elements of their volume
  // times the enthalpy (the integral of the heat capacity from 0) at their
  // mean temperature [J/m or J].
  double StoredHeat(const std::vector<double> &u) const;

  // The conductance k/delta of the solid beside every interface node.
  std::vector<double> InterfaceConductance() const;
  // The number of step systems assembled so far.
  int SystemsAssembled() const { return _systems_assembled; }

private:
  // Radiating edge ends, each with its share of the edge's area times the
  // edge's emissivity and the entry that gives its ambient temperature.
  struct RadiatingEnds {
    std::vector<int> nodes;
    std::vector<double> weight;
    std::vector<int> entry;
  };

  // The heat entering per unit time, by where it enters.
  struct HeatFlows {
    long double sources = 0.0L;
    long double boundary = 0.0L;  // the case's own boundary entries
    long double interface = 0.0L; // the coupling interface
  };
  HeatFlows HeatEntering(const std::vector<double> &u) const;

  // ----- set-up
  // The per-element materials; every subdomain of the mesh needs one.
  void SetUpMaterials();
  // The convective and radiating edges with their coefficients, the edges
  // that carry loads, and the prescribed nodes with the entries that give
  // their values.
  void CollectBoundaryTerms();
  // A stationary problem needs a boundary that fixes the temperature level.
  void RequireUniqueStationarySolution() const;

  // ----- assembly
  // The system of steps of length dt: the configured step's and one other are kept.
  fem::HeatStepSystem &SystemFor(double dt);
  std::unique_ptr<fem::HeatStepSystem> Assemble(double dt);
  std::unique_ptr<fem::LinearSolver> MakeSolver() const;
  // The per-element properties at the iterate u, the heat capacity as the
  // chord of the enthalpy from u_old (the step's start).
  void EvaluateMaterials(const std::vector<double> &u_old, const std::vector<double> &u);

  // ----- right-hand side
  // F(t): source, Neumann and convective loads; kept when it does not depend on t.
  const std::vector<double> &Load(double t);
  // The prescribed values at t at the prescribed nodes (other entries 0).
  const std::vector<double> &PrescribedValues(double t);
  // Radiation linearised at u: the terms it adds to the matrix (at its
  // nodes) and to the right-hand side.
  fem::NodalConvection LinearisedRadiation(const std::vector<double> &u, double t,
                                           std::vector<double> &rhs) const;
  // The ambient temperature of radiating end k at time t.
  double RadiationAmbient(int k, double t) const;

  // ----- a step
  // One solve of the step with the properties and linearisation of the iterate u.
  fem::IterationResult Solve(fem::HeatStepSystem &system, double t_new,
                             const std::vector<double> &u_old, std::vector<double> &u);
  // Whether the linear steps of the system can go as its series, with one
  // load for all (fem::HeatStepSystem::SeriesStep).
  bool TakesSeries(const fem::HeatStepSystem &system) const;
  // The step from u into u as the next of the system's series.
  fem::IterationResult SeriesStep(fem::HeatStepSystem &system, double t_new,
                                  std::vector<double> &u);

  // The element mean of a nodal field (weighted by the body).
  double ElementMean(int e, const std::vector<double> &u) const;
  // An expression's value at a point; throws InputError when it is not finite.
  double Evaluate(const Expression &expression, const std::string &key, double x, double y,
                  double t) const;

  const fem::Mesh &_mesh;
  const CaseDescription &_case;
  const BoundaryLayout &_layout;
  const CouplingInterface &_interface;
  InterfaceCondition *_condition;
  std::vector<std::vector<int>> _fathers;

  std::vector<const MaterialSettings *> _element_material; // per element
  std::vector<double> _conductivity;  // per element, now
  std::vector<double> _heat_capacity; // per element, now (a chord while iterating)
  bool _materials_vary = false;
  std::vector<double> _mean_weight;   // three per element: its nodes' shares of its mean
  std::vector<double> _volume;        // per element
  fem::ConvectiveEdges _convective;   // the case's Robin edges
  std::vector<double> _convective_ends; // per Robin edge end: its share of the edge's area
  std::vector<int> _convective_entry;   // per Robin edge: its entry
  RadiatingEnds _radiation;
  std::vector<int> _loaded_edges;     // convective and Neumann edges, as outer-edge indices
  std::vector<int> _loaded_nodes;     // their two nodes each
  std::vector<double> _loaded_weight; // coefficient (convective) or 1 (Neumann)
  bool _load_depends_on_time = false;
  double _load_time = 0.0;
  bool _load_ready = false;
  std::vector<double> _load;
  long double _source_heat = 0.0L;    // the sum of the sources' part of _load
  std::vector<int> _prescribed_nodes;  // the case's and, with a prescribing interface, its nodes
  std::vector<int> _prescribed_entry;  // per prescribed node: its boundary entry, -1: the interface
  std::vector<double> _prescribed_values;
  std::vector<double> _rhs; // of the step, its storage kept from step to step

  fem::HeatStepSystem *_last_system = nullptr; // of the last step
  double _last_time = 0.0;
  std::unique_ptr<fem::HeatStepSystem> _configured; // the case's step
  std::unique_ptr<fem::HeatStepSystem> _other;      // the last other step length
  int _systems_assembled = 0;
};
