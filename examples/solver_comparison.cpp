// Example 2: the problem of example 1 solved by each solver object in turn.
//
// All solvers of fem/solvers.h share one interface: SetOperator once (here
// through HeatStepSystem::Assemble), then Solve as often as needed with a
// control, and read iterations and defect from its result. This program
// runs the same time steps with each of them on a mesh made by uniform
// refinement, so that the multigrid preconditioner has its levels, prints
// their iteration counts and times, and checks every answer against the
// exact solution.
#include "manufactured_heat.h"

#include <fem/console.h>
#include <fem/geom.h>
#include <fem/heat.h>
#include <fem/loads.h>
#include <fem/solvers.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one solver reached over the whole run.
struct RunSummary {
  std::string solver;
  double iterations_per_step = 0.0;
  double seconds = 0.0;
  double error = 0.0;
  bool converged = true;
};

// The run of example 1 on the finest level of the hierarchy with the solver given.
RunSummary run(const fem::gMesh_Hierarchy &hierarchy, std::unique_ptr<fem::LinearSolver> solver)
{
  const fem::Mesh &mesh = hierarchy[hierarchy.size() - 1];
  const auto start = std::chrono::steady_clock::now();
  RunSummary summary;
  summary.solver = solver->Name();

  // Set-up and assembly, as in example 1.
  const double dt = 0.05;
  fem::HeatStepSystem step(mesh, fem::Geometry::planar, dt, mesh.Index_DirichletNodes(),
                           std::move(solver));
  step.Assemble(std::vector<double>(mesh.Nelems(), manufactured::conductivity),
                std::vector<double>(mesh.Nelems(), manufactured::heat_capacity), {});
  std::vector<double> load(mesh.Nnodes(), 0.0);
  fem::AddElementLoad(mesh, fem::Geometry::planar,
                      std::vector<double>(mesh.Nelems(), manufactured::source), load);

  // The time loop, with a generous cap so that Jacobi gets there too.
  std::vector<double> u = manufactured::nodal_solution(mesh, 0.0);
  const fem::IterationControl control{false, 1e-12, 100000};
  const int steps = 10;
  double t = 0.0;
  int iterations = 0;
  for (int n = 0; n < steps; ++n) {
    t += dt;
    const fem::IterationResult result =
        step.Solve(step.RightHandSide(u, load), manufactured::nodal_solution(mesh, t), u, control);
    iterations += result.iterations;
    summary.converged = summary.converged && result.converged;
  }
  summary.iterations_per_step = static_cast<double>(iterations) / steps;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  summary.error = manufactured::max_error(mesh, u, t);
  return summary;
}

} // namespace

int main()
{
  fem::SetVerbosity(fem::Verbosity::quiet);

  // A coarse rectangle refined four times: 64 x 32 cells on the finest
  // level. The hierarchy keeps every level, which is what multigrid needs.
  const fem::Mesh coarse = fem::RectangleMesh(0.0, 2.0, 0.0, 1.0, 4, 2);
  const fem::gMesh_Hierarchy hierarchy(coarse, 5);
  const int nodes = hierarchy[hierarchy.size() - 1].Nnodes();

  // Each solver object, made fresh for its run.
  const std::vector<std::function<std::unique_ptr<fem::LinearSolver>()>> solvers = {
      [] { return std::make_unique<fem::JacobiSolver>(); },
      [] { return std::make_unique<fem::CGSolver>(); },
      [&] {
        return std::make_unique<fem::CGSolver>(
            std::make_unique<fem::MultigridPreconditioner>(hierarchy));
      },
      [&] { return std::make_unique<fem::MultigridSolver>(fem::HierarchyFathers(hierarchy)); },
      [] { return std::make_unique<fem::CholmodSolver>(); },
  };

  std::cout << "solver_comparison: " << nodes << " nodes, 10 steps, relative tolerance 1e-12\n\n"
            << std::left << std::setw(18) << "solver" << std::right << std::setw(18)
            << "iterations/step" << std::setw(12) << "seconds" << std::setw(16) << "max. error"
            << '\n';
  bool all_right = true;
  for (const auto &make : solvers) {
    const RunSummary s = run(hierarchy, make());
    const bool right = s.converged && s.error < 1e-8;
    all_right = all_right && right;
    std::cout << std::left << std::setw(18) << s.solver << std::right << std::setw(18)
              << std::fixed << std::setprecision(1) << s.iterations_per_step << std::setw(12)
              << std::setprecision(3) << s.seconds << std::setw(16) << std::scientific
              << std::setprecision(2) << s.error << (right ? "" : "   WRONG") << '\n'
              << std::defaultfloat;
  }
  std::cout << std::flush;
  if (!all_right) std::cerr << "solver_comparison: a solver missed the exact solution" << std::endl;
  return all_right ? EXIT_SUCCESS : EXIT_FAILURE;
}
