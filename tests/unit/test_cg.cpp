// Conjugate gradients against manufactured solutions and the CHOLMOD
// factorisation, from zero and from a previous field, its stop at the cap,
// on a matrix that is not positive definite, and its preconditions.
#include <fem/cg.h>

#include <fem/cholmod_solver.h>
#include "crs_builder.h"
#include "spd_systems.h"
#include "thread_cap.h"

#include <gtest/gtest.h>

using V = std::vector<double>;

class CGOnSPD : public testing::TestWithParam<SPDCase> {};

TEST_P(CGOnSPD, SolvesManufacturedSystemFromZero)
{
  const CRS_Matrix &K = GetParam().matrix();
  const V D = solver_diagonal(K);
  const V exact = manufactured_solution(K.Nrows());
  const V f = product(K, exact);
  IterationControl control;
  control.tolerance = 1e-10;
  control.max_iterations = 2000;
  V u(K.Nrows(), 1.0); // overwritten: the start is zero
  const IterationResult result = CGSolve(K, D, f, u, control);

  EXPECT_TRUE(result.converged);
  EXPECT_GT(result.iterations, 0);
  EXPECT_LE(result.relative_defect, 1e-10);
  // The defect recomputed from u, not the recursively updated one.
  EXPECT_LE(weighted_defect(K, D, f, u) / weighted_defect(K, D, f, V(K.Nrows(), 0.0)), 2e-10);
  // The defect bounds the error up to the condition number of D^-1 K, which
  // turns 1e-10 into at most about 2e-8 on these systems.
  V direct(K.Nrows());
  CholmodFactorization(K).Solve(f, direct);
  EXPECT_LE(relative_max_error(u, exact), 1e-7);
  EXPECT_LE(relative_max_error(u, direct), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Systems, CGOnSPD, testing::ValuesIn(kSPDCases), spd_case_name);

TEST(CGSolve, FromThePreviousStepReachesTheToleranceOfItsOwnStart)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const V D = solver_diagonal(K);
  const CupStep step = cup_first_step();
  IterationControl control;
  control.zero_start = false;
  control.tolerance = 1e-8;
  V u = step.previous;
  const IterationResult result = CGSolve(K, D, step.rhs, u, control);

  EXPECT_TRUE(result.converged);
  EXPECT_LE(result.relative_defect, 1e-8);
  const double start_defect = weighted_defect(K, D, step.rhs, step.previous);
  EXPECT_LE(weighted_defect(K, D, step.rhs, u) / start_defect, 2e-8);
  V direct(K.Nrows());
  CholmodFactorization(K).Solve(step.rhs, direct);
  EXPECT_LE(relative_max_error(u, direct), 1e-6);
}

TEST(CGSolve, StopsAtTheCapUnconverged)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const V f = product(K, manufactured_solution(K.Nrows()));
  IterationControl control;
  control.max_iterations = 3;
  V u(K.Nrows());
  const IterationResult result = CGSolve(K, solver_diagonal(K), f, u, control);
  EXPECT_EQ(result.iterations, 3);
  EXPECT_FALSE(result.converged);
  EXPECT_GT(result.relative_defect, control.tolerance);
  EXPECT_LT(result.relative_defect, 1.0);
}

TEST(CGSolve, StartWithoutDefectHasConverged)
{
  const HandCRS K = HandCRS::dense({{2.0, -1.0}, {-1.0, 2.0}});
  IterationControl control;
  control.zero_start = false;
  V u{1.0, 1.0};
  const IterationResult result = CGSolve(K, {2.0, 2.0}, {1.0, 1.0}, u, control);
  EXPECT_EQ(result.iterations, 0);
  EXPECT_TRUE(result.converged);
  EXPECT_EQ(result.relative_defect, 0.0);
  EXPECT_EQ(u, (V{1.0, 1.0}));
}

TEST(CGSolve, StopsOnADirectionWithoutPositiveCurvature)
{
  // p = z = (1, 2) on the first step: p.K p = 1 - 4 < 0.
  const HandCRS K = HandCRS::dense({{1.0, 0.0}, {0.0, -1.0}});
  V u(2, 5.0);
  const IterationResult result = CGSolve(K, {1.0, 1.0}, {1.0, 2.0}, u, IterationControl{});
  EXPECT_EQ(result.iterations, 0);
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.relative_defect, 1.0);
  EXPECT_EQ(u, (V{0.0, 0.0}));
}

TEST(CGDeathTest, Preconditions)
{
  const HandCRS K = HandCRS::dense({{2.0, -1.0}, {-1.0, 2.0}});
  const HandCRS rectangular(2, 3, {{{0, 1.0}}, {{1, 1.0}}});
  V two(2, 1.0), three(3, 1.0), u(2);
  IterationControl negative_cap;
  negative_cap.max_iterations = -1;
  const std::string where = " in CGSolve \\(cg\\)";
  EXPECT_DEATH(CGSolve(rectangular, two, two, u, {}), "K.Ncols\\(\\) == n" + where);
  EXPECT_DEATH(CGSolve(K, three, two, u, {}), "static_cast<int>\\(D.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(CGSolve(K, two, three, u, {}), "static_cast<int>\\(f.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(CGSolve(K, two, two, three, {}), "static_cast<int>\\(u.size\\(\\)\\) == n" + where);
  EXPECT_DEATH(CGSolve(K, two, two, u, negative_cap),
               "control.tolerance >= 0.0 && control.max_iterations >= 0" + where);
}
