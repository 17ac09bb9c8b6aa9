// The solver objects against the direct solve, on heat systems of a refined
// mesh hierarchy: every method reaches the direct solution, and multigrid's
// iteration counts do not grow with the level.
#include <fem/console.h>
#include <fem/dirichlet.h>
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include <fem/solvers.h>
#ifdef FEM_WITH_PETSC
#include <fem/petsc_solver.h>
#endif

#include "mesh_test_support.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using V = std::vector<double>;

// The unit square of tests/data with every element in subdomain 0, refined.
struct HeatHierarchy {
  // Output is silenced just while the mesh is read and refined. Afterwards the level is set to
  // normal, not to whatever it was before.
  explicit HeatHierarchy(int levels)
  {
    fem::SetVerbosity(fem::Verbosity::quiet);
    Mesh coarse(data_file("unit_square.txt"));
    // One subdomain number for all elements goes with the one-entry coefficient lists that
    // HeatSystem passes to the assembly.
    coarse.SetElementSubdomains(std::vector<int>(coarse.Nelems(), 0));
    hierarchy = std::make_unique<gMesh_Hierarchy>(coarse, levels);
    fem::SetVerbosity(fem::Verbosity::normal);
  }
  // The last mesh of the hierarchy is the finest. The reference points into hierarchy, so the
  // HeatHierarchy must outlive each matrix or solver that still uses it.
  const Mesh &Finest() const { return (*hierarchy)[hierarchy->size() - 1]; }
  std::unique_ptr<gMesh_Hierarchy> hierarchy;
};

// K + capacity * M on the mesh, with the boundary nodes eliminated; b the
// right-hand side of a smooth field's load with its boundary values.
struct HeatSystem {
  // The order matters: the matrix is assembled in full, b is filled, and then the constraint is
  // built from the finished matrix and applied to b. Entries added to A after the elimination
  // would not be seen by the constraint.
  HeatSystem(const Mesh &mesh, double capacity) : A(mesh)
  {
    fem::SetVerbosity(fem::Verbosity::quiet);
    // The assembly routines also take a right-hand side. The tests set b themselves below, so this
    // one is thrown away.
    V unused(A.Nrows(), 0.0);
    A.CalculateLaplace_mult(unused, {1.0});
    // Capacity 0 leaves the pure stiffness matrix of the steady problem; a positive capacity adds
    // the mass term of a time step.
    if (capacity > 0.0) A.AddMass_mult(unused, capacity, {1.0});
    fem::SetVerbosity(fem::Verbosity::normal);
    const int n = A.Nrows();
    const std::vector<double> &xc = mesh.GetCoords();
    b.resize(n);
    V g(n);
    for (int i = 0; i < n; ++i) {
      const double x = xc[2 * i], y = xc[2 * i + 1];
      // Each entry is at most 1/n in size, so the sum of the load stays within 1 however fine the
      // mesh is.
      b[i] = std::sin(3.0 * x) * std::cos(2.0 * y) / n;
      g[i] = 1.0 + x * y;
    }
    // The boundary values enter through Apply, which needs b complete. The tests later read the
    // prescribed values back from b at constraint.Nodes().
    constraint = DirichletConstraint(A, mesh.Index_DirichletNodes());
    constraint.Apply(g, b);
  }
  FEM_Matrix A;
  DirichletConstraint constraint;
  V b;
};

// The reference solution for the iterative methods: a fresh factorisation on each call, so no
// state passes from one test to another.
V direct_solution(const CRS_Matrix &A, const V &b)
{
  fem::CholmodSolver direct;
  direct.SetOperator(A);
  V x(b.size(), 0.0);
  direct.Solve(b, x, {});
  return x;
}

// The largest entry of |x - y|, and 0 for empty vectors. The loop runs over the length of x, so y
// must be at least as long.
double max_difference(const V &x, const V &y)
{
  double largest = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) largest = std::max(largest, std::abs(x[i] - y[i]));
  return largest;
}

