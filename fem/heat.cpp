// The element matrices of the heat equation for both geometries, and the
// step system built from them.
#include "heat.h"

#include "loads.h"
#include "precondition.h"

#include <cmath>
#include <stdexcept>

namespace fem {

namespace {

constexpr double two_pi = 6.283185307179586;

// The x of the centroid of an element.
double centroid_radius(const int ial[3], const double xc[])
{
  // Coordinates lie in pairs, x of node n at xc[2 * n]; for a body of revolution x is the radius.
  // Vertices at x = 1, 2 and 6 give 3.
  return (xc[2 * ial[0]] + xc[2 * ial[1]] + xc[2 * ial[2]]) / 3.0;
}

} // namespace

void AddConduction(FEM_Matrix &A, Geometry geometry, const std::vector<double> &conductivity)
{
  const Mesh &mesh = A.GetMesh();
  FEM_PRECONDITION(static_cast<int>(conductivity.size()) == mesh.Nelems());
  const double *const xc = mesh.GetCoords().data();
  if (geometry == Geometry::planar) {
    A.AddElementMatrices([&](int e, const int ial[3], double ske[3][3]) {
      CalcElemSpecific(ial, xc, conductivity[e], ske);
    });
    return;
  }
  // The gradients are constant on an element, so the weight integrates to
  // 2 pi r_c |T| with r_c the centroid's radius.
  A.AddElementMatrices([&](int e, const int ial[3], double ske[3][3]) {
    // The weight goes in through the coefficient, so the planar element routine serves both
    // geometries. With k = 5 and a centroid radius of 2 it is called with 5 * 2 pi * 2, about
    // 62.8.
    CalcElemSpecific(ial, xc, conductivity[e] * two_pi * centroid_radius(ial, xc), ske);
  });
}

void AddHeatCapacity(FEM_Matrix &A, Geometry geometry, const std::vector<double> &heat_capacity,
                     double factor)
{
  const Mesh &mesh = A.GetMesh();
  FEM_PRECONDITION(static_cast<int>(heat_capacity.size()) == mesh.Nelems());
  const double *const xc = mesh.GetCoords().data();
  if (geometry == Geometry::planar) {
    A.AddElementMatrices([&](int e, const int ial[3], double ske[3][3]) {
      CalcElem_MasseSpecific(ial, xc, heat_capacity[e] * factor, ske);
    });
    return;
  }
  A.AddElementMatrices([&](int e, const int ial[3], double ske[3][3]) {
    CalcElem_MasseAxisymmetric(ial, xc, heat_capacity[e] * factor, ske);
  });
}

void AddConvection(FEM_Matrix &A, Geometry geometry, const ConvectiveEdges &edges)
{
  FEM_PRECONDITION(edges.nodes.size() == 2 * edges.coefficient.size());
  if (geometry == Geometry::planar) {
    A.AddRobinEdges(edges.nodes, edges.coefficient);
    return;
  }
  // h times the integral of 2 pi r phi_i phi_j along the edge: L (3 r_b + r_c) / 12
  // on the diagonal, L (r_b + r_c) / 12 off it.
  const std::vector<double> &xc = A.GetMesh().GetCoords();
  // With r_b = 1 and r_c = 2 the diagonal factors are 5 and 7 and the off-diagonal one is 3. The
  // four entries sum to 18 / 12 = 1.5, the mean radius, so the whole edge carries h times its area
  // 2 pi 1.5 L. An edge on the axis adds nothing.
  for (int k = 0; k < edges.Nedges(); ++k) {
    const int b = edges.nodes[2 * k], c = edges.nodes[2 * k + 1];
    const double scale = two_pi * EdgeLength(A.GetMesh(), b, c) * edges.coefficient[k] / 12.0;
    const double rb = xc[2 * b], rc = xc[2 * c];
    A.AddEdgeMatrix(b, c, scale * (3.0 * rb + rc), scale * (rb + 3.0 * rc), scale * (rb + rc));
  }
}

// ------------------------------------------------------------------ set-up

HeatStepSystem::HeatStepSystem(const Mesh &mesh, Geometry geometry, double dt,
                               std::vector<int> prescribed_nodes,
                               std::unique_ptr<LinearSolver> solver)
    : _mesh(mesh), _geometry(geometry), _dt(dt), _prescribed_nodes(std::move(prescribed_nodes)),
      _solver(std::move(solver))
{
  FEM_PRECONDITION(dt >= 0.0);
  // Tests the member, because the parameter of nearly the same name is null once it has been moved
  // from.
  FEM_PRECONDITION(_solver != nullptr);
  FEM_PRECONDITION(mesh.Ndims() == 2 && mesh.NverticesElement() == 3);
}

// ---------------------------------------------------------------- assembly

void HeatStepSystem::Assemble(const std::vector<double> &conductivity,
                              const std::vector<double> &heat_capacity,
                              const ConvectiveEdges &convective)
{
  if (!_assembled) _assembled = std::make_unique<FEM_Matrix>(_mesh);
  FEM_Matrix &A = *_assembled;
  // The matrix is kept from one Assemble to the next and the Add functions accumulate, so the old
  // values must go first.
  A.ClearValues();
  // The order of the cooling run: conduction, heat capacity, convection.
  AddConduction(A, _geometry, conductivity);
  // A step of 0.5 gives the factor 2. The stationary case is marked by dt = 0 and must not reach
  // the division.
  const double inverse_dt = Stationary() ? 0.0 : 1.0 / _dt;
  if (!Stationary()) AddHeatCapacity(A, _geometry, heat_capacity, inverse_dt);
  AddConvection(A, _geometry, convective);
  if (!Stationary()) {
    if (!_M) _M = std::make_unique<FEM_Matrix>(_mesh);
    _M->ClearValues();
    // M/dt is also kept by itself, for RightHandSide to multiply with the old field. It must be
    // built from the same capacity and factor as the part in A: otherwise a uniform field without
    // loads would change from step to step.
    AddHeatCapacity(*_M, _geometry, heat_capacity, inverse_dt);
  }
  // Variable convection set earlier is still stored and goes in again here, so a new Assemble does
  // not lose it.
  Constrain();
}

void HeatStepSystem::SetVariableConvection(const ConvectiveEdges &edges,
                                           const NodalConvection &nodal)
{
  FEM_PRECONDITION(_assembled != nullptr);
  FEM_PRECONDITION(edges.nodes.size() == 2 * edges.coefficient.size());
  FEM_PRECONDITION(nodal.nodes.size() == nodal.coefficient.size());
  // The comparison is exact: equal edges, nodes and coefficients keep the present system and spare
  // the solver a new SetOperator, while the smallest change in one coefficient rebuilds it.
  if (_A && edges.nodes == _variable.nodes && edges.coefficient == _variable.coefficient &&
      nodal.nodes == _variable_nodal.nodes && nodal.coefficient == _variable_nodal.coefficient)
    return;
  _variable = edges;
  _variable_nodal = nodal;
  Constrain();
}

void HeatStepSystem::Constrain()
{
  // Works on a copy, so that _assembled stays free of variable terms and elimination and the next
  // call can start from it. The variable terms must be in before the constraint is made, since
  // that takes the prescribed rows as they stand for the reactions.
  _A = std::make_unique<FEM_Matrix>(*_assembled);
  if (_variable.Nedges() > 0) AddConvection(*_A, _geometry, _variable);
  for (int i = 0; i < _variable_nodal.Nnodes(); ++i)
    _A->AddToDiagonal(_variable_nodal.nodes[i], _variable_nodal.coefficient[i]);
  _constraint = DirichletConstraint(*_A, _prescribed_nodes);
  _solver->SetOperator(*_A);
  // The solver has a new operator, so FusingFactorization must hand over M/dt again before the
  // next fused step.
  _step_matrix_taken = false;
}

// ------------------------------------------------------------------- solve

std::vector<double> HeatStepSystem::RightHandSide(const std::vector<double> &u_old,
                                                  const std::vector<double> &load) const
{
  std::vector<double> rhs;
  RightHandSide(u_old, load, rhs);
  return rhs;
}

void HeatStepSystem::RightHandSide(const std::vector<double> &u_old,
                                   const std::vector<double> &load, std::vector<double> &rhs) const
{
  FEM_PRECONDITION(static_cast<int>(load.size()) == _mesh.Nnodes());
  // rhs is overwritten with the load before u_old is read, so sharing storage with u_old would
  // multiply M/dt by the load.
  FEM_PRECONDITION(&rhs != &load && &rhs != &u_old);
  rhs.assign(load.begin(), load.end());
  // A stationary system has no M/dt; u_old is neither read nor checked for its size.
  if (Stationary()) return;
  FEM_PRECONDITION(_M != nullptr && static_cast<int>(u_old.size()) == _mesh.Nnodes());
  _M->MultAdd(rhs, u_old);
}

IterationResult HeatStepSystem::Solve(const std::vector<double> &rhs, const std::vector<double> &g,
                                      std::vector<double> &u, const IterationControl &control)
{
  FEM_PRECONDITION(_A != nullptr);
  FEM_PRECONDITION(static_cast<int>(rhs.size()) == _mesh.Nnodes());
  FEM_PRECONDITION(static_cast<int>(g.size()) == _mesh.Nnodes());
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  _solved = true;
  // Without prescribed nodes the values of g are not used, and no copy of rhs is kept because
  // Reactions then returns an empty vector.
  if (_constraint.Nodes().empty()) return _solver->Solve(rhs, u, control);
  // Two copies are needed: Reactions compares with the right-hand side as given, while Apply
  // changes _b for the eliminated system.
  _last_rhs = rhs;
  _b = rhs;
  _constraint.Apply(g, _b);
  // A start that already holds the prescribed values saves the iterations
  // that would only carry them in.
  if (!control.zero_start)
    for (const int node : _constraint.Nodes()) u[node] = g[node];
  return _solver->Solve(_b, u, control);
}

// --------------------------------------------------------- series of steps

void HeatStepSystem::BeginSeries(const std::vector<double> &load)
{
  // The fused steps need M/dt, and SeriesStep has no argument through which prescribed values
  // could come.
  FEM_PRECONDITION(!Stationary() && _prescribed_nodes.empty());
  FEM_PRECONDITION(static_cast<int>(load.size()) == _mesh.Nnodes());
  _series_load = load;
}

CholmodFactorization *HeatStepSystem::FusingFactorization()
{
  auto *const direct = dynamic_cast<CholmodSolver *>(_solver.get());
  if (direct == nullptr) return nullptr;
  CholmodFactorization &factorization = direct->Factorization();
  if (!factorization.Supernodal()) return nullptr;
  // M/dt is handed over once per operator, not once per step, and before FusesSteps is asked.
  if (!_step_matrix_taken) {
    factorization.SetStepMatrix(*_M);
    _step_matrix_taken = true;
  }
  return factorization.FusesSteps() ? &factorization : nullptr;
}

IterationResult HeatStepSystem::SeriesStep(std::vector<double> &u, const IterationControl &control)
{
  FEM_PRECONDITION(_A != nullptr && SeriesBegun());
  FEM_PRECONDITION(static_cast<int>(u.size()) == _mesh.Nnodes());
  _solved = true;
  CholmodFactorization *const factorization = FusingFactorization();
  if (factorization == nullptr) {
    RightHandSide(u, _series_load, _series_rhs);
    return _solver->Solve(_series_rhs, u, control);
  }
  // At the start, or when u is not the field the last step gave, the full right-hand side F + M/dt
  // u is built and begins the series. Otherwise the factorisation already holds what it needs from
  // the step before, and this product is skipped.
  if (!factorization->StepsContinueFrom(u)) {
    RightHandSide(u, _series_load, _series_rhs);
    factorization->BeginSteps(_series_rhs);
  }
  factorization->Step(_series_load, u);
  IterationResult result;
  // A direct solve has no iteration to report, so the other fields keep their defaults.
  result.converged = true;
  return result;
}

// ----------------------------------------------------------------- results

std::vector<double> HeatStepSystem::Reactions(const std::vector<double> &u) const
{
  FEM_PRECONDITION(_solved);
  if (_constraint.Nodes().empty()) return {};
  // u should be the field of the last Solve, since _last_rhs belongs to that one.
  return _constraint.Residuals(u, _last_rhs);
}

} // namespace fem
