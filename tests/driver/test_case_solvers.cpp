// The case file's refinement and solver choices against the direct solve:
// every method reaches its answer, and CG with the multigrid V-cycle needs a
// bounded number of iterations however often the mesh is refined.
#include "case_run_support.h"
#include "mesh_test_support.h"
#include "rectangle_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Outcome = CaseOutcome;

Outcome run(const std::string &file) { return run_case_file(file); }

std::vector<double> numbers_of(const std::string &file) { return read_numbers(file); }

// The cup of case/generate_mesh, a few steps from the built-in start, refined
// and solved as the solver text says; returns the final field and the
// iterations of every step.
struct CupRun {
  std::vector<double> field;
  std::vector<double> iterations;
};

CupRun cup(int refine, const std::string &solver, const std::string &ambient = "18")
{
  ScratchDir dir;
  const std::string file = dir.Write(
      "case.json", std::string(R"({"mesh": ")") + FEM_SOURCE_DIR + R"(/case/generate_mesh/coffee_cup.txt",
        "subdomains": ")" + FEM_SOURCE_DIR + R"(/case/generate_mesh/coffee_cup_sd.txt",
        "refine": )" + std::to_string(refine) + R"(,
        "initial": {"value": 18, "subdomains": {"2": 85}},
        "boundary": [{"where": "outer", "type": "robin", "coefficient": 1, "ambient": ")" + ambient + R"("}],
        "time": {"step": 1, "end": 5}, "solver": )" + solver + R"(,
        "output": {"final": "u_end.txt", "history": "h.csv"}})");
  const Outcome outcome = run(file);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  CupRun result{numbers_of(dir.File("u_end.txt")), {}};
  for (const std::vector<double> &row : csv_rows(dir.path() / "h.csv")) result.iterations.push_back(row[4]);
  return result;
}

double max_difference(const std::vector<double> &x, const std::vector<double> &y)
{
  EXPECT_EQ(x.size(), y.size());
  double d = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) d = std::max(d, std::abs(x[i] - y[i]));
  return d;
}

TEST(CaseSolvers, EveryMethodGivesTheDirectSolveOfTheRefinedCup)
{
  const std::vector<std::string> solvers = {
      R"({"method": "cg", "preconditioner": "multigrid", "tolerance": 1e-10, "max_iterations": 100})",
      R"({"method": "cg", "tolerance": 1e-10, "max_iterations": 2000})",
  };
  for (const int refine : {1, 2}) {
    const CupRun direct = cup(refine, R"({"method": "direct"})");
    for (const std::string &solver : solvers) {
      SCOPED_TRACE(solver + ", refine " + std::to_string(refine));
      EXPECT_LT(max_difference(cup(refine, solver).field, direct.field), 1e-6);
    }
  }
}

// Refined four times the cup has a supernodal factor, whose solves take the
// linear steps as a series with one load: where the ambient changes with
// time they must not.
TEST(CaseSolvers, TheDirectStepsOfTheFinestCupGiveTheMultigridSolve)
{
  const std::string multigrid =
      R"({"method": "cg", "preconditioner": "multigrid", "tolerance": 1e-11, "max_iterations": 100})";
  for (const std::string ambient : {"18", "18 + 10*t"}) {
    SCOPED_TRACE("ambient " + ambient);
    EXPECT_LT(max_difference(cup(4, R"({"method": "direct"})", ambient).field,
                             cup(4, multigrid, ambient).field),
              1e-7);
  }
}

TEST(CaseSolvers, MultigridIterationsDoNotGrowWithTheRefinement)
{
  std::vector<double> most;
  for (const int refine : {1, 2, 3}) {
    const CupRun mg = cup(refine, R"({"method": "cg", "preconditioner": "multigrid", "tolerance": 1e-8})");
    most.push_back(*std::max_element(mg.iterations.begin(), mg.iterations.end()));
  }
  for (const double n : most) {
    EXPECT_LE(n, 12);
    EXPECT_LE(n, most.front() + 2);
  }
}

