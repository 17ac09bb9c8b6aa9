/*
 * Turns a case description and a mesh into linear systems for implicit heat steps, solves them and
 * balances the heat afterwards. The constructor fills per-element coefficients and flat boundary
 * lists once. Step then picks a system by step length, and Solve builds the right-hand side from
 * load, coupling and radiation before the field is overwritten. A linear problem takes one solve
 * per step, while temperature-dependent properties or radiation repeat the solve until the change
 * is small. The queries for reactions and heat flows read the system, load and time the last solve
 * left behind, so they need a step first and the field it produced.
 */
#include "heat_problem.h"

#include "run_error.h"

#include <fem/geometry.h>
#include <fem/input_error.h>
#include <fem/loads.h>
#include <fem/precondition.h>
#include <fem/solvers.h>
#ifdef FEM_WITH_PETSC
#include <fem/petsc_solver.h>
#endif

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace fem;

namespace {

// Two step lengths this close give the same matrices to rounding.
bool same_step(double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(a, b); }

std::string point_text(double x, double y, double t)
{
  std::ostringstream s;
  s << "x = " << x << ", y = " << y << ", t = " << t;
  return s.str();
}

// The key suffix under which Load reports a bad boundary value. Load passes Neumann, Robin and
// convecting radiation entries, because CollectBoundaryTerms puts no other type among the loaded
// edges.
const char *value_key(BoundaryType type)
{
  switch (type) {
  case BoundaryType::Dirichlet: return "/value";
  case BoundaryType::Neumann: return "/flux";
  case BoundaryType::Robin: return "/ambient";
  case BoundaryType::Radiation: return "/ambient";
  case BoundaryType::Coupling: break;
  }
  return "";
}

// Stefan-Boltzmann constant [W/(m^2 K^4)].
constexpr double stefan_boltzmann = 5.670374419e-8;

double fourth_power(double x) { return (x * x) * (x * x); }

// The mean of f over [a, b] by five-point Gauss-Legendre quadrature, exact for
// polynomials up to degree 9; f(a) when the interval is empty.
template <class F> double interval_mean(const F &f, double a, double b)
{
  // Equal ends are the normal case in the first iteration of a step, where the iterate still is
  // the step's start.
  if (a == b) return f(a);
  static const double node[5] = {-0.9061798459386640, -0.5384693101056831, 0.0,
                                 0.5384693101056831, 0.9061798459386640};
  static const double weight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                   0.4786286704993665, 0.2369268850561891};
  // For b < a the half width is negative and the nodes are merely visited in reverse, so the mean
  // is the same in either direction and cooling needs no special case.
  const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
  double sum = 0.0;
  for (int q = 0; q < 5; ++q) sum += weight[q] * f(mid + half * node[q]);
  // The weights sum to 2, the length of [-1, 1], so half the sum is a mean and not an integral: f
  // = 3 gives 0.5 * 2 * 3 = 3.
  return 0.5 * sum;
}

} // namespace

// The mesh, description, layout and interface are held by reference and must outlive the problem,
// as the condition must. The uniqueness check comes last because it reads the lists that
// CollectBoundaryTerms fills.
HeatProblem::HeatProblem(const Mesh &mesh, const CaseDescription &description,
                         const BoundaryLayout &layout, const CouplingInterface &interface,
                         InterfaceCondition *condition, std::vector<std::vector<int>> fathers)
    : _mesh(mesh), _case(description), _layout(layout), _interface(interface),
      _condition(condition), _fathers(std::move(fathers))
{
  SetUpMaterials();
  CollectBoundaryTerms();
  if (_case.steady) RequireUniqueStationarySolution();
}

// ------------------------------------------------------------------ set-up

