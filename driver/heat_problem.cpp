#include "heat_problem.h"

#include "run_error.h"

#include <fem/input_error.h>
#include <fem/loads.h>
#include <fem/precondition.h>
#include <fem/solvers.h>

#include <algorithm>
#include <cmath>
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

const char *value_key(BoundaryType type)
{
  switch (type) {
  case BoundaryType::Dirichlet: return "/value";
  case BoundaryType::Neumann: return "/flux";
  case BoundaryType::Robin: return "/ambient";
  case BoundaryType::Coupling: break;
  }
  return "";
}

} // namespace

HeatProblem::HeatProblem(const Mesh &mesh, const CaseDescription &description,
                         const BoundaryLayout &layout, const CouplingInterface &interface,
                         InterfaceCondition *condition)
    : _mesh(mesh), _case(description), _layout(layout), _interface(interface),
      _condition(condition)
{
  SetUpMaterials();
  CollectBoundaryTerms();
}

// ------------------------------------------------------------------ set-up

void HeatProblem::SetUpMaterials()
{
  const std::vector<int> &subdomains = _mesh.ElementSubdomains();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == _mesh.Nelems());
  const std::set<int> present(subdomains.begin(), subdomains.end());
  for (const int sd : present)
    if (!_case.materials.count(sd + 1))
      throw InputError(_case.file, "/materials",
                       "the mesh has elements in subdomain " + std::to_string(sd + 1) +
                           ", which has no material");
  _conductivity.resize(subdomains.size());
  _heat_capacity.resize(subdomains.size());
  for (std::size_t e = 0; e < subdomains.size(); ++e) {
    const MaterialSpec &material = _case.materials.at(subdomains[e] + 1);
    _conductivity[e] = material.conductivity;
    _heat_capacity[e] = material.heat_capacity;
  }
}

void HeatProblem::CollectBoundaryTerms()
{
  const std::vector<double> &xc = _mesh.GetCoords();
  _load_depends_on_time = _case.source.Uses("t");
  for (int k = 0; k < _layout.Nedges(); ++k) {
    const int entry = _layout.edge_entry[k];
    if (entry < 0) continue;
    const BoundarySpec &boundary = _case.boundary[entry];
    if (boundary.type != BoundaryType::Robin && boundary.type != BoundaryType::Neumann) continue;
    const int b = _layout.edge_nodes[2 * k], c = _layout.edge_nodes[2 * k + 1];
    double weight = 1.0;
    if (boundary.type == BoundaryType::Robin) {
      // One coefficient per edge, at its midpoint: exact for constant
      // coefficients, second order for smooth ones.
      weight = Evaluate(boundary.coefficient, boundary.key + "/coefficient",
                        0.5 * (xc[2 * b] + xc[2 * c]), 0.5 * (xc[2 * b + 1] + xc[2 * c + 1]), 0.0);
      if (weight < 0.0)
        throw InputError(_case.file, boundary.key + "/coefficient",
                         "the heat-transfer coefficient is negative near " +
                             point_text(xc[2 * b], xc[2 * b + 1], 0.0));
      _convective.nodes.push_back(b);
      _convective.nodes.push_back(c);
      _convective.coefficient.push_back(weight);
    }
    _loaded_edges.push_back(k);
    _loaded_nodes.push_back(b);
    _loaded_nodes.push_back(c);
    _loaded_weight.push_back(weight);
    _load_depends_on_time = _load_depends_on_time || boundary.value.Uses("t");
  }

  // The case's own Dirichlet nodes keep their values where they meet an
  // interface that prescribes the temperature.
  _prescribed_nodes = _layout.dirichlet_nodes;
  _prescribed_entry = _layout.dirichlet_entry;
  if (_condition && _condition->PrescribesTemperature()) {
    for (const int node : _interface.nodes) {
      const auto at = std::lower_bound(_prescribed_nodes.begin(), _prescribed_nodes.end(), node);
      if (at != _prescribed_nodes.end() && *at == node) continue;
      _prescribed_entry.insert(_prescribed_entry.begin() + (at - _prescribed_nodes.begin()), -1);
      _prescribed_nodes.insert(at, node);
    }
  }
}

// ---------------------------------------------------------------- assembly

HeatStepSystem &HeatProblem::SystemFor(double dt)
{
  if (same_step(dt, _case.step)) {
    if (!_configured) _configured = Assemble(_case.step);
    return *_configured;
  }
  if (!_other || !same_step(dt, _other->StepLength())) _other = Assemble(dt);
  return *_other;
}

