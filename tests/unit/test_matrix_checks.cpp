/*
 * Drives the consistency checks and the diagonal helper of the CRS matrices with small hand-built
 * matrices and compares both the returned bool and the console text. A test usually builds a
 * matrix, spoils single values through `val()` and `fetch()`, and passes a lambda to `run_check`,
 * which returns the result paired with the captured stdout. The checks that open their own
 * parallel region are repeated for several thread counts, while `GetDiag_M` is called through
 * `call_collective`. Expected values are mostly exactly representable, so they are compared with
 * `==`; the tolerance bounds have a test of their own.
 */
#include <fem/getmatrix.h>

#include "crs_builder.h"
#include "team.h"

#include <gtest/gtest.h>

using V = std::vector<double>;

namespace {

// Output and result of one check.
template <class F> std::pair<bool, std::string> run_check(F &&check)
{
  // Capturing must start before the check prints. GoogleTest allows one stdout capture at a time,
  // so `check` must not start another; the capture ends in the return statement, after the result
  // is known.
  testing::internal::CaptureStdout();
  const bool result = check();
  return {result, testing::internal::GetCapturedStdout()};
}

// Tridiagonal 1-D Laplacian with Neumann ends: symmetric, zero row sums, M-matrix.
HandCRS neumann_laplacian(int n)
{
  // Needs n >= 2: a single row would get diagonal 1.0 and no neighbour, so its sum would be 1 and
  // not 0. For n = 3 the rows are (1, -1), (-1, 2, -1) and (-1, 1).
  std::vector<std::vector<HandCRS::Entry>> rows(n);
  for (int i = 0; i < n; ++i) {
    const double diag = (i == 0 || i == n - 1) ? 1.0 : 2.0;
    if (i > 0) rows[i].push_back({i - 1, -1.0});
    rows[i].push_back({i, diag});
    if (i < n - 1) rows[i].push_back({i + 1, -1.0});
  }
  return HandCRS(n, n, rows);
}

// Self-parallel checks must find a fault in any thread's block.
class SelfParallelChecks : public testing::TestWithParam<int> {
protected:
  void SetUp() override
  {
    // Read before the setting is overwritten. `TearDown` puts it back, so that later tests in the
    // same process don't inherit this parameter's thread count.
    saved_ = omp_get_max_threads();
    omp_set_num_threads(GetParam());
  }
  void TearDown() override { omp_set_num_threads(saved_); }

private:
  int saved_ = 1;
};

} // namespace

TEST_P(SelfParallelChecks, SymmetryFindsEveryAsymmetricPairTwice)
{
  HandCRS m = neumann_laplacian(50);
  EXPECT_EQ(run_check([&] { return m.CheckSymmetry(); }),
            (std::pair<bool, std::string>{true, "+++  Check matrix symmetry  +++\n"}));

  // Only one of the two mirrored values changes: (48,49) is now -1.5 while (49,48) stays -1.0. The
  // pair is met once from each row, hence two messages.
  m.val()[m.fetch(48, 49)] = -1.5;
  const auto [symmetric, out] = run_check([&] { return m.CheckSymmetry(); });
  EXPECT_FALSE(symmetric);
  EXPECT_NE(out.find("Matrix has non-symmetric entries at (48,49)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Matrix has non-symmetric entries at (49,48)\n"), std::string::npos) << out;
  // Both messages have the same length, so the total size rules out further lines without fixing
  // the order in which threads print the two.
  EXPECT_EQ(out.size(), std::string("+++  Check matrix symmetry  +++\n").size() +
                            2 * std::string("Matrix has non-symmetric entries at (48,49)\n").size());
}

