#include "heat_problem.h"

#include <fem/cg.h>
#include "coupling.h"
#include <fem/input_error.h>
#include <fem/loads.h>
#include <fem/precondition.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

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
                         const BoundaryLayout &layout, const CouplingInterface &interface)
    : _mesh(mesh), _case(description), _layout(layout), _interface(interface),
      _condition(description.coupling ? description.coupling->condition : InterfaceCondition::None)
{
  SetUpMaterials();
  CollectBoundaryTerms();
}

// ------------------------------------------------------------------ set-up

void HeatProblem::SetUpMaterials()
{
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == _mesh.Nelems());
  const std::set<int> present(subdomains.begin(), subdomains.end());
  for (const int sd : present)
    if (!_case.materials.count(sd + 1))
      throw InputError(_case.file, "/materials",
                       "the mesh has elements in subdomain " + std::to_string(sd + 1) +
                           ", which has no material");
  const int largest = *present.rbegin();
  _conductivity.assign(largest + 1, 0.0);
  _heat_capacity.assign(largest + 1, 0.0);
  for (const int sd : present) {
    _conductivity[sd] = _case.materials.at(sd + 1).conductivity;
    _heat_capacity[sd] = _case.materials.at(sd + 1).heat_capacity;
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
      _robin_nodes.push_back(b);
      _robin_nodes.push_back(c);
      _robin_coefficient.push_back(weight);
    }
    _loaded_edges.push_back(k);
    _loaded_nodes.push_back(b);
    _loaded_nodes.push_back(c);
    _loaded_weight.push_back(weight);
    _load_depends_on_time = _load_depends_on_time || boundary.value.Uses("t");
  }

  if (!_robin_coefficient.empty()) {
    _convection = std::make_unique<FEM_Matrix>(_mesh);
    _convection->AddRobinEdges(_robin_nodes, _robin_coefficient);
  }

  // The case's own Dirichlet nodes keep their values where they meet a
  // Dirichlet interface.
  _dirichlet_nodes = _layout.dirichlet_nodes;
  _dirichlet_entry = _layout.dirichlet_entry;
  if (_condition == InterfaceCondition::Dirichlet) {
    for (const int node : _interface.nodes) {
      const auto at = std::lower_bound(_dirichlet_nodes.begin(), _dirichlet_nodes.end(), node);
      if (at != _dirichlet_nodes.end() && *at == node) continue;
      _dirichlet_entry.insert(_dirichlet_entry.begin() + (at - _dirichlet_nodes.begin()), -1);
      _dirichlet_nodes.insert(at, node);
    }
  }
  for (std::size_t k = 0; k < _interface.edge_length.size(); ++k)
    for (int end = 0; end < 2; ++end)
      _interface_edge_nodes.push_back(_interface.nodes[_interface.edge_ends[2 * k + end]]);
}

// ---------------------------------------------------------------- assembly

StepSystem &HeatProblem::SystemFor(double dt)
{
  if (same_step(dt, _case.step)) {
    if (!_configured) _configured = Assemble(_case.step);
    return *_configured;
  }
  if (!_other || !same_step(dt, _other->dt)) _other = Assemble(dt);
  return *_other;
}

std::unique_ptr<StepSystem> HeatProblem::Assemble(double dt)
{
  auto system = std::make_unique<StepSystem>(_mesh, dt);
  // The order of the built-in run: conduction, heat capacity, convection.
  FEM_Matrix &A = *system->A;
  std::vector<double> unused(A.Nrows(), 0.0);
  A.CalculateLaplace_mult(unused, _conductivity);
  A.AddMass_mult(unused, 1.0 / dt, _heat_capacity);
  A.AddRobinEdges(_robin_nodes, _robin_coefficient);
  system->M.AddMass_mult(unused, 1.0 / dt, _heat_capacity);
  ++_systems_assembled;
  // A Robin interface adds its term once its coefficients are known.
  if (_condition == InterfaceCondition::Robin)
    system->base = std::make_unique<FEM_Matrix>(A);
  else
    Constrain(*system);
  return system;
}

void HeatProblem::Constrain(StepSystem &system)
{
  FEM_Matrix &A = *system.A;
  system.dirichlet = DirichletConstraint(A, _dirichlet_nodes);
  const int n = A.Nrows();
  switch (_case.solver.method) {
  case SolverMethod::Jacobi:
    system.diagonal.resize(n);
    A.GetDiag(system.diagonal);
    break;
  case SolverMethod::CG:
    system.diagonal.resize(n);
    A.CRS_Matrix::GetDiag(system.diagonal);
    break;
  case SolverMethod::Direct:
    try {
      system.factorization = std::make_unique<CholmodFactorization>(A);
    } catch (const std::runtime_error &error) {
      throw RunError(std::string("the direct solver cannot factorise the step system: ") +
                     error.what());
    }
    break;
  }
  system.ready = true;
}

