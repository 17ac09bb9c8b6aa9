#include "heat_problem.h"

#include "cg.h"
#include "coupling.h"
#include "input_error.h"
#include "loads.h"
#include "precondition.h"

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
                         const BoundaryLayout &layout)
    : _mesh(mesh), _case(description), _layout(layout)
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
    const BoundarySpec &spec = _case.boundary[entry];
    if (spec.type != BoundaryType::Robin && spec.type != BoundaryType::Neumann) continue;
    const int b = _layout.edge_nodes[2 * k], c = _layout.edge_nodes[2 * k + 1];
    double weight = 1.0;
    if (spec.type == BoundaryType::Robin) {
      // One coefficient per edge, at its midpoint: exact for constant
      // coefficients, second order for smooth ones.
      weight = Evaluate(spec.coefficient, spec.key + "/coefficient", 0.5 * (xc[2 * b] + xc[2 * c]),
                        0.5 * (xc[2 * b + 1] + xc[2 * c + 1]), 0.0);
      if (weight < 0.0)
        throw InputError(_case.file, spec.key + "/coefficient",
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
    _load_depends_on_time = _load_depends_on_time || spec.value.Uses("t");
  }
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
  std::vector<double> unused(system->A.Nrows(), 0.0);
  system->A.CalculateLaplace_mult(unused, _conductivity);
  system->A.AddMass_mult(unused, 1.0 / dt, _heat_capacity);
  system->A.AddRobinEdges(_robin_nodes, _robin_coefficient);
  system->M.AddMass_mult(unused, 1.0 / dt, _heat_capacity);
  system->dirichlet = DirichletConstraint(system->A, _layout.dirichlet_nodes);

  const int n = system->A.Nrows();
  switch (_case.solver.method) {
  case SolverMethod::Jacobi:
    system->diagonal.resize(n);
    system->A.GetDiag(system->diagonal);
    break;
  case SolverMethod::CG:
    system->diagonal.resize(n);
    system->A.CRS_Matrix::GetDiag(system->diagonal);
    break;
  case SolverMethod::Direct:
    try {
      system->factorization = std::make_unique<CholmodFactorization>(system->A);
    } catch (const std::runtime_error &error) {
      throw RunError(std::string("the direct solver cannot factorise the step system: ") +
                     error.what());
    }
    break;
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
    AddElementLoad(_mesh, source, _load);
  }

  std::vector<double> end_values(_loaded_nodes.size());
  for (std::size_t k = 0; k < _loaded_edges.size(); ++k) {
    const BoundarySpec &spec = _case.boundary[_layout.edge_entry[_loaded_edges[k]]];
    for (int end = 0; end < 2; ++end) {
      const int node = _loaded_nodes[2 * k + end];
      end_values[2 * k + end] = Evaluate(spec.value, spec.key + value_key(spec.type), xc[2 * node],
                                         xc[2 * node + 1], t);
    }
  }
  AddEdgeLoad(_mesh, _loaded_nodes, _loaded_weight, end_values, _load);
  _load_ready = true;
  return _load;
}

const std::vector<double> &HeatProblem::DirichletValues(double t)
{
  _dirichlet_values.assign(_mesh.Nnodes(), 0.0);
  const std::vector<double> &xc = _mesh.GetCoords();
  for (std::size_t k = 0; k < _layout.dirichlet_nodes.size(); ++k) {
    const int node = _layout.dirichlet_nodes[k];
    const BoundarySpec &spec = _case.boundary[_layout.dirichlet_entry[k]];
    _dirichlet_values[node] =
        Evaluate(spec.value, spec.key + "/value", xc[2 * node], xc[2 * node + 1], t);
  }
  return _dirichlet_values;
}

// ------------------------------------------------------------------- step

IterationResult HeatProblem::Step(double t_old, double dt, std::vector<double> &u)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  StepSystem &system = SystemFor(dt);
  const double t_new = t_old + dt;

  // rhs = F(t_new) + M/dt u_old, summed as the built-in run sums it.
  std::vector<double> w(system.M.Nrows(), 0.0);
  system.M.Mult(w, u);
  std::vector<double> rhs(Load(t_new));
  for (int k = 0; k < system.M.Nrows(); ++k) rhs[k] += w[k];

  const std::vector<double> &g = DirichletValues(t_new);
  system.dirichlet.Apply(g, rhs);
  // A start that already holds the prescribed values saves the iterations
  // that would only carry them in.
  if (!_case.solver.control.zero_start)
    for (const int node : _layout.dirichlet_nodes) u[node] = g[node];
  return Solve(system, rhs, u);
}

IterationResult HeatProblem::Solve(StepSystem &system, const std::vector<double> &rhs,
                                   std::vector<double> &u) const
{
  switch (_case.solver.method) {
  case SolverMethod::Jacobi:
    return JacobiIterate(system.A, system.diagonal, rhs, u, _case.solver.control);
  case SolverMethod::CG:
    return CGSolve(system.A, system.diagonal, rhs, u, _case.solver.control);
  case SolverMethod::Direct:
    system.factorization->Solve(rhs, u);
    break;
  }
  IterationResult direct;
  direct.converged = true;
  return direct;
}