TEST_P(SelfParallelChecks, RowSumFindsEveryNonzeroRow)
{
  HandCRS m = neumann_laplacian(40);
  EXPECT_EQ(run_check([&] { return m.CheckRowSum(); }),
            (std::pair<bool, std::string>{true, "+++  Check row sum  +++\n"}));
  // The faults sit in the last and the first row. Row 39 becomes -1 + 3 = 2 and row 0 becomes 0.5
  // - 1 = -0.5.
  m.val()[m.fetch(39, 39)] = 3.0;
  m.val()[m.fetch(0, 0)] = 0.5;
  const auto [zero, out] = run_check([&] { return m.CheckRowSum(); });
  EXPECT_FALSE(zero);
  EXPECT_NE(out.find("!! Nonzero row 39 : sum = 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("!! Nonzero row 0 : sum = -0.5\n"), std::string::npos) << out;
}

TEST_P(SelfParallelChecks, ForceMpropertyKeepsRowSums)
{
  HandCRS m = neumann_laplacian(30);
  const V before = m.val();
  // The return value tells whether something was changed, so a matrix that already has the
  // property gives false and keeps its values bit for bit.
  EXPECT_EQ(run_check([&] { return m.ForceMproperty(); }),
            (std::pair<bool, std::string>{false, "+++  Force M property  +++\n"}));
  EXPECT_EQ(m.val(), before);

  m.val()[m.fetch(29, 28)] = 0.25; // row 29 sums to 1.25 now
  m.val()[m.fetch(3, 4)] = 2.0;
  EXPECT_TRUE(run_check([&] { return m.ForceMproperty(); }).first);
  // A positive off-diagonal value is added to the diagonal of its row and then set to zero, which
  // leaves the row sum alone: 1.0 + 0.25 = 1.25 in row 29 and 2.0 + 2.0 = 4.0 in row 3.
  EXPECT_EQ(m.val()[m.fetch(29, 28)], 0.0);
  EXPECT_EQ(m.val()[m.fetch(29, 29)], 1.25);
  EXPECT_EQ(m.val()[m.fetch(3, 4)], 0.0);
  EXPECT_EQ(m.val()[m.fetch(3, 3)], 4.0);
  EXPECT_TRUE(run_check([&] { return m.CheckMproperty(); }).first);
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, SelfParallelChecks, testing::ValuesIn(kTeamSizes));

TEST(MatrixChecks, ToleranceBoundsCountAsPassing)
{
  // |0 - 1e-13| is not above 1e-13; a row sum of 1e-14 is not above 1e-14.
  HandCRS m(2, 2, {{{0, 1e-14}, {1, 0.0}}, {{0, 1e-13}, {1, -1e-13}}});
  EXPECT_TRUE(run_check([&] { return m.CheckSymmetry(); }).first);
  EXPECT_TRUE(run_check([&] { return m.CheckRowSum(); }).first);
  // Values are stored row by row, so index 2 is entry (1,0), the first after the two of row 0. It
  // now differs from (0,1) = 0 by more than the bound.
  m.val()[2] = 1.1e-13;
  EXPECT_FALSE(run_check([&] { return m.CheckSymmetry(); }).first);
  // Index 0 is entry (0,0), so row 0 now sums to 2e-14, twice the bound.
  m.val()[0] = 2e-14;
  EXPECT_FALSE(run_check([&] { return m.CheckRowSum(); }).first);
}

TEST(MatrixChecks, MpropertyReportsOnlyDiagonalEntries)
{
  // Freshly derived patterns hold zeros: every row reports its diagonal.
  const HandCRS zeros = HandCRS::dense({{0.0, 0.0}, {0.0, 0.0}});
  // A diagonal of exactly zero fails as well; the diagonal has to be strictly positive.
  EXPECT_EQ(run_check([&] { return zeros.CheckMproperty(); }),
            (std::pair<bool, std::string>{false, "+++  Check M property  +++\n"
                                                 "## negative diag in row 0 : 0\n"
                                                 "## negative diag in row 1 : 0\n"}));
  const HandCRS positive_off = HandCRS::dense({{2.0, 0.5}, {-1.0, 2.0}});
  // The positive entry 0.5 makes the result false without a line of its own, so a caller can't
  // rely on the output alone to learn of a failure.
  EXPECT_EQ(run_check([&] { return positive_off.CheckMproperty(); }),
            (std::pair<bool, std::string>{false, "+++  Check M property  +++\n"}));
  const HandCRS negative_diag = HandCRS::dense({{2.0, -1.0}, {-1.0, -3.0}});
  EXPECT_EQ(run_check([&] { return negative_diag.CheckMproperty(); }).second,
            "+++  Check M property  +++\n## negative diag in row 1 : -3\n");
}

TEST(MatrixChecks, CheckMatrixIgnoresSymmetryInItsResult)
{
  // Entries (0,1) = -2 and (1,0) = -1 differ, yet every row sums to zero and the signs fit an
  // M-matrix. Symmetry is thus the only property violated.
  const HandCRS asymmetric = HandCRS::dense({{2.0, -2.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 1.0}});
  const auto [ok, out] = run_check([&] { return asymmetric.CheckMatrix(); });
  EXPECT_TRUE(ok);
  // The searched text spans two steps, which also fixes their order: the symmetry notice comes
  // directly before the row sum check starts.
  EXPECT_NE(out.find(" !!!!  N O   S Y M M E T R Y\n+++  Check row sum  +++\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("R O W"), std::string::npos) << out;

  // The opposite case: symmetric, but both rows sum to 2 and the off-diagonal entries are
  // positive, so two errors appear and no symmetry notice.
  const HandCRS bad = HandCRS::dense({{1.0, 1.0}, {1.0, 1.0}});
  const auto [bad_ok, bad_out] = run_check([&] { return bad.CheckMatrix(); });
  EXPECT_FALSE(bad_ok);
  EXPECT_NE(bad_out.find(" !!!!  R O W   S U M   E R R O R\n"), std::string::npos) << bad_out;
  EXPECT_NE(bad_out.find(" !!!!  N O   M - M A T R I X\n"), std::string::npos) << bad_out;
  EXPECT_EQ(bad_out.find("S Y M M E T R Y"), std::string::npos) << bad_out;
}

class GetDiagM : public testing::TestWithParam<int> {};

TEST_P(GetDiagM, LargerOfDiagonalAndOffDiagonalSum)
{
  // Rows: diagonal only; -1, -2 around 2; empty; no diagonal; diagonal dominant.
  const HandCRS m(5, 5,
                  {{{0, 5.0}},
                   {{0, -1.0}, {1, 2.0}, {2, -2.0}},
                   {},
                   {{1, 1.5}, {4, -0.5}},
                   {{4, 10.0}, {3, -4.0}, {0, 4.0}}});
  // The start value -9 can't be a result, so a row that is skipped would show up. The empty row
  // must be overwritten with 0.
  V d(5, -9.0);
  testing::internal::CaptureStdout();
  call_collective(GetParam(), [&] { m.GetDiag_M(d); });
  const std::string out = testing::internal::GetCapturedStdout();
  // Each entry is the larger of the diagonal and the sum of absolute off-diagonal values. Row 1
  // gives max(2, 1 + 2) = 3, row 3 has no diagonal and gives 1.5 + 0.5 = 2, and row 4 gives
  // max(10, 4 + 4) = 10. Without absolute values the -4 and 4 of row 4 would cancel.
  EXPECT_EQ(d, (V{5.0, 3.0, 0.0, 2.0, 10.0}));
  EXPECT_EQ(out, "<<<<<<<  GetDiag_M (finished)   >>>>>>>>>\n"); // master only
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInTeams, GetDiagM, testing::Values(0, 1, 2, 4), team_name);

TEST(MatrixChecksDeathTest, Preconditions)
{
  // Entry (0,1) is stored but its mirror (1,0) is not, so the lookup of the mirrored entry aborts
  // instead of reporting an asymmetry.
  const HandCRS missing_transpose(2, 2, {{{0, 1.0}, {1, -1.0}}, {{1, 1.0}}});
  EXPECT_DEATH(missing_transpose.CheckSymmetry(), "entry_in_pattern in CRS_Matrix::fetch \\(getmatrix\\)");
  // Row 1 holds only column 0 and has no diagonal entry that could take up a positive value.
  HandCRS no_diagonal(2, 2, {{{0, 1.0}}, {{0, 1.0}}});
  EXPECT_DEATH(no_diagonal.ForceMproperty(),
               "precondition failed: diagonal >= 0 in CRS_Matrix::ForceMproperty \\(getmatrix\\)");
  const HandCRS m = neumann_laplacian(3);
  // Two entries for three rows. The expected texts are regular expressions, hence the escaped
  // parentheses.
  V d(2);
  EXPECT_DEATH(m.GetDiag_M(d), "d.size\\(\\)\\) == n in CRS_Matrix::GetDiag_M \\(getmatrix\\)");
}