void HeatProblem::SetUpMaterials()
{
  const std::vector<int> &subdomains = _mesh.ElementSubdomains();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == _mesh.Nelems());
  // The set reduces the per-element numbers to distinct ones, so each subdomain is looked up once
  // and the lowest one without a material is reported. Mesh subdomains count from 0 and the case's
  // materials from 1, hence the + 1.
  const std::set<int> present(subdomains.begin(), subdomains.end());
  for (const int sd : present)
    if (!_case.materials.count(sd + 1))
      throw InputError(_case.file, "/materials",
                       "the mesh has elements in subdomain " + std::to_string(sd + 1) +
                           ", which has no material");
  const int nelem = _mesh.Nelems();
  _element_material.resize(nelem);
  _conductivity.resize(nelem);
  _heat_capacity.resize(nelem);
  for (int e = 0; e < nelem; ++e) {
    const MaterialSettings &material = _case.materials.at(subdomains[e] + 1);
    // A pointer into the case's materials, not a copy, so those entries must stay in place while
    // the problem lives.
    _element_material[e] = &material;
    // For a law of temperature these are placeholders until EvaluateMaterials overwrites them,
    // which Step does before it asks for a system.
    _conductivity[e] = material.conductivity;
    _heat_capacity[e] = material.heat_capacity;
    _materials_vary = _materials_vary || material.DependsOnTemperature();
  }

  _volume = ElementVolumes(_mesh, _case.geometry);
  _mean_weight = ElementMeanWeights(_mesh, _case.geometry);
}

// Sorts the outer edges into lists whose positions correspond: per edge k, the nodes and end
// shares sit at 2k and 2k + 1 and the coefficient at k. Coefficients and emissivities are
// evaluated here once, at time 0, and stay fixed for the run; ambient temperatures, fluxes and
// prescribed values are evaluated later at the time of the step.
void HeatProblem::CollectBoundaryTerms()
{
  const std::vector<double> &xc = _mesh.GetCoords();
  _load_depends_on_time = _case.source.Uses("t");
  for (int k = 0; k < _layout.Nedges(); ++k) {
    const int entry = _layout.edge_entry[k];
    // A negative entry means that no boundary entry applies to the edge. It adds no term, which
    // leaves it insulated.
    if (entry < 0) continue;
    const BoundarySettings &boundary = _case.boundary[entry];
    const int b = _layout.edge_nodes[2 * k], c = _layout.edge_nodes[2 * k + 1];
    const double xm = 0.5 * (xc[2 * b] + xc[2 * c]), ym = 0.5 * (xc[2 * b + 1] + xc[2 * c + 1]);
    if (boundary.type == BoundaryType::Radiation) {
      const double emissivity = Evaluate(boundary.emissivity, boundary.key + "/emissivity", xm, ym, 0.0);
      if (emissivity < 0.0 || emissivity > 1.0)
        throw InputError(_case.file, boundary.key + "/emissivity",
                         "the emissivity is not between 0 and 1 near " + point_text(xm, ym, 0.0));
      const auto [share_b, share_c] = EdgeEndShares(_mesh, _case.geometry, b, c);
      // Each end is stored separately, so a node between two radiating edges appears twice and its
      // contributions add up. With emissivity 0.8 and end shares of 0.5 each, both ends get the
      // weight 0.4.
      _radiation.nodes.insert(_radiation.nodes.end(), {b, c});
      _radiation.weight.insert(_radiation.weight.end(), {emissivity * share_b, emissivity * share_c});
      _radiation.entry.insert(_radiation.entry.end(), {entry, entry});
    }
    // A radiating edge may convect as well, with the same ambient value, and then stands in both
    // the radiating and the convective lists. Only a coefficient that is constant and zero rules
    // this out; one that varies is kept even where it happens to be zero.
    const bool radiation_convects =
        boundary.type == BoundaryType::Radiation &&
        !(boundary.coefficient.IsConstant() && boundary.coefficient(0.0, 0.0) == 0.0);
    const bool convective = boundary.type == BoundaryType::Robin || radiation_convects;
    if (!convective && boundary.type != BoundaryType::Neumann) continue;
    // A Neumann edge keeps the weight 1, so its end values are the flux itself; a convective edge
    // multiplies its ambient values by its coefficient.
    double weight = 1.0;
    if (convective) {
      // One coefficient per edge, at its midpoint: exact for constant
      // coefficients, second order for smooth ones.
      weight = Evaluate(boundary.coefficient, boundary.key + "/coefficient", xm, ym, 0.0);
      if (weight < 0.0)
        throw InputError(_case.file, boundary.key + "/coefficient",
                         "the heat-transfer coefficient is negative near " +
                             point_text(xc[2 * b], xc[2 * b + 1], 0.0));
      _convective.nodes.push_back(b);
      _convective.nodes.push_back(c);
      _convective.coefficient.push_back(weight);
      const auto [share_b, share_c] = EdgeEndShares(_mesh, _case.geometry, b, c);
      _convective_ends.insert(_convective_ends.end(), {share_b, share_c});
    }
    _loaded_edges.push_back(k);
    _loaded_nodes.push_back(b);
    _loaded_nodes.push_back(c);
    _loaded_weight.push_back(weight);
    // Only entries that feed Load matter here. Dirichlet values and radiating ambients are
    // evaluated again at each solve, so their dependence on time does not prevent the load from
    // being kept.
    _load_depends_on_time = _load_depends_on_time || boundary.value.Uses("t");
  }

  // The case's own Dirichlet nodes keep their values where they meet an
  // interface that prescribes the temperature.
  _prescribed_nodes = _layout.dirichlet_nodes;
  _prescribed_entry = _layout.dirichlet_entry;
  if (_condition && _condition->PrescribesTemperature()) {
    for (const int node : _interface.nodes) {
      // The search needs the prescribed nodes in ascending order, and inserting at the position
      // found keeps them so for the searches in PrescribedValues and InterfaceReactions.
      const auto at = std::lower_bound(_prescribed_nodes.begin(), _prescribed_nodes.end(), node);
      if (at != _prescribed_nodes.end() && *at == node) continue;
      // The entry goes in first, because inserting into the nodes invalidates the iterator that
      // gives the position. With nodes {3, 9} and interface node 5 the position is 1: the entries
      // {a, b} become {a, -1, b} and the nodes {3, 5, 9}.
      _prescribed_entry.insert(_prescribed_entry.begin() + (at - _prescribed_nodes.begin()), -1);
      _prescribed_nodes.insert(at, node);
    }
  }
}

