// Geometric multigrid for the Laplace model problem on a refined hierarchy.
#include <fem/jacsolve.h>
#include "dense_reference.h"
#include "mesh_test_support.h"
#include "team.h"
#include "thread_cap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using DV = std::vector<double>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Gives the boundary values of FinestSystem and is also the exact solution the computed one is
// compared with.
double model_solution(double x, double y) { return x * x * std::sin(7.853981633974483 * y); }
// Linear, so the mean of its values at the two ends of an edge is its value at the midpoint, and
// interpolation to a refined mesh has to reproduce it.
double x_plus_y(double x, double y) { return x + y; }

// A multigrid with its operators defined, built without console output.
std::unique_ptr<Multigrid> defined_multigrid(const std::string &name, int nlevel)
{
  const Mesh coarse = quiet_mesh(data_file(name));
  CaptureStdout();
  auto mg = std::make_unique<Multigrid>(coarse, nlevel);
  // The constructor sets up the levels, but their matrices are filled only here, and the solver
  // and smoother tests need them filled.
  mg->DefineOperators();
  GetCapturedStdout();
  return mg;
}

// The finest system of a multigrid, assembled on its own.
struct FinestSystem
{
  // The system is assembled independently of the multigrid, so a solution is not judged by the
  // matrices that produced it.
  explicit FinestSystem(const Mesh &mesh) : K(mesh), f(K.Nrows()), g(K.Nrows())
  {
    CaptureStdout();
    K.CalculateLaplace(f);
    mesh.SetValues(g, model_solution);
    // This has to follow the assembly, since it alters the finished matrix and right-hand side for
    // the boundary nodes.
    K.ApplyDirichletBC(g, f);
    GetCapturedStdout();
  }
  // Relative defect of u in the inverse-diagonal norm.
  double RelativeDefect(const DV &u) const
  {
    DV d(f.size()), D(f.size());
    CaptureStdout();
    K.GetDiag(D);
    GetCapturedStdout();
    K.Defect(d, f, u);
    double s = 0.0, s0 = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      s += d[i] * d[i] / D[i];
      // f is the defect of the zero vector, so the ratio is 1 for u = 0 and measures what has been
      // gained over that start. It needs a right-hand side that is not zero.
      s0 += f[i] * f[i] / D[i];
    }
    return std::sqrt(s / s0);
  }
  // K has to be declared before f and g, whose initialisers take their length from it; members are
  // initialised in order of declaration.
  FEM_Matrix K;
  DV f, g;
};

// Runs MG_Solve with a team of the given size; returns its console output.
std::string solve_with_threads(Multigrid &mg, int nthreads, int nsmooth, double eps, int ncorr)
{
  // The thread count is global to the calling test, so it is restored before returning.
  const int previous = omp_get_max_threads();
  omp_set_num_threads(nthreads);
  CaptureStdout();
  mg.MG_Solve(nsmooth, eps, ncorr);
  omp_set_num_threads(previous);
  return GetCapturedStdout();
}

// The pass count of the final "rel. error" line of MG_Solve, -1 without one.
int passes_of(const std::string &output)
{
  // The last match counts. In a line such as "rel. error: 1e-10  ( 12 iter.)" the number starts
  // four characters after the position of "  ( ". If one search fails, its npos makes the
  // following search fail as well.
  const std::size_t line = output.rfind("\nrel. error: ");
  const std::size_t open = output.find("  ( ", line);
  const std::size_t close = output.find(" iter.)\n", open);
  EXPECT_TRUE(line != std::string::npos && open != std::string::npos && close != std::string::npos)
      << output;
  // The expectation above records the failure but does not leave the function, and an assertion
  // cannot be used in a function that returns a value. The explicit return keeps substr from
  // running with invalid positions.
  if (line == std::string::npos || open == std::string::npos || close == std::string::npos)
    return -1;
  return std::stoi(output.substr(open + 4, close - open - 4));
}

