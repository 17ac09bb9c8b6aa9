// The solver objects against the direct solve, on heat systems of a refined
// mesh hierarchy: every method reaches the direct solution, and multigrid's
// iteration counts do not grow with the level.
#include <fem/console.h>
#include <fem/dirichlet.h>
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include <fem/solvers.h>

#include "mesh_test_support.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using V = std::vector<double>;

// The unit square of tests/data with every element in subdomain 0, refined.
struct HeatHierarchy {
  explicit HeatHierarchy(int levels)
  {
    fem::SetVerbosity(fem::Verbosity::quiet);
    Mesh coarse(data_file("unit_square.txt"));
    // With a single subdomain, the one-entry coefficient lists in HeatSystem cover the whole mesh.
    coarse.SetElementSubdomains(std::vector<int>(coarse.Nelems(), 0));
    hierarchy = std::make_unique<gMesh_Hierarchy>(coarse, levels);
    // Sets the normal level, whatever was in force before the constructor ran.
    fem::SetVerbosity(fem::Verbosity::normal);
  }
  const Mesh &Finest() const { return (*hierarchy)[hierarchy->size() - 1]; }
  std::unique_ptr<gMesh_Hierarchy> hierarchy;
};

// K + capacity * M on the mesh, with the boundary nodes eliminated; b the
// right-hand side of a smooth field's load with its boundary values.
struct HeatSystem {
  HeatSystem(const Mesh &mesh, double capacity) : A(mesh)
  {
    fem::SetVerbosity(fem::Verbosity::quiet);
    // The assembly calls take a right-hand side as well; it is dropped, because b gets its own
    // load below.
    V unused(A.Nrows(), 0.0);
    A.CalculateLaplace_mult(unused, {1.0});
    // With capacity 0 the matrix stays the pure stiffness matrix of the steady problem.
    if (capacity > 0.0) A.AddMass_mult(unused, capacity, {1.0});
    fem::SetVerbosity(fem::Verbosity::normal);
    const int n = A.Nrows();
    const std::vector<double> &xc = mesh.GetCoords();
    b.resize(n);
    V g(n);
    for (int i = 0; i < n; ++i) {
      // The coordinates are interleaved: node i has x at 2i and y at 2i + 1.
      const double x = xc[2 * i], y = xc[2 * i + 1];
      b[i] = std::sin(3.0 * x) * std::cos(2.0 * y) / n;
      // On the unit square g is at least 1, so no prescribed value agrees with a zero start vector
      // by chance.
      g[i] = 1.0 + x * y;
    }
    // Comes after the assembly, because a later contribution would refill the eliminated rows.
    // Apply then works the values g into b; afterwards b holds the prescribed value at each
    // constrained node, which the tests rely on.
    constraint = DirichletConstraint(A, mesh.Index_DirichletNodes());
    constraint.Apply(g, b);
  }
  FEM_Matrix A;
  DirichletConstraint constraint;
  V b;
};

V direct_solution(const CRS_Matrix &A, const V &b)
{
  fem::CholmodSolver direct;
  direct.SetOperator(A);
  V x(b.size(), 0.0);
  direct.Solve(b, x, {});
  return x;
}

// The largest difference in any entry; y must be at least as long as x, and empty vectors give 0.
double max_difference(const V &x, const V &y)
{
  double largest = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) largest = std::max(largest, std::abs(x[i] - y[i]));
  return largest;
}

struct SolverCase {
  const char *name;
  // Takes the hierarchy for the multigrid methods; the others ignore it.
  std::function<std::unique_ptr<fem::LinearSolver>(const gMesh_Hierarchy &)> make;
  // For Jacobi, level 5 would take about 4^5 / 4^3 = 16 times the iterations of level 3.
  int max_level; // Jacobi needs iterations that grow with 4^level
};