void HeatProblem::RequireUniqueStationarySolution() const
{
  double coefficients = 0.0;
  // Negative coefficients and emissivities were refused during set-up, so no terms cancel. A Robin
  // edge with coefficient 0 adds nothing and does not count as fixing the temperature.
  for (const double h : _convective.coefficient) coefficients += h;
  for (const double w : _radiation.weight) coefficients += w;
  const bool anchored = !_prescribed_nodes.empty() || coefficients > 0.0 ||
                        (_condition && _condition->AnchorsTemperature());
  if (!anchored)
    throw InputError(_case.file, "/time/steady",
                     "the stationary problem has no unique solution: no boundary fixes the "
                     "temperature (a Dirichlet, Robin or radiation entry, or a Dirichlet or Robin "
                     "coupling); with fluxes and insulated edges alone any constant may be added");
}

// ---------------------------------------------------------------- assembly

HeatStepSystem &HeatProblem::SystemFor(double dt)
{
  // The stationary problem has one system, whatever the step.
  if (_case.steady || same_step(dt, _case.step)) {
    // Built on first use, so that it takes the properties Step has just evaluated. A steady case
    // passes the step length 0.
    if (!_configured) _configured = Assemble(_case.steady ? 0.0 : _case.step);
    return *_configured;
  }
  // A differing length replaces the other system and ends the life of references to the old one.
  // With a configured step of 0.1, a single step of 0.04 goes here, and the next step of 0.1 finds
  // its own system untouched.
  if (!_other || !same_step(dt, _other->StepLength())) _other = Assemble(dt);
  return *_other;
}

