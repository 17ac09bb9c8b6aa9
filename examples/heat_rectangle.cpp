// Example 1: transient heat conduction on a rectangle, with the fem library
// alone.
//
// A finite element run has four phases, and this program has one section
// for each: set-up (the mesh, the materials, the boundary), assembly (the
// system of one time step), solution (the time loop: load, boundary values,
// solve) and output (a VTK file for ParaView). The problem is the one of
// manufactured_heat.h, made from its exact solution, so the program ends by
// comparing what it computed with that solution; it fails when they differ.
#include "manufactured_heat.h"

#include <fem/console.h>
#include <fem/geom.h>
#include <fem/heat.h>
#include <fem/loads.h>
#include <fem/solvers.h>
#include <fem/vtk_xml.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>
#include <vector>

int main()
{
  // The library prints banners and progress lines (the assembly timings,
  // the mesh counts) by default; a program with output of its own turns
  // them off.
  fem::SetVerbosity(fem::Verbosity::quiet);

  // ------------------------------------------------------------------ set-up
  //
  // [0, 2] x [0, 1] in 40 x 20 cells of two triangles each. RectangleMesh
  // derives the edges and the boundary (the rectangle's sides) and puts every
  // element into subdomain 0. A mesh of your own comes from a mesh file:
  // fem::Mesh mesh("body.txt", "body_sd.txt").
  const fem::Mesh mesh = fem::RectangleMesh(0.0, 2.0, 0.0, 1.0, 40, 20);

  // Material coefficients are given per element, so that they may differ
  // from one subdomain (or one element) to the next.
  const std::vector<double> conductivity(mesh.Nelems(), manufactured::conductivity);
  const std::vector<double> heat_capacity(mesh.Nelems(), manufactured::heat_capacity);

  // The temperature is prescribed on the whole boundary: the nodes of the
  // boundary edges.
  const std::vector<int> boundary_nodes = mesh.Index_DirichletNodes();

  // ---------------------------------------------------------------- assembly
  //
  // HeatStepSystem assembles the system of one implicit Euler step,
  // (K + M/dt) u_new = M/dt u_old + F, for steps of length dt. The prescribed
  // nodes are eliminated symmetrically, so the system stays symmetric
  // positive definite and any solver object of fem/solvers.h can take it;
  // here conjugate gradients with the diagonal as preconditioner.
  const double dt = 0.05;
  fem::HeatStepSystem step(mesh, fem::Geometry::planar, dt, boundary_nodes,
                           std::make_unique<fem::CGSolver>());
  // No convective (Robin) edges in this problem: an empty set.
  step.Assemble(conductivity, heat_capacity, fem::ConvectiveEdges{});

  // The load F of the constant source, the integral of q phi_n at every
  // node n. It does not change from step to step, so it is made once.
  std::vector<double> load(mesh.Nnodes(), 0.0);
  fem::AddElementLoad(mesh, fem::Geometry::planar,
                      std::vector<double>(mesh.Nelems(), manufactured::source), load);

  // ---------------------------------------------------------------- solution
  //
  // Each step: the right-hand side F + M/dt u_old, the boundary values at the
  // end of the step (implicit Euler), and the solve, which starts from the
  // last field (zero_start = false) and stops at a relative defect of 1e-12.
  std::vector<double> u = manufactured::nodal_solution(mesh, 0.0);
  const fem::IterationControl control{false, 1e-12, 1000};
  const int steps = 20;
  double t = 0.0;
  int iterations = 0;
  for (int n = 0; n < steps; ++n) {
    t += dt;
    const std::vector<double> rhs = step.RightHandSide(u, load);
    const std::vector<double> boundary_values = manufactured::nodal_solution(mesh, t);
    const fem::IterationResult result = step.Solve(rhs, boundary_values, u, control);
    if (!result.converged) {
      std::cerr << "heat_rectangle: the solver did not converge in step " << n + 1 << std::endl;
      return EXIT_FAILURE;
    }
    iterations += result.iterations;
  }

  // The reactions of the prescribed rows are the heat entering the body at
  // the boundary nodes in the last step (W per metre of depth). Their sum is
  // the flux of k grad u through the boundary, the integral of k Lap u = 8 k
  // over the area 2: what the capacity stores beyond the source's share.
  const std::vector<double> reactions = step.Reactions(u);
  const double heat_in = std::accumulate(reactions.begin(), reactions.end(), 0.0);
  const double heat_in_exact = 8.0 * manufactured::conductivity * 2.0;

  // ------------------------------------------------------------------ output
  fem::WriteVtu("heat_rectangle.vtu", mesh, {{"temperature", &u}}, {});

  // ------------------------------------------------------------------- check
  const double error = manufactured::max_error(mesh, u, t);
  std::cout << "heat_rectangle: " << mesh.Nnodes() << " nodes, " << steps << " steps to t = " << t
            << " s, " << iterations << " CG iterations\n"
            << "  largest nodal error " << error << "\n"
            << "  heat entering through the boundary " << heat_in << " W/m (exact " << heat_in_exact
            << ")\n"
            << "  field written to heat_rectangle.vtu" << std::endl;
  const bool right = error < 1e-9 && std::abs(heat_in - heat_in_exact) < 1e-9 * heat_in_exact;
  if (!right) std::cerr << "heat_rectangle: the result differs from the exact solution" << std::endl;
  return right ? EXIT_SUCCESS : EXIT_FAILURE;
}