void HeatProblem::UseInterfaceCoefficients(StepSystem &system,
                                           const std::vector<double> &coefficient)
{
  if (system.ready && coefficient == system.interface_coefficient) return;
  std::vector<double> edge_coefficient;
  for (std::size_t k = 0; k < _interface.edge_length.size(); ++k)
    edge_coefficient.push_back(0.5 * (coefficient[_interface.edge_ends[2 * k]] +
                                      coefficient[_interface.edge_ends[2 * k + 1]]));
  system.A = std::make_unique<FEM_Matrix>(*system.base);
  system.A->AddRobinEdges(_interface_edge_nodes, edge_coefficient);
  system.interface_coefficient = coefficient;
  Constrain(system);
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
    AddElementLoad(_mesh, source, _load);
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
  AddEdgeLoad(_mesh, _loaded_nodes, _loaded_weight, end_values, _load);
  // The edges' share on its own, added up apart so that _load keeps its sums.
  std::vector<double> edge_load(_mesh.Nnodes(), 0.0);
  AddEdgeLoad(_mesh, _loaded_nodes, _loaded_weight, end_values, edge_load);
  _boundary_load = 0.0;
  for (const double value : edge_load) _boundary_load += value;
  _load_ready = true;
  return _load;
}

void HeatProblem::AddInterfaceLoad(const InterfaceValues &values, std::vector<double> &rhs)
{
  _last_interface_load = 0.0;
  if (_condition == InterfaceCondition::Neumann) {
    // The flux a Dirichlet side writes is its reaction over the node's share
    // of interface length; taking it back the same way, node by node, makes
    // the two sides together the undivided problem's equations.
    for (std::size_t j = 0; j < _interface.nodes.size(); ++j) {
      const double heat = values.flux[j] * _interface.node_length[j];
      rhs[_interface.nodes[j]] += heat;
      _last_interface_load += heat;
    }
    return;
  }
  // Robin: the convective ambient term, linear along each edge.
  const std::size_t nedges = _interface.edge_length.size();
  std::vector<double> weight(nedges);
  std::vector<double> end_values(2 * nedges);
  for (std::size_t k = 0; k < nedges; ++k) {
    const int pb = _interface.edge_ends[2 * k], pc = _interface.edge_ends[2 * k + 1];
    weight[k] = 0.5 * (values.coefficient[pb] + values.coefficient[pc]);
    end_values[2 * k] = values.temperature[pb];
    end_values[2 * k + 1] = values.temperature[pc];
    _last_interface_load += weight[k] * _interface.edge_length[k] * 0.5 *
                            (values.temperature[pb] + values.temperature[pc]);
  }
  AddEdgeLoad(_mesh, _interface_edge_nodes, weight, end_values, rhs);
}

const std::vector<double> &HeatProblem::DirichletValues(double t, const InterfaceValues &values)
{
  _dirichlet_values.assign(_mesh.Nnodes(), 0.0);
  const std::vector<double> &xc = _mesh.GetCoords();
  for (std::size_t k = 0; k < _dirichlet_nodes.size(); ++k) {
    const int node = _dirichlet_nodes[k];
    if (_dirichlet_entry[k] < 0) continue; // the interface's, below
    const BoundarySpec &boundary = _case.boundary[_dirichlet_entry[k]];
    _dirichlet_values[node] =
        Evaluate(boundary.value, boundary.key + "/value", xc[2 * node], xc[2 * node + 1], t);
  }
  if (_condition == InterfaceCondition::Dirichlet) {
    for (std::size_t j = 0; j < _interface.nodes.size(); ++j) {
      const int node = _interface.nodes[j];
      const auto at = std::lower_bound(_dirichlet_nodes.begin(), _dirichlet_nodes.end(), node);
      if (_dirichlet_entry[at - _dirichlet_nodes.begin()] < 0)
        _dirichlet_values[node] = values.temperature[j];
    }
  }
  return _dirichlet_values;
}

// ------------------------------------------------------------------- step

IterationResult HeatProblem::Step(double t_old, double dt, std::vector<double> &u,
                                  const InterfaceValues &values)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  const std::size_t ninterface = _interface.nodes.size();
  FEM_PRECONDITION(_condition != InterfaceCondition::Dirichlet || values.temperature.size() == ninterface);
  FEM_PRECONDITION(_condition != InterfaceCondition::Neumann || values.flux.size() == ninterface);
  FEM_PRECONDITION(_condition != InterfaceCondition::Robin ||
                   (values.temperature.size() == ninterface && values.coefficient.size() == ninterface));
  StepSystem &system = SystemFor(dt);
  if (_condition == InterfaceCondition::Robin) UseInterfaceCoefficients(system, values.coefficient);
  const double t_new = t_old + dt;

  // rhs = F(t_new) + M/dt u_old, summed as the built-in run sums it.
  std::vector<double> w(system.M.Nrows(), 0.0);
  system.M.Mult(w, u);
  std::vector<double> rhs(Load(t_new));
  for (int k = 0; k < system.M.Nrows(); ++k) rhs[k] += w[k];
  if (_condition == InterfaceCondition::Neumann || _condition == InterfaceCondition::Robin)
    AddInterfaceLoad(values, rhs);

  _last_system = &system;
  _last_rhs = rhs;
  const std::vector<double> &g = DirichletValues(t_new, values);
  system.dirichlet.Apply(g, rhs);
  // A start that already holds the prescribed values saves the iterations
  // that would only carry them in.
  if (!_case.solver.control.zero_start)
    for (const int node : _dirichlet_nodes) u[node] = g[node];
  return Solve(system, rhs, u);
}