// Makes a new solver at each call, since every system owns its own. The preconditioner setting is
// read for CG alone; whatever leaves the switch by break gets the sparse direct solver.
std::unique_ptr<LinearSolver> HeatProblem::MakeSolver() const
{
  switch (_case.solver.method) {
  case SolverMethod::Jacobi: return std::make_unique<JacobiSolver>(DiagonalKind::dominant);
  case SolverMethod::CG:
    if (_case.solver.preconditioner == Preconditioning::Multigrid)
      return std::make_unique<CGSolver>(std::make_unique<MultigridPreconditioner>(_fathers));
    return std::make_unique<CGSolver>();
  case SolverMethod::Petsc:
#ifdef FEM_WITH_PETSC
    if (_case.solver.petsc_options.empty()) return std::make_unique<PetscSolver>();
    return std::make_unique<PetscSolver>(_case.solver.petsc_options);
#else
    break; // the case reader refuses the method without PETSc
#endif
  case SolverMethod::Direct: break;
  }
  return std::make_unique<CholmodSolver>();
}

std::unique_ptr<HeatStepSystem> HeatProblem::Assemble(double dt)
{
  auto system = std::make_unique<HeatStepSystem>(_mesh, _case.geometry, dt, _prescribed_nodes,
                                                 MakeSolver());
  try {
    system->Assemble(_conductivity, _heat_capacity, _convective);
  } catch (const std::runtime_error &error) {
    throw RunError(std::string("the direct solver cannot factorise the step system: ") +
                   error.what());
  }
  // Counted only after success. Step compares this count before and after SystemFor to learn
  // whether a system was built; its own reassembly of an existing system does not change it.
  ++_systems_assembled;
  return system;
}

// Sums the three nodal values by the element's weights: with weights of 1/3 each, the values 10,
// 20 and 30 give 20.
double HeatProblem::ElementMean(int e, const std::vector<double> &u) const
{
  const std::vector<int> &ia = _mesh.GetConnectivity();
  return _mean_weight[3 * e] * u[ia[3 * e]] + _mean_weight[3 * e + 1] * u[ia[3 * e + 1]] +
         _mean_weight[3 * e + 2] * u[ia[3 * e + 2]];
}

void HeatProblem::EvaluateMaterials(const std::vector<double> &u_old, const std::vector<double> &u)
{
  const std::vector<int> &subdomains = _mesh.ElementSubdomains();
  for (int e = 0; e < _mesh.Nelems(); ++e) {
    const MaterialSettings &material = *_element_material[e];
    // Elements of constant material keep the values from SetUpMaterials.
    if (!material.DependsOnTemperature()) continue;
    const std::string key = "/materials/" + std::to_string(subdomains[e] + 1);
    const auto property = [&](const Expression &law, const std::string &name, double value,
                              double at) {
      // Written as a negation so that NaN is refused too. A zero or negative conductivity or
      // capacity would cost the system its positive definiteness.
      if (!(value > 0.0) || !std::isfinite(value))
        throw InputError(_case.file, key + "/" + name,
                         "\"" + law.Text() + "\" is not a positive number at u = " +
                             std::to_string(at) + " (element " + std::to_string(e + 1) + ")");
      return value;
    };
    const double mean = ElementMean(e, u);
    if (material.conductivity_of_u)
      _conductivity[e] = property(*material.conductivity_of_u, "conductivity",
                                  material.conductivity_of_u->OfTemperature(mean), mean);
    // A stationary problem stores no heat, so its capacity law is not evaluated here.
    if (material.heat_capacity_of_u && !_case.steady) {
      // The chord of the enthalpy between the step's start and the iterate:
      // the capacity that stores exactly the enthalpy's change.
      const Expression &law = *material.heat_capacity_of_u;
      // For c(u) = 1000 + 2u, a start of 20 and an iterate of 30, the mean of c is 1050. Times the
      // change of 10 this gives 10500, which is the integral of c from 20 to 30.
      const double start = ElementMean(e, u_old);
      _heat_capacity[e] = property(
          law, "heat_capacity",
          interval_mean([&law](double v) { return law.OfTemperature(v); }, start, mean), mean);
    }
  }
}

// ------------------------------------------------------- right-hand side

double HeatProblem::Evaluate(const Expression &expression, const std::string &key, double x,
                             double y, double t) const
{
  // Catches, for instance, a division by zero at this point before it can spread through the load
  // or the matrix, while the key and the position can still be named.
  const double value = expression(x, y, t);
  if (!std::isfinite(value))
    throw InputError(_case.file, key,
                     "\"" + expression.Text() + "\" is not a finite number at " +
                         point_text(x, y, t));
  return value;
}

