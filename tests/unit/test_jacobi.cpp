/*
 * Checks the Jacobi method at several depths: the smoother and the diagonal scaling, the printing
 * JacobiSolve, and the silent JacobiIterate. Small matrices written out by hand have results that
 * can be worked out on paper; the cup and team-size systems come from shared helpers.
 * JacobiSolve's iteration count and final error are read from its captured text and set against
 * the IterationResult of JacobiIterate, which is in turn compared bit for bit with the same method
 * written as separate kernel calls. Output capture is global to the process and cannot be nested,
 * so solve() must not be called while a capture is open.
 */
#include <fem/jacsolve.h>

#include <fem/cholmod_solver.h>
#include "crs_builder.h"
#include "spd_systems.h"
#include "team.h"
#include "thread_cap.h"
#include <fem/vdop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include <unistd.h>

using V = std::vector<double>;

namespace {

// Runs the solver and returns what it printed.
std::string solve(const CRS_Matrix &K, const V &f, V &u)
{
  testing::internal::CaptureStdout();
  JacobiSolve(K, f, u);
  return testing::internal::GetCapturedStdout();
}

// 1-D Laplacian with Dirichlet ends: Jacobi converges, but slowly.
HandCRS dirichlet_laplacian(int n)
{
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  // For n = 3 the rows are (2, -1, 0), (-1, 2, -1) and (0, -1, 2). A Jacobi step shrinks the
  // slowest error part by cos(pi / (n + 1)), which approaches 1 as n grows; that makes n the knob
  // for how slowly the method converges.
  for (int i = 0; i < n; ++i) {
    a[i][i] = 2.0;
    if (i > 0) a[i][i - 1] = -1.0;
    if (i + 1 < n) a[i][i + 1] = -1.0;
  }
  return HandCRS::dense(a);
}

} // namespace

