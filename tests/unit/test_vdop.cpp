#include <fem/vdop.h>

#include <fem/omp_policy.h>
#include "team.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using V = std::vector<double>;

namespace {

// A vector whose entries differ in magnitude, so that a lost or doubled block
// of a thread shows in the result.
V ramp(int n, double scale)
{
  V v(n);
  for (int i = 0; i < n; ++i) v[i] = scale * (1.0 + i) / (1.0 + (i % 7));
  return v;
}

double serial_dot(const V &x, const V &y)
{
  return std::inner_product(x.begin(), x.end(), y.begin(), 0.0);
}

} // namespace

TEST(Vddiv, DividesEntryByEntryWithIeeeResults)
{
  V x(4, -1.0);
  vddiv(x, V{6.0, 1.0, -1.0, 0.0}, V{3.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(x[0], 2.0);
  EXPECT_EQ(x[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(x[2], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(x[3]));

  V empty;
  vddiv(empty, V{}, V{});
  EXPECT_TRUE(empty.empty());

  // Long enough for the kernel to open its parallel region.
  const int n = static_cast<int>(2 * fem::min_vector_entries_per_thread) + 9;
  const V y = ramp(n, 3.0), z = ramp(n, 0.5);
  V big(n);
  vddiv(big, y, z);
  for (int i = 0; i < n; ++i) ASSERT_EQ(big[i], y[i] / z[i]) << i;
}

TEST(Dscapr, ReturningFormMatchesSerialSum)
{
  EXPECT_EQ(dscapr(V{}, V{}), 0.0);
  EXPECT_EQ(dscapr(V{1.0, 2.0, 3.0}, V{4.0, -5.0, 6.0}), 12.0);
  const V x = ramp(10007, 1.0), y = ramp(10007, -2.0);
  const double expected = serial_dot(x, y);
  EXPECT_NEAR(dscapr(x, y), expected, 1e-12 * std::abs(expected));
}

// The collective kernels must give the serial result when one thread calls
// them outside a region and when a whole team calls them inside one.
class CollectiveVdop : public testing::TestWithParam<int> {};

TEST_P(CollectiveVdop, VdaxpyAgreesWithSerialLoop)
{
  const int n = 1003;
  const V y = ramp(n, 1.0), z = ramp(n, -0.25);
  V expected(n);
  for (int i = 0; i < n; ++i) expected[i] = y[i] + 1.5 * z[i];

  V x(n, 0.0);
  call_collective(GetParam(), [&] { vdaxpy(x, y, 1.5, z); });
  EXPECT_EQ(x, expected);
}

TEST_P(CollectiveVdop, VdaxpyInPlaceUpdate)
{
  const int n = 517;
  V u = ramp(n, 2.0);
  const V w = ramp(n, 1.0);
  V expected(n);
  for (int i = 0; i < n; ++i) expected[i] = u[i] + 1.0 * w[i];

  call_collective(GetParam(), [&] { vdaxpy(u, u, 1.0, w); });
  EXPECT_EQ(u, expected);
}

TEST_P(CollectiveVdop, SharedDscaprVisibleToEveryThread)
{
  const V x = ramp(4099, 1.0), y = ramp(4099, 3.0);
  const double expected = serial_dot(x, y);
  const int threads = GetParam();
  if (threads == 0) {
    double s = -7.0;
    dscapr(x, y, s);
    EXPECT_NEAR(s, expected, 1e-12 * expected);
    return;
  }
  // Two products in a row on the same shared s: every thread must see each
  // complete sum, also when the second call clears s for its own sum.
  double s = -7.0;
  std::vector<double> first(threads), second(threads);
  run_in_team(threads, [&] {
    dscapr(x, y, s);
    first[omp_get_thread_num()] = s;
    dscapr(y, y, s);
    second[omp_get_thread_num()] = s;
  });
  const double expected_yy = serial_dot(y, y);
  for (int t = 0; t < threads; ++t) {
    EXPECT_NEAR(first[t], expected, 1e-12 * expected) << "thread " << t;
    EXPECT_NEAR(second[t], expected_yy, 1e-12 * expected_yy) << "thread " << t;
  }
}

TEST_P(CollectiveVdop, EmptyVectors)
{
  V x, y;
  double s = 5.0;
  call_collective(GetParam(), [&] {
    vdaxpy(x, y, 2.0, y);
    dscapr(x, y, s);
  });
  EXPECT_TRUE(x.empty());
  EXPECT_EQ(s, 0.0);
}

// 0 stands for "one thread, outside any parallel region".
INSTANTIATE_TEST_SUITE_P(OutsideAndInTeams, CollectiveVdop, testing::Values(0, 1, 2, 4), team_name);

TEST(AtomicAdd, NoUpdateOfATeamIsLost)
{
  // Each thread adds 1 many times into one shared double; the sum is exact in
  // double and counts every update, where a plain += would lose some of them.
  const int adds_per_thread = 200000;
  for (const int nthreads : kTeamSizes) {
    double total = 0.5;
    const int reached = run_in_team(nthreads, [&] {
      for (int k = 0; k < adds_per_thread; ++k) atomic_add(total, 1.0);
    });
    EXPECT_EQ(total, 0.5 + static_cast<double>(reached) * adds_per_thread) << nthreads << " threads";
  }
}

TEST(VdopDeathTest, LengthMismatchNamesConditionAndFunction)
{
  V a(3), b(3), c(2);
  double s;
  EXPECT_DEATH(vddiv(a, b, c), "precondition failed: x.size\\(\\) == y.size\\(\\) && "
                               "y.size\\(\\) == z.size\\(\\) in vddiv \\(vdop\\)");
  EXPECT_DEATH(vdaxpy(a, c, 1.0, b), "precondition failed: .* in vdaxpy \\(vdop\\)");
  EXPECT_DEATH(dscapr(a, c), "precondition failed: x.size\\(\\) == y.size\\(\\) in dscapr \\(vdop\\)");
  EXPECT_DEATH(dscapr(a, c, s), "precondition failed: x.size\\(\\) == y.size\\(\\) in dscapr \\(vdop\\)");
  EXPECT_DEATH(getAbsError(a, c), "in getAbsError \\(vdop\\)");
}

TEST(DebugVector, PrintsLengthAndEntries)
{
  testing::internal::CaptureStdout();
  DebugVector(V{1.5, -2.0, 1.0 / 3.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nVector  (nnode = 3)\n1.5   -2   0.333333   \n");
}

// The two comparisons differ only in strict versus non-strict tolerance.
struct PairCase {
  double a, b, tol;
  bool compare_vectors, vectors_are_equal;
};

TEST(VectorComparison, ToleranceRules)
{
  const PairCase cases[] = {
      {1.0, 1.0, 0.0, false, true},              // 0 < 0 fails, 0 <= 0 holds
      {1.0e6, 1.0e6 + 1.0e-5, 1e-10, true, true}, // relative part dominates
      {0.0, 2.0e-10, 1e-10, false, false},        // absolute part, bound about 1e-10
      {0.0, 0.5, 1.0, true, true},
      {0.0, 2.0, 1.0, false, true},               // difference exactly on the bound
      {0.0, 3.0, 1.0, false, false},
      {0.0, std::nan(""), 1.0, false, false},
  };
  for (const PairCase &c : cases) {
    const V x{7.0, c.a}, y{7.0, c.b};
    testing::internal::CaptureStdout();
    const bool compared = CompareVectors(x, 2, y.data(), c.tol);
    const bool equal = vectorsAreEqual(x, y, c.tol, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(compared, c.compare_vectors) << c.a << " vs " << c.b << " tol " << c.tol;
    EXPECT_EQ(equal, c.vectors_are_equal) << c.a << " vs " << c.b << " tol " << c.tol;
  }
}

TEST(VectorComparison, CompareVectorsMessages)
{
  const V x{1.0, 2.0};
  const double same[] = {1.0, 2.0};
  const double other[] = {1.0, 3.0};

  testing::internal::CaptureStdout();
  EXPECT_FALSE(CompareVectors(x, 3, same, 1e-10));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#########   Error: number of elements\n");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(CompareVectors(x, 2, other, 1e-10));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#########   Error: values\n");

  testing::internal::CaptureStdout();
  EXPECT_TRUE(CompareVectors(x, 2, same, 1e-10));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(VectorComparison, UnequalLengthsAreNotEqualAndSilent)
{
  testing::internal::CaptureStdout();
  EXPECT_FALSE(vectorsAreEqual(V{1.0}, V{1.0, 2.0}, 1.0, 5));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(vectorsAreEqual(V{}, V{}, 0.0, 5));
}

TEST(LargestError, SignedDifferences)
{
  EXPECT_EQ(getAbsError(V{1.0, 5.0}, V{3.0, 2.0}), (V{-2.0, 3.0}));

  testing::internal::CaptureStdout();
  const auto largest = findLargestAbsError(V{1.0, 5.0}, V{3.0, 2.0}, 0.0, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "err[1] = 3     5  vs.  2\n");
  EXPECT_EQ(largest, (std::pair<double, int>{3.0, 1}));
}

TEST(LargestError, ReportCountAndTolerance)
{
  const V x{0.0, 4.0, 1.0, 4.0, 3.0}, y(5, 0.0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(findLargestAbsError(x, y, 0.0, 0), (std::pair<double, int>{4.0, 1}));
  EXPECT_EQ(findLargestAbsError(x, y, 0.0, -3), (std::pair<double, int>{4.0, 1}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Three largest, but only those reaching the tolerance 3.5 are printed.
  testing::internal::CaptureStdout();
  findLargestAbsError(x, y, 3.5, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("err[1] = 4     4  vs.  0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("err[3] = 4     4  vs.  0\n"), std::string::npos) << out;
  EXPECT_EQ(out.size(), 2 * std::string("err[1] = 4     4  vs.  0\n").size()) << out;

  EXPECT_EQ(findLargestAbsError(V{}, V{}, 0.0, 3), (std::pair<double, int>{0.0, -1}));
}

TEST(LargestError, VectorsAreEqualReportsOnMismatch)
{
  testing::internal::CaptureStdout();
  EXPECT_FALSE(vectorsAreEqual(V{1.0, 10.0, 2.0}, V{1.0, 2.0, 2.0}, 1e-8, 4));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "err[1] = 8     10  vs.  2\n");
}