// Rebuilds the load in two stages, element sources first and edges second, and keeps it together
// with its time. Nothing from a coupling or from radiation enters it; Solve adds those to the
// right-hand side, so the kept load stays reusable.
const std::vector<double> &HeatProblem::Load(double t)
{
  // The exact comparison of times suffices, because the iterations of one step pass the identical
  // t_new and thus reuse the load.
  if (_load_ready && (!_load_depends_on_time || t == _load_time)) return _load;
  _load.assign(_mesh.Nnodes(), 0.0);
  const std::vector<double> &xc = _mesh.GetCoords();

  const bool no_source = _case.source.IsConstant() && _case.source(0.0, 0.0, 0.0) == 0.0;
  if (!no_source) {
    const std::vector<int> &ia = _mesh.GetConnectivity();
    std::vector<double> source(_mesh.Nelems());
    for (int e = 0; e < _mesh.Nelems(); ++e) {
      const int i1 = ia[3 * e], i2 = ia[3 * e + 1], i3 = ia[3 * e + 2];
      // The centroid, where the source is sampled once per element: corners (0, 0), (3, 0) and (0,
      // 3) give (1, 1).
      const double xs = (xc[2 * i3] + (xc[2 * i1] + xc[2 * i2])) / 3.0;
      const double ys = (xc[2 * i3 + 1] + (xc[2 * i1 + 1] + xc[2 * i2 + 1])) / 3.0;
      source[e] = Evaluate(_case.source, "/source", xs, ys, t);
    }
    AddElementLoad(_mesh, _case.geometry, source, _load);
  }
  // The sources' part, apart from the boundary's for the balance.
  long double source_heat = 0.0L;
  // This sum must be taken before AddEdgeLoad, while the vector holds the sources alone;
  // HeatEntering later subtracts it to recover the boundary's part.
  for (const double f : _load) source_heat += f;
  _source_heat = source_heat;

  std::vector<double> end_values(_loaded_nodes.size());
  for (std::size_t k = 0; k < _loaded_edges.size(); ++k) {
    // Two lookups: k counts loaded edges, _loaded_edges turns it into an outer-edge index, and the
    // layout gives that edge's entry.
    const BoundarySettings &boundary = _case.boundary[_layout.edge_entry[_loaded_edges[k]]];
    for (int end = 0; end < 2; ++end) {
      const int node = _loaded_nodes[2 * k + end];
      // The value is taken at both end nodes, unlike the coefficient, which is one number per
      // edge.
      end_values[2 * k + end] = Evaluate(boundary.value, boundary.key + value_key(boundary.type),
                                         xc[2 * node], xc[2 * node + 1], t);
    }
  }
  AddEdgeLoad(_mesh, _case.geometry, _loaded_nodes, _loaded_weight, end_values, _load);
  _load_ready = true;
  _load_time = t;
  return _load;
}

const std::vector<double> &HeatProblem::PrescribedValues(double t)
{
  // Only the prescribed entries are read, and each call writes all of them:
  // the others keep their zeros from the first call.
  _prescribed_values.resize(_mesh.Nnodes());
  const std::vector<double> &xc = _mesh.GetCoords();
  for (std::size_t k = 0; k < _prescribed_nodes.size(); ++k) {
    const int node = _prescribed_nodes[k];
    if (_prescribed_entry[k] < 0) continue; // the interface's, below
    const BoundarySettings &boundary = _case.boundary[_prescribed_entry[k]];
    _prescribed_values[node] =
        Evaluate(boundary.value, boundary.key + "/value", xc[2 * node], xc[2 * node + 1], t);
  }
  if (_condition && _condition->PrescribesTemperature()) {
    for (int j = 0; j < _interface.Nnodes(); ++j) {
      const int node = _interface.nodes[j];
      // The search finds the node, because CollectBoundaryTerms inserted every interface node when
      // the condition prescribes the temperature. An entry of 0 or more means that the case fixes
      // the node itself, and its value from the loop above stands.
      const auto at = std::lower_bound(_prescribed_nodes.begin(), _prescribed_nodes.end(), node);
      if (_prescribed_entry[at - _prescribed_nodes.begin()] < 0)
        _prescribed_values[node] = _condition->Temperature(j);
    }
  }
  return _prescribed_values;
}