// Whether text ends with tail.
bool ends_with(const std::string &text, const std::string &tail)
{
  // The length test comes first because the difference of the unsigned sizes would wrap around for
  // a text shorter than tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The nodal values at the end of the viewer's result file in dir.
DV result_values(const NoViewerDir &dir, int nnode)
{
  std::ifstream in(dir.path() / "uv.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  DV values;
  // The last nnode lines are taken as one value each, in node order; what stands before them is
  // skipped. The file must have at least nnode lines, as the start index is unsigned.
  for (std::size_t k = lines.size() - nnode; k < lines.size(); ++k)
    values.push_back(std::stod(lines[k]));
  return values;
}

} // namespace

// ---------------------------------------------------------------- construction

TEST(Multigrid, ConstructionReportsTheFathersOfEveryLevel)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  const Multigrid mg(coarse, 3);
  const std::string out = GetCapturedStdout();
  ASSERT_EQ(mg.Nlevels(), 3);
  // Each refinement halves the cells of the square, so the grids have 3 x 3, 5 x 5 and 9 x 9
  // nodes.
  EXPECT_EQ(mg.GetMesh(0).Nnodes(), 9);
  EXPECT_EQ(mg.GetMesh(1).Nnodes(), 25);
  EXPECT_EQ(mg.GetMesh(2).Nnodes(), 81);
  EXPECT_EQ(mg.GetSolution().size(), 81u);

  const std::string head = "\n........................  in Multigrid::Multigrid  ..................\n";
  const std::size_t begin = out.find(head);
  ASSERT_NE(begin, std::string::npos) << out;
  EXPECT_TRUE(ends_with(out, "\n..........................................\n")) << out;
  // Each level's pattern is reported, then the length of its fathers vector.
  const std::string check_line = "+++  Check row sum  +++\n";
  std::vector<std::string> lengths;
  for (std::size_t at = out.find(check_line, begin); at != std::string::npos;
       at = out.find(check_line, at + 1)) {
    // The length stands alone on the line directly after the check line, so it reaches from there
    // to the next newline.
    const std::size_t start = at + check_line.size();
    lengths.push_back(out.substr(start, out.find('\n', start) - start));
  }
  // A vertex has two father entries, which gives 2 * 25 = 50 and 2 * 81 = 162. The coarsest level
  // has no fathers.
  EXPECT_EQ(lengths, (std::vector<std::string>{"0", "50", "162"})) << out;
}

TEST(Multigrid, DefineOperatorReportsItsTiming)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  Multigrid mg(coarse, 2);
  GetCapturedStdout();
  // A second capture starts here, so the text examined below comes from DefineOperator alone and
  // not from the constructor.
  CaptureStdout();
  mg.DefineOperator(1);
  const std::string out = GetCapturedStdout();
  const std::size_t line = out.rfind("\nCalculateLaplace: timing in sec. : ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_TRUE(ends_with(out, "   in level 1\n")) << out;
  // 36 is the length of the searched text, its leading newline included; the time follows
  // directly.
  EXPECT_GE(std::stod(out.substr(line + 36)), 0.0);
}

// ---------------------------------------------------------------- solving

TEST(Multigrid, SolvesTheModelProblem)
{
  const auto mg = defined_multigrid("unit_square.txt", 4);
  const std::string out = solve_with_threads(*mg, 2, 2, 1e-9, 1);
  EXPECT_TRUE(ends_with(out, " iter.)\n")) << out;
  // 13 is the length of the searched text with its newline; stod stops at the blanks before the
  // bracket.
  EXPECT_LT(std::stod(out.substr(out.rfind("\nrel. error: ") + 13)), 1e-9);
  // A bounded number of V-cycles, each reducing the defect by about 0.2.
  EXPECT_LE(passes_of(out), 18);

  const Mesh &finest = mg->GetMesh(3);
  const FinestSystem system(finest);
  EXPECT_LT(system.RelativeDefect(mg->GetSolution()), 1e-9);
  for (const int k : finest.Index_DirichletNodes())
    EXPECT_NEAR(mg->GetSolution()[k], system.g[k], 1e-12) << "Dirichlet node " << k;
  // Discretisation error of the 17 x 17 grid.
  DV exact(finest.Nnodes());
  finest.SetValues(exact, model_solution);
  // The algebraic error is far smaller than this bound, so what is compared here is the discrete
  // solution with the exact one.
  expect_near(mg->GetSolution(), exact, 6e-3);
}

TEST(Multigrid, SolvesTheSystemTheJacobiSolverSolves)
{
  const auto mg = defined_multigrid("unit_square.txt", 2);
  // The multigrid tolerance is much tighter than the final comparison, so a difference there can
  // be put down to where the Jacobi solver stops.
  solve_with_threads(*mg, 1, 2, 1e-12, 1);
  // A copy is needed, since JacobiSolve on the finest level overwrites the solution.
  const DV multigrid = mg->GetSolution();
  CaptureStdout();
  mg->JacobiSolve(1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find(" Start Jacobi solver for 25 d.o.f.s\n"), std::string::npos) << out;
  expect_near(mg->GetSolution(), multigrid, 1e-6);
}