std::unique_ptr<LinearSolver> HeatProblem::MakeSolver() const
{
  switch (_case.solver.method) {
  case SolverMethod::Jacobi: return std::make_unique<JacobiSolver>(DiagonalKind::dominant);
  case SolverMethod::CG: return std::make_unique<CGSolver>();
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
  ++_systems_assembled;
  return system;
}

// ------------------------------------------------------- right-hand side

double HeatProblem::Evaluate(const Expression &expression, const std::string &key, double x,
                             double y, double t) const
{
  const double value = expression(x, y, t);
  if (!std::isfinite(value))
    throw InputError(_case.file, key,
                     "\"" + expression.Text() + "\" is not a finite number at " +
                         point_text(x, y, t));
  return value;
}

const std::vector<double> &HeatProblem::Load(double t)
{
  if (_load_ready && !_load_depends_on_time) return _load;
  _load.assign(_mesh.Nnodes(), 0.0);
  const std::vector<double> &xc = _mesh.GetCoords();

  const bool no_source = _case.source.IsConstant() && _case.source(0.0, 0.0, 0.0) == 0.0;
  if (!no_source) {
    const std::vector<int> &ia = _mesh.GetConnectivity();
    std::vector<double> source(_mesh.Nelems());
    for (int e = 0; e < _mesh.Nelems(); ++e) {
      const int i1 = ia[3 * e], i2 = ia[3 * e + 1], i3 = ia[3 * e + 2];
      const double xs = (xc[2 * i3] + (xc[2 * i1] + xc[2 * i2])) / 3.0;
      const double ys = (xc[2 * i3 + 1] + (xc[2 * i1 + 1] + xc[2 * i2 + 1])) / 3.0;
      source[e] = Evaluate(_case.source, "/source", xs, ys, t);
    }
    AddElementLoad(_mesh, _case.geometry, source, _load);
  }

  std::vector<double> end_values(_loaded_nodes.size());
  for (std::size_t k = 0; k < _loaded_edges.size(); ++k) {
    const BoundarySpec &boundary = _case.boundary[_layout.edge_entry[_loaded_edges[k]]];
    for (int end = 0; end < 2; ++end) {
      const int node = _loaded_nodes[2 * k + end];
      end_values[2 * k + end] = Evaluate(boundary.value, boundary.key + value_key(boundary.type),
                                         xc[2 * node], xc[2 * node + 1], t);
    }
  }
  AddEdgeLoad(_mesh, _case.geometry, _loaded_nodes, _loaded_weight, end_values, _load);
  _load_ready = true;
  return _load;
}

const std::vector<double> &HeatProblem::PrescribedValues(double t)
{
  _prescribed_values.assign(_mesh.Nnodes(), 0.0);
  const std::vector<double> &xc = _mesh.GetCoords();
  for (std::size_t k = 0; k < _prescribed_nodes.size(); ++k) {
    const int node = _prescribed_nodes[k];
    if (_prescribed_entry[k] < 0) continue; // the interface's, below
    const BoundarySpec &boundary = _case.boundary[_prescribed_entry[k]];
    _prescribed_values[node] =
        Evaluate(boundary.value, boundary.key + "/value", xc[2 * node], xc[2 * node + 1], t);
  }
  if (_condition && _condition->PrescribesTemperature()) {
    for (int j = 0; j < _interface.Nnodes(); ++j) {
      const int node = _interface.nodes[j];
      const auto at = std::lower_bound(_prescribed_nodes.begin(), _prescribed_nodes.end(), node);
      if (_prescribed_entry[at - _prescribed_nodes.begin()] < 0)
        _prescribed_values[node] = _condition->Temperature(j);
    }
  }
  return _prescribed_values;
}

// ------------------------------------------------------------------- step

IterationResult HeatProblem::Step(double t_old, double dt, std::vector<double> &u)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  HeatStepSystem &system = SystemFor(dt);
  if (_condition) {
    const ConvectiveEdges convection = _condition->Convection();
    if (convection.Nedges() > 0) system.SetVariableConvection(convection);
  }
  const double t_new = t_old + dt;
  std::vector<double> rhs = system.RightHandSide(u, Load(t_new));
  if (_condition) _condition->AddLoad(rhs);
  _last_system = &system;
  return system.Solve(rhs, PrescribedValues(t_new), u, _case.solver.control);
}

// ------------------------------------------------------ interface results

std::vector<double> HeatProblem::InterfaceReactions(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system != nullptr);
  const std::vector<double> reactions = _last_system->Reactions(u);
  const std::vector<int> &nodes = _last_system->PrescribedNodes();
  std::vector<double> at_interface(_interface.nodes.size());
  for (std::size_t j = 0; j < _interface.nodes.size(); ++j) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), _interface.nodes[j]);
    FEM_PRECONDITION(at != nodes.end() && *at == _interface.nodes[j]);
    at_interface[j] = reactions[at - nodes.begin()];
  }
  return at_interface;
}

std::vector<double> HeatProblem::InterfaceConductance() const
{
  return ::InterfaceConductance(_mesh, _interface, _conductivity);
}