// The index k counts edge ends, not edges. The result is in the case's own temperature unit;
// callers add the absolute offset.
double HeatProblem::RadiationAmbient(int k, double t) const
{
  const std::vector<double> &xc = _mesh.GetCoords();
  const BoundarySettings &boundary = _case.boundary[_radiation.entry[k]];
  const int node = _radiation.nodes[k];
  return Evaluate(boundary.value, boundary.key + "/ambient", xc[2 * node], xc[2 * node + 1], t);
}

NodalConvection HeatProblem::LinearisedRadiation(const std::vector<double> &u, double t,
                                                 std::vector<double> &rhs) const
{
  // Heat entering at end k: w sigma (T_a^4 - T^4) with T = u + offset, taken
  // as its tangent at the iterate u_0: w sigma (T_a^4 - T_0^4) - 4 w sigma T_0^3 (u - u_0).
  NodalConvection nodal;
  const double offset = _case.absolute_offset;
  for (std::size_t k = 0; k < _radiation.nodes.size(); ++k) {
    const int node = _radiation.nodes[k];
    const double ambient = RadiationAmbient(static_cast<int>(k), t) + offset;
    const double absolute = u[node] + offset;
    // The negation also stops NaN. An iterate at or below 0 K would give a slope that is zero or
    // negative and so weaken the matrix, whereas an ambient of exactly 0 K is allowed and simply
    // radiates nothing back.
    if (!(absolute > 0.0) || ambient < 0.0)
      throw RunError("radiation needs absolute temperatures above 0 K: at node " +
                     std::to_string(node + 1) + " the temperature is " + std::to_string(absolute) +
                     " K and the ambient " + std::to_string(ambient) + " K (is \"temperature_unit\" right?)");
    const double w_sigma = _radiation.weight[k] * stefan_boltzmann;
    const double slope = 4.0 * w_sigma * absolute * absolute * absolute;
    nodal.nodes.push_back(node);
    nodal.coefficient.push_back(slope);
    // The slope multiplies u, not the absolute temperature, since the system solves for u. With
    // weight 1, offset 273, u = 27 and an ambient of 300 K, the slope is about 6.12 and the load 0
    // + 6.12 * 27, about 165. If the solve returns u = 27 again, the matrix term cancels this load
    // and no net heat flows.
    rhs[node] += w_sigma * (fourth_power(ambient) - fourth_power(absolute)) + slope * u[node];
  }
  return nodal;
}

// ------------------------------------------------------------------- step

IterationResult HeatProblem::Solve(HeatStepSystem &system, double t_new,
                                   const std::vector<double> &u_old, std::vector<double> &u)
{
  std::vector<double> &rhs = _rhs;
  // Comes first, because the coupling and the radiation add to the vector it fills.
  system.RightHandSide(u_old, Load(t_new), rhs);
  ConvectiveEdges interface_edges;
  if (_condition) {
    interface_edges = _condition->Convection();
    _condition->AddLoad(rhs);
  }
  // Must read u before the solve below overwrites it, as u is the point where the tangent is
  // taken.
  const NodalConvection radiation = LinearisedRadiation(u, t_new, rhs);
  // Passed at every solve, even with both parts empty, so the system is told the terms that belong
  // to this iterate.
  system.SetVariableConvection(interface_edges, radiation);
  _last_system = &system;
  _last_time = t_new;
  return system.Solve(rhs, PrescribedValues(t_new), u, _case.solver.control);
}

// Step asks this for linear problems only, so radiation and varying properties need no test here.
bool HeatProblem::TakesSeries(const HeatStepSystem &system) const
{
  // Only a direct factor gains from a series. It keeps one load and M/dt u +
  // F as the right-hand side: nothing from a coupling, no values prescribed,
  // no load that changes with time.
  return _case.solver.method == SolverMethod::Direct && _condition == nullptr &&
         !_load_depends_on_time && !system.Stationary() && system.PrescribedNodes().empty();
}