TEST(Multigrid, SameIterateForEveryTeamSize)
{
  const auto mg = defined_multigrid("small_cup.txt", 3);
  // The same object is solved again for the other team sizes, so equal pass counts also require
  // that a solve does not start from the result of the one before.
  const std::string reference_out = solve_with_threads(*mg, 1, 2, 1e-8, 1);
  const DV reference = mg->GetSolution();
  const int passes = passes_of(reference_out);
  for (const int nthreads : kTeamSizes) {
    SCOPED_TRACE(nthreads);
    const std::string out = solve_with_threads(*mg, nthreads, 2, 1e-8, 1);
    EXPECT_EQ(passes_of(out), passes);
    // Not compared bit by bit: sums formed by different teams may be added in another order and
    // round differently.
    expect_near(mg->GetSolution(), reference, 1e-13);
  }
}

TEST(Multigrid, CycleInsideATeamEqualsTheCycleOfOneThread)
{
  const auto mg = defined_multigrid("small_cup.txt", 3);
  CaptureStdout();
  mg->MG_Step(2, 2, true, 1);
  // The third argument is false here, so this cycle continues from the result of the first, which
  // started from zero. The pair covers both ways of starting.
  mg->MG_Step(2, 2, false, 1);
  GetCapturedStdout();
  const DV serial = mg->GetSolution();
  for (const int nthreads : kTeamSizes) {
    SCOPED_TRACE(nthreads);
    CaptureStdout();
    // The threads of one existing team all call MG_Step and have to share its work. The first call
    // starts from zero again, so nothing of the serial run carries over into the result.
    run_in_team(nthreads, [&] {
      mg->MG_Step(2, 2, true, 1);
      mg->MG_Step(2, 2, false, 1);
    });
    GetCapturedStdout();
    expect_near(mg->GetSolution(), serial, 1e-13);
  }
}

// ------------------------------------------------------------ cycle variants

TEST(Multigrid, OneLevelIsAPlainJacobiRun)
{
  // Nine nodes: 9 / 10 = 0 sweeps, but the zero start still makes one
  // Jacobi step, which solves for the one inner node exactly.
  const auto square = defined_multigrid("unit_square.txt", 1);
  EXPECT_EQ(square->Nlevels(), 1);
  std::string out = solve_with_threads(*square, 2, 2, 1e-6, 1);
  EXPECT_NE(out.find("\nrel. error: 0  ( 1 iter.)\n"), std::string::npos) << out;

  // With nine inner nodes every pass repeats the same two sweeps from zero,
  // which do not reach the tolerance: all passes run.
  const Mesh square_mesh = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  const RefinedMesh finer(square_mesh);
  Multigrid one_level(finer, 1);
  one_level.DefineOperators();
  GetCapturedStdout();
  out = solve_with_threads(one_level, 2, 2, 1e-6, 1);
  // 1000 is the limit on the number of passes; reaching it shows that the loop ended without
  // meeting the tolerance.
  EXPECT_EQ(passes_of(out), 1000) << out;
  const FinestSystem system(one_level.GetMesh(0));
  DV u(system.f.size()), r(system.f.size());
  CaptureStdout();
  // The reference is one such pass: 25 nodes give 25 / 10 = 2 sweeps, undamped and from zero. If
  // passes continued from each other's result, the solution would be that of 2000 sweeps instead.
  system.K.JacobiSmoother(system.f, u, r, 25 / 10, 1.0, true);
  GetCapturedStdout();
  expect_near(one_level.GetSolution(), u, 1e-15);
}

TEST(Multigrid, WithoutCoarseCorrectionOnlySmooths)
{
  const auto mg = defined_multigrid("unit_square.txt", 2);
  CaptureStdout();
  // The final 0 asks for no coarse correction, which leaves three smoothing sweeps before it and
  // three after it.
  mg->MG_Step(1, 3, true, 0);
  GetCapturedStdout();
  const FinestSystem system(mg->GetMesh(1));
  DV u(system.f.size()), r(system.f.size());
  CaptureStdout();
  // Three plus three sweeps in one call, with the damping factor 0.85 of the cycle; the run on a
  // single level above uses 1.0.
  system.K.JacobiSmoother(system.f, u, r, 6, 0.85, true);
  GetCapturedStdout();
  expect_near(mg->GetSolution(), u, 1e-15);
}

TEST(Multigrid, SecondCoarseVisitRepeatsTheFirst)
{
  const auto v_cycle = defined_multigrid("unit_square.txt", 3);
  const auto w_cycle = defined_multigrid("unit_square.txt", 3);
  CaptureStdout();
  v_cycle->MG_Step(2, 2, true, 1);
  // Only the number of coarse visits differs from the other cycle. The results have to agree, so a
  // further visit must neither add its correction on top nor change the coarse right-hand side.
  w_cycle->MG_Step(2, 2, true, 2);
  GetCapturedStdout();
  expect_near(w_cycle->GetSolution(), v_cycle->GetSolution(), 1e-14);
}