const SolverCase kSolvers[] = {
    {"Jacobi", [](const gMesh_Hierarchy &) { return std::make_unique<fem::JacobiSolver>(); }, 3},
    {"CGDiagonal", [](const gMesh_Hierarchy &) { return std::make_unique<fem::CGSolver>(); }, 5},
    {"CGMultigrid",
     [](const gMesh_Hierarchy &h) {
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
};

class EverySolver : public testing::TestWithParam<SolverCase> {};

TEST_P(EverySolver, ReachesTheDirectSolutionOfSteadyAndTransientSystems)
{
  const SolverCase &method = GetParam();
  for (const double capacity : {0.0, 1e3}) {
    // The hierarchy has levels 0 to max_level, so it holds one mesh more than max_level.
    const HeatHierarchy levels(method.max_level + 1);
    const HeatSystem system(levels.Finest(), capacity);
    const V exact = direct_solution(system.A, system.b);
    std::unique_ptr<fem::LinearSolver> solver = method.make(*levels.hierarchy);
    solver->SetOperator(system.A);
    V x(exact.size(), 0.0);
    const fem::IterationResult result = solver->Solve(system.b, x, {true, 1e-12, 100000});
    EXPECT_TRUE(result.converged) << method.name << ", capacity " << capacity;
    EXPECT_LE(result.relative_defect, 1e-12);
    // A small defect alone does not bound the error, which can be larger by up to the condition
    // number, so the solution itself is compared too.
    EXPECT_LT(max_difference(x, exact), 1e-9) << method.name << ", capacity " << capacity;
    // The prescribed values are reached from the zero start.
    for (const int node : system.constraint.Nodes())
      EXPECT_NEAR(x[node], system.b[node], 1e-12) << method.name;
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to
// differ, which the entries of kSolvers have to respect.
INSTANTIATE_TEST_SUITE_P(Solvers, EverySolver, testing::ValuesIn(kSolvers),
                         [](const testing::TestParamInfo<SolverCase> &info) { return info.param.name; });

TEST(MultigridPreconditioner, IterationsOfCGDoNotGrowWithTheLevel)
{
  std::vector<int> iterations;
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
    // Two bounds work together: 12 caps the count itself, and this one caps its growth from the
    // smallest hierarchy, so with 8 iterations there, 10 would pass and 11 would fail.
    EXPECT_LE(count, iterations.front() + 2);
  }
}

TEST(MultigridPreconditioner, CoarseOperatorsAreTheSameOnEveryTeam)
{
  // Large enough (66 049 rows) for a team in the Galerkin products.
  const HeatHierarchy levels(8);
  const HeatSystem system(levels.Finest(), 1e3);
  ASSERT_GT(system.A.Nrows(), 50000);
  const int saved = omp_get_max_threads();
  V first;
  // The single thread has to come first: its pass fills the reference that the pass with 4 threads
  // is compared with.
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    // Built anew for each team size, so the coarse operators are computed again with the thread
    // count just set.
    fem::MultigridPreconditioner cycle(*levels.hierarchy);
    cycle.SetOperator(system.A);
    // Applied from sequential code, the cycle's loops run alone on any team:
    // only the coarse operators can differ.
    V z(system.b.size(), 0.0);
    cycle.Apply(system.b, z);
    if (threads == 1) first = z;
    else EXPECT_EQ(z, first);
  }
  // The thread count outlives the test, so it is put back for those that follow. A failed
  // EXPECT_EQ does not leave the loop, so this line is still reached.
  omp_set_num_threads(saved);
}

TEST(CholmodSolver, ANewOperatorOfThePatternIsFactorisedAgain)
{
  const HeatHierarchy levels(2);
  // Both matrices come from the same mesh and share their pattern; only the capacity differs.
  // Keeping the factor of the first would solve the system for 10 instead of 1e4.
  const HeatSystem first(levels.Finest(), 10.0), second(levels.Finest(), 1e4);
  fem::CholmodSolver direct;
  direct.SetOperator(first.A);
  direct.SetOperator(second.A);
  V x(second.b.size(), 0.0);
  direct.Solve(second.b, x, {});
  fem::CholmodSolver fresh;
  fresh.SetOperator(second.A);
  V y(second.b.size(), 0.0);
  fresh.Solve(second.b, y, {});
  // Exact equality is asked for: the reused solver must give the same numbers as one that never
  // saw the first matrix.
  EXPECT_EQ(x, y);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the child processes
// are started before other tests have created OpenMP threads.
TEST(SolverObjectsDeathTest, SolveBeforeSetOperatorStops)
{
  V b(3, 1.0), x(3, 0.0);
  fem::CGSolver cg;
  EXPECT_DEATH(cg.Solve(b, x, {}), "_K != nullptr in CGSolver::Solve \\(solvers\\)");
  fem::CholmodSolver direct;
  EXPECT_DEATH(direct.Solve(b, x, {}), "_factorization != nullptr in CholmodSolver::Solve");
}

} // namespace