IterationResult HeatProblem::SeriesStep(HeatStepSystem &system, double t_new,
                                        std::vector<double> &u)
{
  // The load is handed over once, when the series begins. Later steps do not call Load, and the
  // kept load still describes them for HeatEntering because it does not depend on time.
  if (!system.SeriesBegun()) system.BeginSeries(Load(t_new));
  _last_system = &system;
  _last_time = t_new;
  return system.SeriesStep(u, _case.solver.control);
}

StepOutcome HeatProblem::Step(double t_old, double dt, std::vector<double> &u)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  const double t_new = t_old + dt;
  StepOutcome outcome;
  if (!Nonlinear()) {
    HeatStepSystem &system = SystemFor(dt);
    // Solve may take u as both old field and result here: the right-hand side is formed from it
    // before the linear solve writes to it, and a linear problem has no radiating nodes to
    // linearise.
    outcome.solve = TakesSeries(system) ? SeriesStep(system, t_new, u) : Solve(system, t_new, u, u);
    return outcome;
  }
  // The first iterate is the step's start, whose properties a new system is
  // assembled with.
  const std::vector<double> u_old(u);
  if (_materials_vary) EvaluateMaterials(u_old, u);
  const int systems_before = _systems_assembled;
  HeatStepSystem &system = SystemFor(dt);
  // A system built just now already holds the properties at the first iterate, so the first pass
  // skips a second, identical assembly. A system kept from an earlier step still holds old
  // properties and is assembled again.
  bool assembled_for_iterate = _systems_assembled != systems_before;
  std::vector<double> previous;
  outcome.nonlinear_converged = false;
  // Running out of iterations does not throw: the last iterate stays in u and the outcome reports
  // that it did not converge. The caller has to look at that flag.
  while (outcome.nonlinear_iterations < _case.solver.nonlinear_max_iterations) {
    ++outcome.nonlinear_iterations;
    previous = u;
    if (_materials_vary && !assembled_for_iterate) {
      // The first pass already has its properties from the evaluation before the loop.
      if (outcome.nonlinear_iterations > 1) EvaluateMaterials(u_old, u);
      try {
        system.Assemble(_conductivity, _heat_capacity, _convective);
      } catch (const std::runtime_error &error) {
        throw RunError(std::string("the direct solver cannot factorise the step system: ") +
                       error.what());
      }
    }
    assembled_for_iterate = false;
    outcome.solve = Solve(system, t_new, u_old, u);
    // The size starts at 1, so the tolerance is relative for large fields and absolute for small
    // ones. With a tolerance of 1e-6 and a largest value of 400, a change up to 4e-4 is accepted.
    double change = 0.0, size = 1.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
      change = std::max(change, std::abs(u[i] - previous[i]));
      size = std::max(size, std::abs(u[i]));
    }
    if (change <= _case.solver.nonlinear_tolerance * size) {
      outcome.nonlinear_converged = true;
      break;
    }
  }
  return outcome;
}

// ------------------------------------------------------ after a step

std::vector<double> HeatProblem::InterfaceReactions(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system != nullptr);
  const std::vector<double> reactions = _last_system->Reactions(u);
  const std::vector<int> &nodes = _last_system->PrescribedNodes();
  std::vector<double> at_interface(_interface.nodes.size());
  for (std::size_t j = 0; j < _interface.nodes.size(); ++j) {
    // Reactions follow the order of the system's prescribed nodes, so each interface node is
    // searched there. The check after it fails when the interface does not prescribe the
    // temperature and its nodes are not in that list.
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), _interface.nodes[j]);
    FEM_PRECONDITION(at != nodes.end() && *at == _interface.nodes[j]);
    at_interface[j] = reactions[at - nodes.begin()];
  }
  return at_interface;
}