TEST(CaseSolvers, RefinementKeepsAFieldTheElementsHoldExactly)
{
  // u = 1 + x^2 + 3y^2 + 1.2t is reproduced at the nodes of the rectangle
  // mesh, and of its refinements, which keep the right triangles.
  ScratchDir dir;
  WriteRectangleMesh(dir.File("r.txt"), dir.File("r_sd.txt"), 0.0, 2.0, 0.0, 1.0, 4, 2);
  const std::string file = dir.Write("case.json", R"({"mesh": "r.txt", "subdomains": "r_sd.txt", "refine": 3,
      "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
      "initial": {"value": "1 + x^2 + 3*y^2"}, "source": "1.2 - 8",
      "boundary": [{"where": "outer", "type": "dirichlet", "value": "1 + x^2 + 3*y^2 + 1.2*t"}],
      "time": {"step": 0.1, "end": 0.5},
      "solver": {"method": "cg", "preconditioner": "multigrid", "tolerance": 1e-12},
      "output": {"final": "u_end.txt"}})");
  const Outcome outcome = run(file);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<double> u = numbers_of(dir.File("u_end.txt"));
  EXPECT_EQ(u.size(), 33u * 17u); // 32 x 16 cells after three refinements
  // The refined nodes are renumbered; the field's range tells a wrong one.
  EXPECT_NEAR(*std::min_element(u.begin(), u.end()), 1.0 + 0.6, 1e-9);
  EXPECT_NEAR(*std::max_element(u.begin(), u.end()), 1.0 + 4.0 + 3.0 + 0.6, 1e-9);
}

// PETSc's solvers through the case file: the default (CG with algebraic
// multigrid) and options of the case's own reach the direct solve.
TEST(CaseSolvers, PetscGivesTheDirectSolve)
{
#ifndef FEM_WITH_PETSC
  GTEST_SKIP() << "built without PETSc (petsc-dev, FEM_USE_PETSC)";
#endif
  const CupRun direct = cup(1, R"({"method": "direct"})");
  for (const std::string solver : {R"({"method": "petsc", "tolerance": 1e-10})",
                                   R"({"method": "petsc", "options": "-ksp_type cg -pc_type gamg", "tolerance": 1e-10})"}) {
    SCOPED_TRACE(solver);
    const CupRun petsc = cup(1, solver);
    EXPECT_LT(max_difference(petsc.field, direct.field), 1e-6);
    EXPECT_LE(*std::max_element(petsc.iterations.begin(), petsc.iterations.end()), 30);
  }
}

// What the solver block refuses, with the key and the reason.
TEST(CaseSolvers, SolverChoicesThatCannotWorkAreRefused)
{
  struct Refusal {
    const char *solver;
    const char *message;
  };
  const std::vector<Refusal> refusals = {
      {R"({"method": "jacobi", "preconditioner": "multigrid"})",
       "/solver/preconditioner: only the method \"cg\" takes a preconditioner"},
      {R"({"method": "cg", "options": "-ksp_type cg"})", "/solver/options: only the method \"petsc\" takes options"},
#ifdef FEM_WITH_PETSC
      {R"({"method": "petsc", "preconditioner": "multigrid"})",
       "/solver/preconditioner: the method \"petsc\" takes its preconditioner in \"options\""},
      {R"({"method": "petsc", "options": "-ksp_view"})", "/solver/options: the option \"-ksp_view\" writes output"},
      {R"({"method": "petsc", "options": "-ksp_converged_reason ascii:/tmp/x"})",
       "/solver/options: the value \"ascii:/tmp/x\" names a file"},
      {R"({"method": "petsc", "options": "-pc_type no_such_preconditioner"})",
       "/solver/options: PETSc refuses the options"},
#else
      {R"({"method": "petsc"})", "/solver/method: this solid-heat was built without PETSc"},
#endif
  };
  ScratchDir dir;
  WriteRectangleMesh(dir.File("r.txt"), dir.File("r_sd.txt"), 0.0, 1.0, 0.0, 1.0, 2, 2);
  for (const Refusal &refusal : refusals) {
    SCOPED_TRACE(refusal.solver);
    const std::string file = dir.Write("case.json", std::string(R"({"mesh": "r.txt", "time": {"step": 1, "end": 1},
        "solver": )") + refusal.solver + "}");
    const Outcome outcome = run(file);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_NE(outcome.err.find(refusal.message), std::string::npos) << outcome.err;
  }
}

} // namespace