TEST(JacobiSolve, IdentityNeedsOneIteration)
{
  // With D = 1 the first update from zero gives u = f exactly and leaves no defect, so one
  // iteration suffices and rate and errors print as 0. The 7s in u must have no influence.
  const HandCRS identity = HandCRS::dense({{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
  const V f{1.0, -2.0, 0.5};
  V u{7.0, 7.0, 7.0};
  EXPECT_EQ(solve(identity, f, u),
            "\n Start Jacobi solver for 3 d.o.f.s\n"
            ">>>>> CRS_Matrix::GetDiag  <<<<<\n"
            "aver. Jacobi rate :  0  (1 iter)\n"
            "final error: 0 (rel)   0 (abs)\n");
  EXPECT_EQ(u, f);
}

TEST(JacobiSolve, ZeroRightHandSideMakesNoIteration)
{
  // The start defect is 0, so the relative error is 0 / 0. The sign with which a nan is printed
  // varies, hence the optional minus in the pattern.
  const HandCRS K = dirichlet_laplacian(4);
  V u{1.0, 2.0, 3.0, 4.0};
  const std::string out = solve(K, V(4, 0.0), u);
  EXPECT_EQ(u, V(4, 0.0)); // the start is always zero
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      out, "aver. Jacobi rate :  -?nan  \\(0 iter\\)\nfinal error: -?nan \\(rel\\)   0 \\(abs\\)\n$"))
      << out;
}

TEST(JacobiSolve, SolvesDiagonallyDominantSystem)
{
  // The off-diagonal entries of a row add up to 2 in size against 4 on the diagonal, so each step
  // at least halves the largest error. The right-hand side is made from a known solution.
  const HandCRS K = HandCRS::dense(
      {{4.0, -1.0, 0.0, -1.0}, {-1.0, 4.0, -1.0, 0.0}, {0.0, -1.0, 4.0, -1.0}, {-1.0, 0.0, -1.0, 4.0}});
  const V exact{1.0, 2.0, -1.0, 0.5};
  V f(4);
  K.Mult(f, exact);
  V u(4);
  const std::string out = solve(K, f, u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(u[i], exact[i], 1e-5) << out;
  EXPECT_EQ(out.find("Divergent"), std::string::npos) << out;
}

TEST(JacobiSolve, StopsAfter240Iterations)
{
  // For n = 60 the slowest part shrinks by cos(pi / 61), about 0.9987, per step. After 240 steps
  // some 73 % of it is left, far from any useful tolerance, so the cap ends the run.
  const HandCRS K = dirichlet_laplacian(60);
  V u(60);
  const std::string out = solve(K, V(60, 1.0), u);
  EXPECT_NE(out.find("  (240 iter)\n"), std::string::npos) << out;
}

TEST(JacobiSolve, ReportsDivergenceAndCarriesOn)
{
  // With the plain diagonal D = (1, 1) the defect along (1, -1) doubles per step.
  const HandCRS K = HandCRS::dense({{1.0, 2.0}, {2.0, 1.0}});
  V u(2);
  const std::string out = solve(K, V{1.0, -1.0}, u);
  // From zero the defect is (1, -1); the step to u = (1, -1) gives K u = (-1, 1) and the defect
  // (2, -2). The 240 doublings stay within the range of a double, so the mean rate prints as
  // exactly 2.
  EXPECT_NE(out.find("Divergent at iter 1\n"), std::string::npos);
  EXPECT_NE(out.find("Divergent at iter 240\n"), std::string::npos);
  EXPECT_NE(out.find("aver. Jacobi rate :  2  (240 iter)\n"), std::string::npos) << out;
}

TEST(JacobiSolve, DiagonalIsTakenAfreshOnEveryCall)
{
  HandCRS K = HandCRS::dense({{1.0, 0.0}, {0.0, 1.0}});
  V u(2);
  solve(K, V{2.0, 4.0}, u);
  EXPECT_EQ(u, (V{2.0, 4.0}));
  // The matrix object stays the same and its values change. With the old diagonal of 1 kept, the
  // iterates would jump between (2, 4) and (0, 0) and miss the solution (1, 2).
  K.val() = {2.0, 2.0};
  solve(K, V{2.0, 4.0}, u);
  EXPECT_EQ(u, (V{1.0, 2.0}));
}

class JacobiBlocks : public testing::TestWithParam<int> {};

TEST_P(JacobiBlocks, FreeSmootherIsTheMatrixSmoother)
{
  const HandCRS K = dirichlet_laplacian(9);
  const V f{1.0, 0.0, 2.0, -1.0, 0.5, 0.0, 3.0, 1.0, -2.0};
  V expected(9, 0.0), r_expected(9);
  testing::internal::CaptureStdout();
  // The member function, called once outside any team, sets the values to match. Both calls must
  // get the same sweep arguments 4, 0.8 and true, as the results are compared without a tolerance.
  K.JacobiSmoother(f, expected, r_expected, 4, 0.8, true);
  V u(9, 0.0), r(9);
  call_collective(GetParam(), [&] { JacobiSmoother(K, f, u, r, 4, 0.8, true); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(u, expected);
  EXPECT_EQ(r, r_expected);
}

TEST_P(JacobiBlocks, DiagPrecondSolvesDiagonalSystem)
{
  const HandCRS K = HandCRS::dense({{2.0, 0.0, 0.0}, {0.0, 0.5, 0.0}, {0.0, 0.0, -4.0}});
  const V r{1.0, 1.0, 2.0};
  V w(3, 0.0), half(3, 0.0);
  testing::internal::CaptureStdout();
  // Both calls sit in one collective body, so each thread makes them in the same order. The result
  // is the factor times r over the diagonal: 1 / 2, 1 / 0.5 and 2 / -4, then half of each. A
  // negative diagonal entry keeps its sign.
  call_collective(GetParam(), [&] {
    DiagPrecond(K, r, w, 1.0);
    DiagPrecond(K, r, half, 0.5);
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w, (V{0.5, 2.0, -0.5}));
  EXPECT_EQ(half, (V{0.25, 1.0, -0.25}));
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInTeams, JacobiBlocks, testing::Values(0, 1, 2, 4), team_name);

TEST(JacobiDeathTest, Preconditions)
{
  const HandCRS K = dirichlet_laplacian(3);
  // f2 and u2 agree with each other, so the first call can fail only against the matrix; f3 fits
  // the matrix, so the second fails on u.
  V f3(3), u2(2), f2(2), w3(3);
  EXPECT_DEATH(JacobiSolve(K, f2, u2),
               "precondition failed: K.Nrows\\(\\) == static_cast<int>\\(f.size\\(\\)\\) in JacobiSolve \\(jacsolve\\)");
  EXPECT_DEATH(JacobiSolve(K, f3, u2), "f.size\\(\\) == u.size\\(\\) in JacobiSolve \\(jacsolve\\)");
  EXPECT_DEATH(DiagPrecond(K, f2, w3, 1.0), "in DiagPrecond \\(jacsolve\\)");
}

// ---------------------------------------------------------------- JacobiIterate

namespace {

// The count in JacobiSolve's report "  (<k> iter)", -1 when there is none.
int reported_iterations(const std::string &out)
{
  // The closing parenthesis right after "iter" keeps lines such as "Divergent at iter 1" from
  // matching. From "(240 iter)" the group yields 240. The expression is static so that it is
  // compiled once.
  static const std::regex count(R"(\((\d+) iter\))");
  std::smatch m;
  return std::regex_search(out, m, count) ? std::stoi(m[1]) : -1;
}

// A system JacobiSolve is run on, with the way it ends.
struct JacobiCase {
  const char *name;
  // A function and not a matrix, so that the system is built when a test asks for it and not while
  // the table is initialised. It returns a reference, so the matrix must outlive the call; the
  // cases below built here hold theirs in static locals.
  const CRS_Matrix &(*matrix)();
  V (*rhs)(const CRS_Matrix &K);
  // False covers both a run that is merely too slow and one that grows; either way the iteration
  // cap ends it.
  bool converges;
};

const JacobiCase kJacobiCases[] = {
    {"CupStep", [] () -> const CRS_Matrix & { return cup_heat_matrix(); },
     [](const CRS_Matrix &) { return cup_first_step().rhs; }, true},
    {"LaplacianAtTheCap",
     [] () -> const CRS_Matrix & {
       static const HandCRS K = dirichlet_laplacian(60);
       return K;
     },
     [](const CRS_Matrix &K) { return V(K.Nrows(), 1.0); }, false},
    {"Divergent",
     [] () -> const CRS_Matrix & {
       static const HandCRS K = HandCRS::dense({{1.0, 2.0}, {2.0, 1.0}});
       return K;
     },
     [](const CRS_Matrix &) { return V{1.0, -1.0}; }, false},
    {"TeamSize", [] () -> const CRS_Matrix & { return team_size_matrix(); },
     [](const CRS_Matrix &K) { return product(K, manufactured_solution(K.Nrows())); }, true},
};

std::string jacobi_case_name(const testing::TestParamInfo<JacobiCase> &info)
{
  // The name becomes part of the test's name, where GoogleTest accepts letters, digits and
  // underscores and requires each to be unique.
  return info.param.name;
}

} // namespace

class JacobiIterateAsSolve : public testing::TestWithParam<JacobiCase> {};

TEST_P(JacobiIterateAsSolve, GivesJacobiSolvesIteratesToTheBitAndPrintsNothing)
{
  const CRS_Matrix &K = GetParam().matrix();
  const V f = GetParam().rhs(K);
  // The two fields start from different values, 3 here and 7 below, so equal results also show
  // that neither start leaks into the iteration.
  V solved(K.Nrows(), 3.0);
  const std::string report = solve(K, f, solved);

  const V D = solver_diagonal(K);
  V iterated(K.Nrows(), 7.0); // the zero start overwrites it
  testing::internal::CaptureStdout();
  // A default control has to mean the same start, tolerance and cap as JacobiSolve uses, or the
  // iterates and counts below would part.
  const IterationResult result = JacobiIterate(K, D, f, iterated, IterationControl{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(iterated, solved);
  EXPECT_EQ(result.iterations, reported_iterations(report)) << report;
  EXPECT_EQ(result.converged, GetParam().converges);
  // The report holds the error as printed digits, so the number is formatted by a stream in the
  // same way and searched for as text.
  std::ostringstream defect;
  defect << "final error: " << result.relative_defect << " (rel)";
  EXPECT_NE(report.find(defect.str()), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Systems, JacobiIterateAsSolve, testing::ValuesIn(kJacobiCases),
                         jacobi_case_name);

namespace {

// The iteration as four passes of the named kernels, each iteration: the
// update, the defect, the division and the weighted scalar product.
IterationResult four_pass_jacobi(const CRS_Matrix &K, const V &D, const V &f, V &u, int cap)
{
  const int n = K.Nrows();
  V r(n), w(n);
  // The first defect is formed before the loop, so that on each entry w and r belong to the
  // current u, and a cap of 0 still has a defect to report.
  K.Defect(r, f, u);
  vddiv(w, r, D);
  // sigma is the sum of r_i * r_i / D_i, a squared norm. The bound 1e-12 on it is therefore 1e-6
  // on the defect, and the square root below turns the ratio back.
  const double sigma0 = dscapr(w, r);
  double sigma = sigma0;
  int k = 0;
  // The strict comparison ends the loop at once when sigma0 is 0. The quotient after the loop
  // would then be 0 / 0, so callers need a start with a defect.
  while (sigma > 1e-12 * sigma0 && k < cap) {
    ++k;
    vdaxpy(u, u, 1.0, w);
    K.Defect(r, f, u);
    vddiv(w, r, D);
    sigma = dscapr(w, r);
  }
  IterationResult result;
  result.iterations = k;
  result.relative_defect = std::sqrt(sigma / sigma0);
  return result;
}

} // namespace

TEST(JacobiIterate, OnePassPerIterationIsTheFourPassesToTheBit)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const V D = solver_diagonal(K);
  const CupStep step = cup_first_step();
  // A cap of 0 tests the start defect alone, 1 and 2 the first steps, and 240 a long run. The two
  // fields are separate copies of the previous step, as each call overwrites its own.
  for (const int cap : {0, 1, 2, 240}) {
    V reference = step.previous, fused = step.previous;
    const IterationResult expected = four_pass_jacobi(K, D, step.rhs, reference, cap);
    IterationControl control;
    control.zero_start = false;
    control.max_iterations = cap;
    const IterationResult result = JacobiIterate(K, D, step.rhs, fused, control);
    EXPECT_EQ(fused, reference) << cap << " iterations at most";
    EXPECT_EQ(result.iterations, expected.iterations);
    EXPECT_EQ(result.relative_defect, expected.relative_defect);
  }
}

TEST(JacobiIterate, FromThePreviousStepReachesTheTolerance)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const V D = solver_diagonal(K);
  const CupStep step = cup_first_step();
  IterationControl control;
  control.zero_start = false;
  V u = step.previous;
  const IterationResult result = JacobiIterate(K, D, step.rhs, u, control);

  EXPECT_TRUE(result.converged);
  EXPECT_GT(result.iterations, 0);
  EXPECT_LE(result.relative_defect, control.tolerance);
  // The defect is computed anew from the returned field, independently of the value the iteration
  // reports. The factor 1.001 leaves room for rounding between the two.
  const double start_defect = weighted_defect(K, D, step.rhs, step.previous);
  EXPECT_LE(weighted_defect(K, D, step.rhs, u) / start_defect, 1.001 * control.tolerance);
  // Jacobi contracts slowly on this system, so the error is some hundred times the defect.
  V direct(K.Nrows());
  CholmodFactorization(K).Solve(step.rhs, direct);
  EXPECT_LE(relative_max_error(u, direct), 1e-4);
}

TEST(JacobiIterate, StartDefectIsThatOfTheFieldPassedIn)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const CupStep step = cup_first_step();
  IterationControl control;
  control.zero_start = false;
  // With no iteration allowed, the start defect is divided by itself, which gives exactly 1, and u
  // must come back untouched.
  control.max_iterations = 0;
  V u = step.previous;
  const IterationResult result = JacobiIterate(K, solver_diagonal(K), step.rhs, u, control);
  EXPECT_EQ(result.iterations, 0);
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.relative_defect, 1.0);
  EXPECT_EQ(u, step.previous);
}

TEST(JacobiIterate, StartWithoutDefectHasConverged)
{
  // K times (1, 1) is (2 - 1, -1 + 2) = (1, 1), the right-hand side itself. The relative defect
  // must then be reported as 0, and not as the nan that 0 / 0 would give.
  const HandCRS K = HandCRS::dense({{2.0, -1.0}, {-1.0, 2.0}});
  IterationControl control;
  control.zero_start = false;
  V u{1.0, 1.0};
  const IterationResult result = JacobiIterate(K, {2.0, 2.0}, {1.0, 1.0}, u, control);
  EXPECT_EQ(result.iterations, 0);
  EXPECT_TRUE(result.converged);
  EXPECT_EQ(result.relative_defect, 0.0);
  EXPECT_EQ(u, (V{1.0, 1.0}));
}

TEST(JacobiIterateDeathTest, Preconditions)
{
  const HandCRS K = dirichlet_laplacian(2);
  // Two rows and three columns: the vectors of length 2 fit the rows, so the column check is what
  // fails.
  const HandCRS rectangular(2, 3, {{{0, 1.0}}, {{1, 1.0}}});
  V two(2, 1.0), three(3, 1.0), u(2);
  IterationControl negative_tolerance;
  negative_tolerance.tolerance = -1e-6;
  // The common tail of the patterns. Parentheses are escaped because EXPECT_DEATH reads a regular
  // expression.
  const std::string where = " in JacobiIterate \\(jacsolve\\)";
  EXPECT_DEATH(JacobiIterate(rectangular, two, two, u, {}), "K.Ncols\\(\\) == n" + where);
  EXPECT_DEATH(JacobiIterate(K, three, two, u, {}),
               "static_cast<int>\\(D.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(JacobiIterate(K, two, three, u, {}),
               "static_cast<int>\\(f.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(JacobiIterate(K, two, two, three, {}),
               "static_cast<int>\\(u.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(JacobiIterate(K, two, two, u, negative_tolerance),
               "control.tolerance >= 0.0 && control.max_iterations >= 0" + where);
}