// sqrt(r' D^{-1} r) for r = b - A x: the norm every iterative solver's tolerance refers to.
double weighted_defect(const CRS_Matrix &A, const V &b, const V &x)
{
  V r(b.size()), d(b.size());
  A.Defect(r, b, x);
  // The qualified name calls CRS_Matrix's own GetDiag directly, without virtual dispatch to a
  // derived matrix.
  A.CRS_Matrix::GetDiag(d);
  double sum = 0.0;
  // The diagonal must be positive for the root to exist. A defect of 2 in a row with diagonal 4
  // adds 4 / 4 = 1 to the sum.
  for (std::size_t i = 0; i < r.size(); ++i) sum += r[i] * r[i] / d[i];
  return std::sqrt(sum);
}

// A PETSc solver with the options (empty: the default), or nullptr without PETSc.
std::unique_ptr<fem::LinearSolver> petsc_solver(const std::string &options)
{
#ifdef FEM_WITH_PETSC
  if (options.empty()) return std::make_unique<fem::PetscSolver>();
  return std::make_unique<fem::PetscSolver>(options);
#else
  (void)options;
  // Callers must test the pointer before using it, which SKIP_WITHOUT_PETSC does in the tests.
  return nullptr;
#endif
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and let the test run on with a null pointer.
#define SKIP_WITHOUT_PETSC(solver)                                                                 \
  if (!(solver)) GTEST_SKIP() << "the library was built without PETSc (petsc-dev)"

// One row of the table of methods. The solver comes from a factory rather than an object, so that
// each system gets a new solver built for its own hierarchy.
struct SolverCase {
  const char *name;
  // nullptr: the method is not built in (the test is skipped)
  std::function<std::unique_ptr<fem::LinearSolver>(const gMesh_Hierarchy &)> make;
  int max_level; // Jacobi needs iterations that grow with 4^level
  // How closely the prescribed values are met: exactly by the library's
  // methods, whose corrections leave those rows alone; to the tolerance by
  // PETSc's algebraic multigrid, whose coarse corrections do not.
  double prescribed = 1e-12;
};

// The names become part of the test names, so they must be unique and made of letters and digits.
// Rows without a fourth value keep the strict 1e-12 for the prescribed values.
const SolverCase kSolvers[] = {
    {"Jacobi", [](const gMesh_Hierarchy &) { return std::make_unique<fem::JacobiSolver>(); }, 3},
    {"CGDiagonal", [](const gMesh_Hierarchy &) { return std::make_unique<fem::CGSolver>(); }, 5},
    {"CGMultigrid",
     [](const gMesh_Hierarchy &h) {
       // The CG solver takes ownership of the preconditioner, which is built from the same
       // hierarchy whose finest mesh carries the system.
       return std::make_unique<fem::CGSolver>(std::make_unique<fem::MultigridPreconditioner>(h));
     },
     5},
    {"DirectSupernodal",
     [](const gMesh_Hierarchy &) {
       return std::make_unique<fem::CholmodSolver>(fem::CholmodFactorKind::supernodal);
     },
     5},
    {"Multigrid",
     [](const gMesh_Hierarchy &h) {
       return std::make_unique<fem::MultigridSolver>(fem::HierarchyFathers(h));
     },
     5},
    {"PetscDefault", [](const gMesh_Hierarchy &) { return petsc_solver(""); }, 5, 1e-11},
    {"PetscGamg", [](const gMesh_Hierarchy &) { return petsc_solver("-ksp_type cg -pc_type gamg"); },
     5, 1e-11},
    {"PetscJacobi", [](const gMesh_Hierarchy &) { return petsc_solver("-ksp_type cg -pc_type jacobi"); },
     4},
    {"PetscCholesky",
     [](const gMesh_Hierarchy &) { return petsc_solver("-ksp_type preonly -pc_type cholesky"); }, 4},
};

// The fixture has no state of its own; it gives the test body access to its row through GetParam.
class EverySolver : public testing::TestWithParam<SolverCase> {};

TEST_P(EverySolver, ReachesTheDirectSolutionOfSteadyAndTransientSystems)
{
  const SolverCase &method = GetParam();
  // The steady system is the stiffness matrix alone. With 1e3 the mass matrix weighs heavily, as
  // it does for small time steps.
  for (const double capacity : {0.0, 1e3}) {
    // Levels count from 0, so max_level 3 needs a hierarchy of 4 meshes.
    const HeatHierarchy levels(method.max_level + 1);
    const HeatSystem system(levels.Finest(), capacity);
    const V exact = direct_solution(system.A, system.b);
    // The solver is declared after the hierarchy and the system, so it is destroyed before the
    // data it was built from.
    std::unique_ptr<fem::LinearSolver> solver = method.make(*levels.hierarchy);
    SKIP_WITHOUT_PETSC(solver);
    solver->SetOperator(system.A);
    V x(exact.size(), 0.0);
    // The three settings are the start flag, the relative tolerance and the iteration cap. The
    // flag true goes with a zero x; tests that start from other values pass false.
    const fem::IterationResult result = solver->Solve(system.b, x, {true, 1e-12, 100000});
    EXPECT_TRUE(result.converged) << method.name << ", capacity " << capacity;
    EXPECT_LE(result.relative_defect, 1e-12);
    // The tolerance bounds the defect, not the error, and the two differ by the conditioning of
    // the system. Hence 1e-9 is asked of the solution where the defect reaches 1e-12.
    EXPECT_LT(max_difference(x, exact), 1e-9) << method.name << ", capacity " << capacity;
    // The prescribed values are reached from the zero start.
    for (const int node : system.constraint.Nodes())
      EXPECT_NEAR(x[node], system.b[node], method.prescribed) << method.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Solvers, EverySolver, testing::ValuesIn(kSolvers),
                         [](const testing::TestParamInfo<SolverCase> &info) { return info.param.name; });

TEST(MultigridPreconditioner, IterationsOfCGDoNotGrowWithTheLevel)
{
  std::vector<int> iterations;
  // Every pass builds its own hierarchy and system, so the count reflects the number of levels and
  // nothing kept from a coarser run.
  for (int levels = 3; levels <= 6; ++levels) {
    const HeatHierarchy hierarchy(levels);
    const HeatSystem system(hierarchy.Finest(), 0.0);
    fem::CGSolver cg(std::make_unique<fem::MultigridPreconditioner>(*hierarchy.hierarchy));
    cg.SetOperator(system.A);
    V x(system.b.size(), 0.0);
    iterations.push_back(cg.Solve(system.b, x, {true, 1e-8, 1000}).iterations);
  }
  for (const int count : iterations) {
    EXPECT_LE(count, 12);
    // Both bounds apply: a first count of 7 allows up to 9 on finer meshes, while a first count of
    // 11 still allows no more than 12.
    EXPECT_LE(count, iterations.front() + 2);
  }
}

TEST(MultigridPreconditioner, CoarseOperatorsAreTheSameOnEveryTeam)
{
  // Large enough (66 049 rows) for a team in the Galerkin products.
  const HeatHierarchy levels(8);
  const HeatSystem system(levels.Finest(), 1e3);
  // A smaller mesh might keep the products on one thread, and the comparison would then pass
  // without testing anything.
  ASSERT_GT(system.A.Nrows(), 50000);
  // The thread setting outlasts the test, so it is put back at the end for the tests that follow
  // in the same process.
  const int saved = omp_get_max_threads();
  V first;
  // One thread has to come first, because its result is the reference for the team of four.
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    // A new preconditioner for each team size makes SetOperator compute the coarse operators again
    // under that team.
    fem::MultigridPreconditioner cycle(*levels.hierarchy);
    cycle.SetOperator(system.A);
    // Applied from sequential code, the cycle's loops run alone on any team:
    // only the coarse operators can differ.
    V z(system.b.size(), 0.0);
    cycle.Apply(system.b, z);
    // The vectors are compared without a tolerance: even a different order of summation in the
    // coarse operators would show.
    if (threads == 1) first = z;
    else EXPECT_EQ(z, first);
  }
  omp_set_num_threads(saved);
}

TEST(CholmodSolver, ANewOperatorOfThePatternIsFactorisedAgain)
{
  const HeatHierarchy levels(2);
  // Both matrices come from the same mesh and so share their pattern; the capacities make their
  // values differ.
  const HeatSystem first(levels.Finest(), 10.0), second(levels.Finest(), 1e4);
  fem::CholmodSolver direct;
  direct.SetOperator(first.A);
  // If the second call kept the factor of the first matrix because the pattern matches, x would
  // solve the wrong system.
  direct.SetOperator(second.A);
  V x(second.b.size(), 0.0);
  direct.Solve(second.b, x, {});
  fem::CholmodSolver fresh;
  fresh.SetOperator(second.A);
  V y(second.b.size(), 0.0);
  fresh.Solve(second.b, y, {});
  // Exact equality is asked, so a reused solver has to give the same numbers as one that never saw
  // another matrix.
  EXPECT_EQ(x, y);
}

// --------------------------------------------------------------------- PETSc

TEST(PetscSolver, StopsAtTheLibrarysRelativeTolerance)
{
  const HeatHierarchy levels(5);
  const HeatSystem system(levels.Finest(), 1e3);
  for (const char *options : {"", "-ksp_type cg -pc_type gamg", "-ksp_type cg -pc_type jacobi"}) {
    std::unique_ptr<fem::LinearSolver> solver = petsc_solver(options);
    SKIP_WITHOUT_PETSC(solver);
    solver->SetOperator(system.A);
    // From a start that is neither zero nor the solution.
    const V start(system.b.size(), 0.5);
    V x = start;
    const double tolerance = 1e-6;
    const fem::IterationResult result = solver->Solve(system.b, x, {false, tolerance, 1000});
    EXPECT_TRUE(result.converged) << options;
    // The reduction is computed here independently of the solver, in the weighted norm and
    // relative to the defect of the same start.
    const double reached =
        weighted_defect(system.A, system.b, x) / weighted_defect(system.A, system.b, start);
    EXPECT_LE(reached, tolerance) << options;
    // The margin has a relative and an absolute part. For a reduction of 1e-6 it is 1e-12 + 1e-12
    // = 2e-12.
    EXPECT_NEAR(result.relative_defect, reached, 1e-6 * reached + 1e-12) << options;
    // The last iteration but one had not reached it: PETSc stopped as soon as ours would.
    V earlier = start;
    // The same start with the cap one lower repeats the run up to the step before the last. If the
    // full run took 10 iterations, this one ends after 9 and must still be above the tolerance.
    solver->Solve(system.b, earlier, {false, tolerance, result.iterations - 1});
    EXPECT_GT(weighted_defect(system.A, system.b, earlier) /
                  weighted_defect(system.A, system.b, start),
              tolerance)
        << options;
  }
}

TEST(PetscSolver, ReportsTheCapAndAZeroStartDefect)
{
  const HeatHierarchy levels(4);
  const HeatSystem system(levels.Finest(), 0.0);
  std::unique_ptr<fem::LinearSolver> solver = petsc_solver("-ksp_type cg -pc_type jacobi");
  SKIP_WITHOUT_PETSC(solver);
  solver->SetOperator(system.A);
  V x(system.b.size(), 0.0);
  // Three Jacobi-preconditioned steps cannot reach 1e-12 on this mesh, so the cap is what ends the
  // run.
  const fem::IterationResult capped = solver->Solve(system.b, x, {true, 1e-12, 3});
  EXPECT_FALSE(capped.converged);
  EXPECT_EQ(capped.iterations, 3);
  // A zero right-hand side from a zero start: nothing to do.
  const V zero(system.b.size(), 0.0);
  V y = zero;
  // The start defect is zero here, so a reduction relative to it has no value. The solver must
  // report success after 0 iterations and leave y as it is.
  const fem::IterationResult nothing = solver->Solve(zero, y, {false, 1e-6, 100});
  EXPECT_TRUE(nothing.converged);
  EXPECT_EQ(nothing.iterations, 0);
  EXPECT_EQ(y, zero);
}

TEST(PetscSolver, ADirectMethodIgnoresTheStart)
{
  const HeatHierarchy levels(3);
  const HeatSystem system(levels.Finest(), 1e3);
  std::unique_ptr<fem::LinearSolver> solver = petsc_solver("-ksp_type preonly -pc_type cholesky");
  SKIP_WITHOUT_PETSC(solver);
  solver->SetOperator(system.A);
  // The start is far from the solution and is announced as nonzero, so any share of it left in the
  // result would exceed the bound.
  V x(system.b.size(), 7.0);
  solver->Solve(system.b, x, {false, 1e-6, 100});
  EXPECT_LT(max_difference(x, direct_solution(system.A, system.b)), 1e-10);
}

TEST(PetscSolver, SolversOfOneProgramKeepTheirOwnOptions)
{
  const HeatHierarchy levels(5);
  const HeatSystem system(levels.Finest(), 0.0);
  std::unique_ptr<fem::LinearSolver> plain = petsc_solver("-ksp_type cg -pc_type none");
  SKIP_WITHOUT_PETSC(plain);
  std::unique_ptr<fem::LinearSolver> multigrid = petsc_solver("-ksp_type cg -pc_type gamg");
  std::unique_ptr<fem::LinearSolver> again = petsc_solver("-ksp_type cg -pc_type none");
  int iterations[3];
  // Plain pointers for the loop; the unique_ptrs above keep ownership. All three solvers exist
  // before the first solve, so options shared between them would show in the counts.
  fem::LinearSolver *solvers[3] = {plain.get(), multigrid.get(), again.get()};
  for (int k = 0; k < 3; ++k) {
    solvers[k]->SetOperator(system.A);
    V x(system.b.size(), 0.0);
    iterations[k] = solvers[k]->Solve(system.b, x, {true, 1e-8, 10000}).iterations;
  }
  EXPECT_EQ(iterations[0], iterations[2]);
  // Multigrid must need less than a quarter of the plain iterations: with 100 plain ones, 24 pass
  // and 25 do not. This shows that its own options took effect between the two plain solvers.
  EXPECT_LT(4 * iterations[1], iterations[0]);
  EXPECT_EQ(solvers[1]->Name(), "petsc -ksp_type cg -pc_type gamg");
}

TEST(PetscSolver, RejectsOptionsPetscDoesNotKnowAndWarnsAboutUnusedOnes)
{
  // The check comes before the try block, where a null result without an exception would count as
  // a failure.
  if (!petsc_solver("-ksp_type cg")) GTEST_SKIP() << "the library was built without PETSc (petsc-dev)";
  try {
    // The unknown method has to be refused while the solver is being built, before it has an
    // operator.
    petsc_solver("-ksp_type nosuchmethod");
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument &error) {
    EXPECT_NE(std::string(error.what()).find("nosuchmethod"), std::string::npos) << error.what();
  }
  const HeatHierarchy levels(3);
  const HeatSystem system(levels.Finest(), 0.0);
  // The misspelt key is accepted at construction, unlike a wrong value; the warning about it is
  // expected during Solve, which is why stderr is captured just there.
  std::unique_ptr<fem::LinearSolver> solver = petsc_solver("-ksp_type cg -ksp_tpye gmres");
  solver->SetOperator(system.A);
  V x(system.b.size(), 0.0);
  testing::internal::CaptureStderr();
  solver->Solve(system.b, x, {true, 1e-8, 1000});
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("PETSc did not use the option -ksp_tpye"), std::string::npos) << warnings;
  // The correctly spelt option was used and must not be reported. The misspelt one cannot match
  // this text.
  EXPECT_EQ(warnings.find("option -ksp_type "), std::string::npos) << warnings;
}

TEST(SolverObjectsDeathTest, SolveBeforeSetOperatorStops)
{
  V b(3, 1.0), x(3, 0.0);
  fem::CGSolver cg;
  // The statement runs in a child process, so the test goes on afterwards. The expected text is a
  // regular expression, hence the escaped parentheses.
  EXPECT_DEATH(cg.Solve(b, x, {}), "_K != nullptr in CGSolver::Solve \\(solvers\\)");
  fem::CholmodSolver direct;
  EXPECT_DEATH(direct.Solve(b, x, {}), "_factorization != nullptr in CholmodSolver::Solve");
}

} // namespace
