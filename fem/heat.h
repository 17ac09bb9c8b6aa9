#pragma once
// The heat equation  rho c du/dt = div(k grad u) + q  on a triangle mesh:
// linear elements in space, implicit Euler steps in time. A step of length
// dt from u_old solves
//
//     (K + M/dt + R) u = M/dt u_old + F
//
// with K the conduction (per-element conductivity k), M the heat capacity
// (per-element volumetric heat capacity rho c, consistent mass matrix), R the
// convective boundary term of edges with a heat-transfer coefficient h, and F
// the loads (sources, fluxes, the convective ambient terms) that the caller
// assembles with loads.h. With dt = 0 the system is the stationary one,
// (K + R) u = F. Prescribed (Dirichlet) values are eliminated symmetrically,
// so the system stays symmetric positive definite for the solver objects of
// solvers.h, and the eliminated rows give the reactions: the heat entering
// the body at the prescribed nodes.
//
//     fem::HeatStepSystem step(mesh, fem::Geometry::planar, dt, boundary_nodes,
//                              std::make_unique<fem::CholmodSolver>());
//     step.Assemble(conductivity, heat_capacity, convective_edges);
//     std::vector<double> rhs = step.RightHandSide(u, load);
//     step.Solve(rhs, prescribed_values, u, control);
//
// All integrals carry the weight of the body (geometry.h) and are exact for
// linear elements with coefficients constant on each element or edge.
#include "dirichlet.h"
#include "geom.h"
#include "geometry.h"
#include "getmatrix.h"
#include "jacsolve.h"
#include "solvers.h"

#include <memory>
#include <vector>

namespace fem {

// Edges with a convective term: heat entering h (u_ref - u) per unit area,
// one coefficient h per edge. The matrix part h phi_i phi_j is what
// HeatStepSystem adds; the ambient part h u_ref is a load (AddEdgeLoad).
struct ConvectiveEdges {
  std::vector<int> nodes;          // two per edge
  std::vector<double> coefficient; // one per edge [W/(m^2 K)]

  int Nedges() const { return static_cast<int>(coefficient.size()); }
};

// A term at single nodes: coefficient[i] (already integrated over the node's
// share of the boundary) added to the diagonal entry of nodes[i]: the
// lumped form of a boundary term, such as linearised radiation.
struct NodalConvection {
  std::vector<int> nodes;
  std::vector<double> coefficient; // [W/K per metre of depth, or W/K]

  int Nnodes() const { return static_cast<int>(nodes.size()); }
};

// The element matrices of the heat equation, weighted by the body: adds k times
// the stiffness of every element e (k = conductivity[e]) to A; self-parallel.
void AddConduction(FEM_Matrix &A, Geometry geometry, const std::vector<double> &conductivity);
// Adds factor times the consistent mass matrix weighted by heat_capacity[e]; self-parallel.
void AddHeatCapacity(FEM_Matrix &A, Geometry geometry, const std::vector<double> &heat_capacity,
                     double factor);
// Adds the convective term of the edges: h times the integral of phi_i phi_j.
void AddConvection(FEM_Matrix &A, Geometry geometry, const ConvectiveEdges &edges);

class HeatStepSystem
{
public:
  // The system of steps of length dt (0: the stationary problem) on the mesh,
  // which must outlive it, with the values at prescribed_nodes (ascending,
  // without repetitions) given at every solve, solved by solver.
  HeatStepSystem(const Mesh &mesh, Geometry geometry, double dt,
                 std::vector<int> prescribed_nodes, std::unique_ptr<LinearSolver> solver);

  // ----- assembly
  // Assembles the system for the per-element conductivity and heat capacity
  // (the latter unused when stationary) and the convective edges, and
  // prepares the solver. Throws std::runtime_error when the solver cannot
  // take the system (a direct solver's system that is not positive definite).
  void Assemble(const std::vector<double> &conductivity, const std::vector<double> &heat_capacity,
                const ConvectiveEdges &convective);
  // Replaces the convective terms whose coefficients change from solve to
  // solve (the edges of a coupling interface, linearised radiation at
  // nodes) without assembling the rest again; empty sets remove them.
  void SetVariableConvection(const ConvectiveEdges &edges, const NodalConvection &nodal = {});