IterationResult HeatProblem::Solve(StepSystem &system, const std::vector<double> &rhs,
                                   std::vector<double> &u) const
{
  switch (_case.solver.method) {
  case SolverMethod::Jacobi:
    return JacobiIterate(*system.A, system.diagonal, rhs, u, _case.solver.control);
  case SolverMethod::CG:
    return CGSolve(*system.A, system.diagonal, rhs, u, _case.solver.control);
  case SolverMethod::Direct:
    system.factorization->Solve(rhs, u);
    break;
  }
  IterationResult direct;
  direct.converged = true;
  return direct;
}

// ------------------------------------------------------ interface results

std::vector<double> HeatProblem::InterfaceHeatFlux(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system && _condition == InterfaceCondition::Dirichlet);
  // The residual of a prescribed row is the heat entering through the
  // boundary at its node; what leaves is its negative.
  const std::vector<double> residuals = _last_system->dirichlet.Residuals(u, _last_rhs);
  const std::vector<int> &nodes = _last_system->dirichlet.Nodes();
  std::vector<double> flux(_interface.nodes.size());
  for (std::size_t j = 0; j < _interface.nodes.size(); ++j) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), _interface.nodes[j]);
    flux[j] = -residuals[at - nodes.begin()] / _interface.node_length[j];
  }
  return flux;
}

double HeatProblem::InterfaceHeat(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system);
  switch (_condition) {
  case InterfaceCondition::Dirichlet: {
    const std::vector<double> flux = InterfaceHeatFlux(u);
    double heat = 0.0;
    for (std::size_t j = 0; j < flux.size(); ++j) heat += flux[j] * _interface.node_length[j];
    return heat;
  }
  case InterfaceCondition::Neumann:
    return -_last_interface_load;
  case InterfaceCondition::Robin: {
    // The convective loss, exact for linear u along each edge: the edge's
    // coefficient times its length times its mean u, less the applied load.
    const std::vector<double> &c = _last_system->interface_coefficient;
    double loss = 0.0;
    for (std::size_t k = 0; k < _interface.edge_length.size(); ++k) {
      const int pb = _interface.edge_ends[2 * k], pc = _interface.edge_ends[2 * k + 1];
      const double alpha = 0.5 * (c[pb] + c[pc]);
      loss += alpha * _interface.edge_length[k] * 0.5 *
              (u[_interface.nodes[pb]] + u[_interface.nodes[pc]]);
    }
    return loss - _last_interface_load;
  }
  case InterfaceCondition::None: break;
  }
  return 0.0;
}

double HeatProblem::BoundaryHeat(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_last_system && static_cast<int>(u.size()) == _mesh.Nnodes());
  // The convective term takes out the sum of its matrix times u.
  double leaving = -_boundary_load;
  if (_convection) {
    std::vector<double> taken(u.size(), 0.0);
    _convection->Mult(taken, u);
    for (const double value : taken) leaving += value;
  }

  // The residual of a prescribed row is the heat entering at its node. With
  // a Dirichlet interface, InterfaceHeat counts the reactions of all the
  // interface's nodes, those the case fixes too.
  const auto counted_here = [&](std::size_t k) {
    return _dirichlet_entry[k] >= 0 &&
           !(_condition == InterfaceCondition::Dirichlet &&
             std::binary_search(_interface.nodes.begin(), _interface.nodes.end(), _dirichlet_nodes[k]));
  };
  std::vector<std::size_t> reacting;
  for (std::size_t k = 0; k < _dirichlet_nodes.size(); ++k)
    if (counted_here(k)) reacting.push_back(k);
  if (reacting.empty()) return leaving;
  const std::vector<double> residuals = _last_system->dirichlet.Residuals(u, _last_rhs);
  const std::vector<int> &nodes = _last_system->dirichlet.Nodes();
  for (const std::size_t k : reacting) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), _dirichlet_nodes[k]);
    leaving -= residuals[at - nodes.begin()];
  }
  return leaving;
}

std::vector<double> HeatProblem::InterfaceConductance() const
{
  return ::InterfaceConductance(_mesh, _interface, _conductivity);
}