// ---------------------------------------------------------------- visual checks

TEST(Multigrid, InterpolationCheckShowsXPlusYOnTheFineMesh)
{
  const auto mg = defined_multigrid("small_cup.txt", 2);
  // Created before the check runs, since the check leaves its result file there and the test reads
  // the nodal values back from it.
  const NoViewerDir dir;
  CaptureStdout();
  EXPECT_TRUE(mg->checkInterpolation(1));
  EXPECT_EQ(GetCapturedStdout(),
            "\xC3\xAEnterpolated  \n\nCheck path to Matlab/octave on your system\n\n");
  const Mesh &fine = mg->GetMesh(1);
  DV expected(fine.Nnodes());
  fine.SetValues(expected, x_plus_y);
  // The values have passed through a text file with limited digits, so the bound is wider than for
  // results taken from memory.
  expect_near(result_values(dir, fine.Nnodes()), expected, 1e-6);
}

TEST(Multigrid, RestrictionCheckShowsTheRestrictionOnTheCoarseMesh)
{
  const auto mg = defined_multigrid("small_cup.txt", 2);
  const NoViewerDir dir;
  CaptureStdout();
  EXPECT_TRUE(mg->checkRestriction(1));
  EXPECT_EQ(GetCapturedStdout(), "restricted  \n\nCheck path to Matlab/octave on your system\n\n");
  const Mesh &coarse = mg->GetMesh(0);
  const Mesh &fine = mg->GetMesh(1);
  DV fine_values(fine.Nnodes()), expected(coarse.Nnodes());
  fine.SetValues(fine_values, x_plus_y);
  // Restriction is the transpose of interpolation: MultT takes a vector on the fine mesh and fills
  // one on the coarse mesh. The operator is rebuilt here from the fathers of the fine vertices and
  // the Dirichlet nodes of the coarse mesh.
  BisectIntDirichlet(fine.GetFathersOfVertices(), coarse.Index_DirichletNodes())
      .MultT(fine_values, expected);
  expect_near(result_values(dir, coarse.Nnodes()), expected, 1e-5);
}

// ---------------------------------------------------------------- failures

TEST(MultigridDeathTest, LevelsOutsideTheHierarchy)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  // Two levels make 0 and 1 the valid numbers, so 2 is the first one outside. No operators are
  // defined, because the range has to be checked before a level is used.
  Multigrid mg(coarse, 2);
  GetCapturedStdout();
  const std::string in_range = "0 <= l && l < Nlevels()";
  // The two visual checks transfer between level l and the one below it, so level 0 is refused as
  // well.
  const std::string upper_levels = "1 <= l && l < Nlevels()";
  struct Case
  {
    const char *name;
    std::function<void()> violate;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {"JacobiSolve", [&] { mg.JacobiSolve(2); }, in_range + " in Multigrid::JacobiSolve"},
      {"MG_Step", [&] { mg.MG_Step(2, 2, true, 1); }, in_range + " in Multigrid::MG_Step"},
      {"MG_Step below 0", [&] { mg.MG_Step(-1, 2, true, 1); }, in_range + " in Multigrid::MG_Step"},
      {"DefineOperator", [&] { mg.DefineOperator(2); },
       in_range + " in Multigrid::DefineOperator"},
      {"checkInterpolation(0)", [&] { mg.checkInterpolation(0); },
       upper_levels + " in Multigrid::checkInterpolation"},
      {"checkRestriction(Nlevels())", [&] { mg.checkRestriction(2); },
       upper_levels + " in Multigrid::checkRestriction"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each call runs and ends in a child process, so the one multigrid can be used for the whole
    // table.
    EXPECT_DEATH(c.violate(), quoted("precondition failed: " + c.diagnostic + " (jacsolve)"));
  }
  // This message comes from the mesh hierarchy and has its own form. The pattern is written as a
  // regular expression, with brackets escaped by hand, where the others go through quoted.
  EXPECT_DEATH(mg.GetMesh(2), "0 <= lev && lev < size\\(\\) in gMesh_Hierarchy::operator\\[\\]");
}

TEST(Multigrid, ZeroBoundaryFunction)
{
  EXPECT_EQ(f_zero(0.0, 0.0), 0.0);
  EXPECT_EQ(f_zero(-3.5, 1e300), 0.0);
}