// Splits the heat by origin, with inflow counted positive. It combines the kept load, the
// convective and radiative losses for the given u, and the reactions at prescribed nodes; each
// part is counted in one sum only, so the three add up to the total.
HeatProblem::HeatFlows HeatProblem::HeatEntering(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system != nullptr);
  // Sums of many terms of both signs that nearly cancel, so they are taken
  // in extended precision: the balance is checked from step to step.
  HeatFlows in;
  in.sources = _source_heat;
  // Fluxes and the ambient part of the convective edges.
  for (const double f : _load) in.boundary += f;
  // The load holds sources and edges together: a total of 130 with sources of 100 leaves 30 for
  // the boundary.
  in.boundary -= _source_heat;
  // The convective loss, exact for linear u along each edge.
  for (int k = 0; k < _convective.Nedges(); ++k)
    in.boundary -= _convective.coefficient[k] * (_convective_ends[2 * k] * u[_convective.nodes[2 * k]] +
                                                 _convective_ends[2 * k + 1] * u[_convective.nodes[2 * k + 1]]);
  // Radiation as it is, not as it was linearised.
  const double offset = _case.absolute_offset;
  // Uses T^4 at the given field and the ambient at the last solve's time, so it agrees with the
  // linearised term in the system only as far as the iteration has converged.
  for (std::size_t k = 0; k < _radiation.nodes.size(); ++k) {
    const double ambient = RadiationAmbient(static_cast<int>(k), _last_time) + offset;
    in.boundary += _radiation.weight[k] * stefan_boltzmann *
                   (fourth_power(ambient) - fourth_power(u[_radiation.nodes[k]] + offset));
  }
  // Through the prescribed nodes; an interface that prescribes the
  // temperature counts all of its nodes, those the case fixes too.
  const bool prescribing = _condition && _condition->PrescribesTemperature();
  const std::vector<double> reactions = _last_system->Reactions(u);
  const std::vector<int> &nodes = _last_system->PrescribedNodes();
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    // The binary search relies on the interface nodes being in ascending order.
    const bool at_interface =
        prescribing && std::binary_search(_interface.nodes.begin(), _interface.nodes.end(), nodes[k]);
    (at_interface ? in.interface : in.boundary) += reactions[k];
  }
  // An interface that does not prescribe the temperature has no reactions of its own to sum, so
  // the condition supplies the heat leaving, and the sign is turned to count it as entering.
  if (_condition && !prescribing) in.interface -= _condition->HeatLeaving(u, *this);
  return in;
}

double HeatProblem::HeatIn(const std::vector<double> &u) const
{
  const HeatFlows in = HeatEntering(u);
  // The three parts are added in extended precision and rounded once at the end.
  return static_cast<double>(in.sources + in.boundary + in.interface);
}

double HeatProblem::BoundaryHeat(const std::vector<double> &u) const
{
  return static_cast<double>(-HeatEntering(u).boundary);
}

double HeatProblem::StoredHeat(const std::vector<double> &u) const
{
  // Extended precision, as the heat in: the change from step to step is a
  // small difference of this large sum.
  long double stored = 0.0L;
  for (int e = 0; e < _mesh.Nelems(); ++e) {
    const MaterialSettings &material = *_element_material[e];
    const double mean = ElementMean(e, u);
    double enthalpy = material.heat_capacity * mean;
    if (material.heat_capacity_of_u) {
      // The integral of c from 0 to the mean, in panels of at most 10 degrees.
      const Expression &law = *material.heat_capacity_of_u;
      // A mean of 25 gives 3 panels of about 8.33. A mean of -25 also gives 3, with a negative
      // width, so the enthalpy below zero comes out negative. At least one panel avoids a division
      // by zero at a mean of 0.
      const int panels = std::max(1, static_cast<int>(std::ceil(std::abs(mean) / 10.0)));
      enthalpy = 0.0;
      for (int p = 0; p < panels; ++p)
        enthalpy += interval_mean([&law](double v) { return law.OfTemperature(v); },
                                  mean * p / panels, mean * (p + 1) / panels) *
                    (mean / panels);
    }
    stored += static_cast<long double>(_volume[e]) * enthalpy;
  }
  return static_cast<double>(stored);
}

std::vector<double> HeatProblem::InterfaceConductance() const
{
  // The leading :: selects the library's free function; without it the member would hide that
  // name. The conductivities are those of the last evaluated iterate, not evaluated afresh for the
  // final field.
  return ::InterfaceConductance(_mesh, _interface, _conductivity);
}