  // ----- solve
  // The right-hand side of the step from u_old for the load F: F + M/dt u_old
  // (summed in that order), F alone for the stationary system.
  std::vector<double> RightHandSide(const std::vector<double> &u_old,
                                    const std::vector<double> &load) const;
  // The same into rhs (not u_old or load), whose storage a time loop reuses:
  // on a fine mesh, allocating and faulting in vectors of megabytes every
  // step costs a good part of a direct solve.
  void RightHandSide(const std::vector<double> &u_old, const std::vector<double> &load,
                     std::vector<double> &rhs) const;
  // Solves the system for rhs with the prescribed values (read at the
  // prescribed nodes of g); u holds the start where the control asks for one
  // (its prescribed entries are set to g first) and receives the solution.
  IterationResult Solve(const std::vector<double> &rhs, const std::vector<double> &g,
                        std::vector<double> &u, const IterationControl &control);

  // ----- a series of steps
  // Steps one after another with one load F for all of them, each from the
  // field u it is given: u := the solution for M/dt u + F, with the bits of
  // RightHandSide and Solve. A direct solver whose supernodal factor is
  // solved on a team takes them as its factor's series
  // (CholmodFactorization::Step): each step's backward solve and the next
  // step's forward solve in one pass, the next right-hand side made on the
  // way from the field just solved. A step checks that u is what the step
  // before gave and otherwise begins the series anew from u (a field
  // restored, a Solve in between), so that nothing but the cost depends on
  // the caller keeping its field. Only for a time-dependent system without
  // prescribed nodes; Assemble and SetVariableConvection keep the load.
  void BeginSeries(const std::vector<double> &load);
  bool SeriesBegun() const { return !_series_load.empty(); }
  IterationResult SeriesStep(std::vector<double> &u, const IterationControl &control);

  // ----- results of the last solve
  // Per prescribed node (in PrescribedNodes() order), the heat entering the
  // body there [W/m, or W for a body of revolution]: the defect (A u - b) of
  // its row of the system before the elimination, for the last solve's rhs.
  std::vector<double> Reactions(const std::vector<double> &u) const;

  const std::vector<int> &PrescribedNodes() const { return _constraint.Nodes(); }
  double StepLength() const { return _dt; }
  bool Stationary() const { return _dt == 0.0; }
  Geometry BodyGeometry() const { return _geometry; }
  const LinearSolver &Solver() const { return *_solver; }
  // The assembled system with the prescribed rows and columns eliminated.
  const FEM_Matrix &SystemMatrix() const { return *_A; }

private:
  // Eliminates the prescribed nodes from A (a copy of the assembled system
  // with the variable convection) and gives it to the solver.
  void Constrain();
  // The factorisation that takes the series' steps in fused passes, with M/dt
  // as its step matrix, or nullptr where the steps go one by one.
  CholmodFactorization *FusingFactorization();

  const Mesh &_mesh;
  Geometry _geometry;
  double _dt;
  std::vector<int> _prescribed_nodes;
  std::unique_ptr<LinearSolver> _solver;
  std::unique_ptr<FEM_Matrix> _assembled; // K + M/dt + R, before the variable convection
  std::unique_ptr<FEM_Matrix> _A;         // the system the solver has, eliminated
  std::unique_ptr<FEM_Matrix> _M;         // M/dt; none when stationary
  ConvectiveEdges _variable;
  NodalConvection _variable_nodal;
  DirichletConstraint _constraint;
  bool _solved = false;
  // With prescribed nodes only: the last right-hand side before and after
  // the prescribed values went in.
  std::vector<double> _last_rhs;
  std::vector<double> _b;
  std::vector<double> _series_load;
  std::vector<double> _series_rhs;   // where the series' steps go one by one, or begin
  bool _step_matrix_taken = false;   // by the factorisation of the system given last
};

} // namespace fem
