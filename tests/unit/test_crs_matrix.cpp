/*
 * Checks a compressed row matrix class: products, defect, diagonal, Jacobi sweeps, comparison with
 * raw arrays, binary files and abort messages. Many tests start from sample() and compare its
 * results with sample_dense, a second copy of the same numbers, through dense_mult. The
 * CRSCollective cases pass one call to call_collective with several team sizes, and the callers
 * share the same vectors. Thread counts and captured standard output belong to the whole process,
 * so tests that change them put them back.
 */
#include <fem/getmatrix.h>

#include <fem/binaryIO.h>
#include "crs_builder.h"
#include "dense_reference.h"
#include "input_error_check.h"
#include <fem/omp_policy.h>
#include "team.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

using IV = std::vector<int>;
using V = std::vector<double>;

namespace {

// A 4 x 4 matrix with columns out of order inside rows.
HandCRS sample()
{
  // The row starts are 0, 2, 5, 6 and 9, so the nine entries have positions 0 to 8 in the order
  // written here. Tests below rely on these positions.
  return HandCRS(4, 4,
                 {{{2, -1.0}, {0, 4.0}},
                  {{1, 5.0}, {3, -2.0}, {0, -1.0}},
                  {{2, 3.0}},
                  {{3, 6.0}, {1, -2.0}, {2, 0.5}}});
}

// Must hold the same numbers as sample(), with zeros where that stores nothing, because expected
// products are computed from it.
const std::vector<V> sample_dense{
    {4.0, 0.0, -1.0, 0.0}, {-1.0, 5.0, 0.0, -2.0}, {0.0, 0.0, 3.0, 0.0}, {0.0, -2.0, 0.5, 6.0}};

} // namespace

TEST(CRSMatrix, EmptyMatrix)
{
  CRS_Matrix empty;
  EXPECT_EQ(empty.Nrows(), 0);
  EXPECT_EQ(empty.Ncols(), 0);
  V w, f, u;
  empty.Mult(w, u);
  empty.Defect(w, f, u);
  EXPECT_TRUE(w.empty());
  testing::internal::CaptureStdout();
  empty.Debug();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nMatrix  (0 x 0  with  nnz = 0)\n");
}

TEST(CRSMatrix, DebugPrintsRowsInStorageOrder)
{
  HandCRS m(2, 3, {{{2, 1.5}, {0, -2.0}}, {}});
  testing::internal::CaptureStdout();
  m.Debug();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nMatrix  (2 x 3  with  nnz = 2)\n"
            "Row 0 : [ 2]   1.5  [ 0]    -2  \n"
            "Row 1 : \n");
}

TEST(CRSMatrix, MultAndMultAddOfLongMatrixAreTheSameForAnyThreadCount)
{
  // Long enough for Mult to open its parallel region with four threads.
  const int n = static_cast<int>(4 * fem::min_matrix_entries_per_thread / 3) + 12;
  // The tridiagonal matrix has 3n - 2 entries. With m entries required per thread, n is 4m / 3
  // rounded down plus 12, which gives at least 4m + 32 entries, so the rounding cannot drop it
  // below the need of four threads.
  std::vector<std::vector<HandCRS::Entry>> rows(n);
  for (int i = 0; i < n; ++i)
    for (int j = std::max(0, i - 1); j <= std::min(n - 1, i + 1); ++j)
      rows[i].push_back({j, j == i ? 2.0 + i % 7 : -1.0});
  const HandCRS m(n, n, rows);
  V u(n);
  for (int i = 0; i < n; ++i) u[i] = std::sin(0.01 * i);
  // Summed in storage order from zero, because the comparison with Mult below is exact and
  // floating-point sums depend on the order of their terms.
  V expected(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (const HandCRS::Entry &e : rows[i]) expected[i] += e.val * u[e.col];
  // MultAdd adds each row's product as a whole: Mult's bits plus w.
  V added(n);
  for (int i = 0; i < n; ++i) added[i] = std::cos(0.02 * i) + expected[i];
  // omp_set_num_threads stays in force after the test ends, so the old value is kept and set again
  // after the loop.
  const int saved = omp_get_max_threads();
  for (int threads : kTeamSizes) {
    omp_set_num_threads(threads);
    // The filler 99.0 shows up in the result if Mult adds to w instead of overwriting it.
    V w(n, 99.0);
    m.Mult(w, u);
    EXPECT_EQ(w, expected) << threads << " threads";
    for (int i = 0; i < n; ++i) w[i] = std::cos(0.02 * i);
    m.MultAdd(w, u);
    EXPECT_EQ(w, added) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

TEST(CRSMatrix, MultMatchesDenseProductForAnyThreadCount)
{
  const HandCRS m = sample();
  const V u{1.0, -2.0, 0.25, 3.0};
  // The exact comparison works although rows are stored out of column order: these inputs are
  // short binary fractions, so no sum is rounded. The product is 3.75, -17, 0.75 and 22.125.
  const V expected = dense_mult(sample_dense, u);
  const int saved = omp_get_max_threads();
  for (int threads : kTeamSizes) {
    omp_set_num_threads(threads);
    V w(4, 99.0);
    m.Mult(w, u);
    EXPECT_EQ(w, expected) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

TEST(CRSMatrix, FetchFindsStoredEntries)
{
  const HandCRS m = sample();
  // fetch returns a position in the entry array, not a value. Row 1 starts at 2 and holds column 0
  // as its third entry, hence 4; row 3 starts at 6 and holds column 2 third, hence 8.
  EXPECT_EQ(m.fetch(0, 2), 0);
  EXPECT_EQ(m.fetch(0, 0), 1);
  EXPECT_EQ(m.fetch(1, 0), 4);
  EXPECT_EQ(m.fetch(3, 2), 8);
}

TEST(CRSMatrix, CopyKeepsStorageAndCache)
{
  const HandCRS m = sample();
  const V &cached = m.GetDiag();
  testing::internal::CaptureStdout();
  const CRS_Matrix copy(m);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(copy.Compare2Old(4, m.id().data(), m.col().data(), m.val().data()));
  EXPECT_EQ(copy.GetDiag(), cached);
  // Equal values at a different address: the copy has a diagonal vector of its own and does not
  // refer to the one in m.
  EXPECT_NE(&copy.GetDiag(), &cached);
}

// The parameter is the team size given to call_collective. Zero counts as one caller, which is why
// expected counts use max(1, GetParam()).
class CRSCollective : public testing::TestWithParam<int> {};

TEST_P(CRSCollective, DefectIsRightHandSideMinusProduct)
{
  const HandCRS m = sample();
  const V u{1.0, -2.0, 0.25, 3.0}, f{0.5, 1.0, -1.0, 2.0};
  const V ku = dense_mult(sample_dense, u);
  V w(4, 99.0);
  // The lambda captures by reference, so the threads of a team all pass the same w and have to
  // fill it together.
  call_collective(GetParam(), [&] { m.Defect(w, f, u); });
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(w[i], f[i] - ku[i]) << i;
}

TEST_P(CRSCollective, GetDiagCopiesTheDiagonal)
{
  const HandCRS m = sample();
  V d(4, 0.0);
  testing::internal::CaptureStdout();
  call_collective(GetParam(), [&] { m.GetDiag(d); });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(d, (V{4.0, 5.0, 3.0, 6.0}));
  // Every calling thread reports.
  const std::string line = ">>>>> CRS_Matrix::GetDiag  <<<<<\n";
  std::string expected;
  for (int t = 0; t < std::max(1, GetParam()); ++t) expected += line;
  EXPECT_EQ(out, expected);
}

TEST_P(CRSCollective, JacobiSweepsOnDiagonalMatrix)
{
  // With K = D and omega = 1/2 each sweep halves the remaining error:
  // u_k = (1 - 2^-k) f / D from a zero start.
  const HandCRS m = HandCRS::dense({{2.0, 0.0, 0.0}, {0.0, 4.0, 0.0}, {0.0, 0.0, 0.5}});
  const V f{1.0, -2.0, 3.0};
  const V exact{0.5, -0.5, 6.0};
  struct SweepCase {
    int nsmooth;
    bool zero;
    double reached; // fraction of the exact solution, from u = 0
  };
  // With zero set, one sweep is done even for a count of 0 or -3, so these reach 1 - 1/2 = 0.5,
  // and a count of 3 reaches 1 - 1/8 = 0.875. Without it a count of 0 or less leaves u untouched,
  // and 2 reaches 0.75.
  const SweepCase cases[] = {{1, true, 0.5},   {0, true, 0.5},     {-3, true, 0.5},
                             {3, true, 0.875}, {3, false, 0.875},  {0, false, 0.0},
                             {-1, false, 0.0}, {2, false, 0.75}};
  for (const SweepCase &c : cases) {
    V u(3, 0.0), r(3, 0.0);
    testing::internal::CaptureStdout();
    call_collective(GetParam(), [&] { m.JacobiSmoother(f, u, r, c.nsmooth, 0.5, c.zero); });
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(u[i], c.reached * exact[i]) << "nsmooth " << c.nsmooth << " zero " << c.zero;
  }
}

TEST_P(CRSCollective, JacobiSweepsConvergeOnDiagonallyDominantSystem)
{
  const HandCRS m = sample();
  const V exact{1.0, -2.0, 0.25, 3.0};
  const V f = dense_mult(sample_dense, exact);
  V u(4, 0.0), r(4, 0.0);
  testing::internal::CaptureStdout();
  // The largest ratio of off-diagonal sum to diagonal is 3 / 5 in row 1, so undamped sweeps shrink
  // the largest error by at least the factor 0.6. After 80 sweeps 3 * 0.6^80 is about 5e-18, far
  // below the tolerance, leaving only rounding.
  call_collective(GetParam(), [&] { m.JacobiSmoother(f, u, r, 80, 1.0, true); });
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(u[i], exact[i], 1e-12) << i;
  // r holds the defect of the last sweep's starting point: small, not stale.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], 0.0, 1e-11) << i;
}

namespace {

// Counts how often the virtual diagonal is computed.
class CountingCRS : public HandCRS {
public:
  using HandCRS::HandCRS;
  // Inherited constructors do not include one that takes the base class itself, so building from
  // sample() needs this.
  explicit CountingCRS(const HandCRS &m) : HandCRS(m) {}
  // Overriding one GetDiag hides the overload without arguments, which the using declaration below
  // brings back.
  void GetDiag(V &d) const override
  {
    ++calls;
    CRS_Matrix::GetDiag(d);
  }
  using Matrix::GetDiag;
  // Mutable because GetDiag is const, atomic because all threads of a team increment it.
  mutable std::atomic<int> calls{0};
};

} // namespace

TEST_P(CRSCollective, DiagonalCacheIsFilledOnceUntilTheValuesChange)
{
  CountingCRS m(sample());
  const int team = std::max(1, GetParam());
  std::vector<const V *> first(team), second(team), third(team);
  std::vector<V> refreshed(team);
  testing::internal::CaptureStdout();
  call_collective(GetParam(), [&] { first[omp_get_thread_num()] = &m.GetDiag(); });
  EXPECT_EQ(m.calls, team); // every thread takes its share of one computation
  call_collective(GetParam(), [&] { second[omp_get_thread_num()] = &m.GetDiag(); });
  EXPECT_EQ(m.calls, team);
  // Entry (3, 2) = 0.5 moves onto the diagonal entry (3, 3) = 6.
  EXPECT_TRUE(m.ForceMproperty());
  // Each thread copies the diagonal straight after its own call returns, which would reveal one
  // that got the reference before the refill was finished.
  call_collective(GetParam(), [&] {
    const V &d = m.GetDiag();
    third[omp_get_thread_num()] = &d;
    refreshed[omp_get_thread_num()] = d;
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.calls, 2 * team);
  for (int t = 0; t < team; ++t) {
    EXPECT_EQ(first[t], first[0]);
    EXPECT_EQ(second[t], first[0]);
    // The address has to stay the same through the refill, so a reference taken earlier shows the
    // new values.
    EXPECT_EQ(third[t], first[0]);
    EXPECT_EQ(refreshed[t], (V{4.0, 5.0, 3.0, 6.5})) << "thread " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInTeams, CRSCollective, testing::Values(0, 1, 2, 4), team_name);

TEST(CRSMatrix, Compare2OldReportsEachDifferingPart)
{
  const HandCRS m = sample();
  const IV id = m.id(), col = m.col();
  const V val = m.val();

  testing::internal::CaptureStdout();
  EXPECT_TRUE(m.Compare2Old(4, id.data(), col.data(), val.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  V other_val = val;
  // Entry 5 is 3.0, where neighbouring doubles are about 4.4e-16 apart, so adding 1e-15 moves it
  // by two steps. The comparison has no tolerance and must notice.
  other_val[5] += 1e-15;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(m.Compare2Old(4, id.data(), col.data(), other_val.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#########   Error: values\n");

  IV other_col = col;
  std::swap(other_col[0], other_col[1]);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(m.Compare2Old(4, id.data(), other_col.data(), val.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#########   Error: column indices\n");

  // Three rows with the same nine entries: the row starts cannot match, the
  // entry arrays of the right length still compare equal.
  const IV id3{0, 2, 5, 9};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(m.Compare2Old(3, id3.data(), col.data(), val.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "#########   Error: number of rows\n#########   Error: row starts\n");

  // Fewer entries: nothing is read past the short arrays.
  const IV id_short{0, 1, 2, 3, 4};
  const IV col_short{0, 1, 2, 3};
  const V val_short{4.0, 5.0, 3.0, 6.0};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(m.Compare2Old(4, id_short.data(), col_short.data(), val_short.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "#########   Error: number of non zero elements\n#########   Error: row starts\n"
            "#########   Error: column indices\n#########   Error: values\n");
}

TEST(CRSMatrixFile, IdentityIs44Bytes)
{
  const HandCRS identity = HandCRS::dense({{1.0, 0.0}, {0.0, 1.0}});
  const ScratchDir dir;
  const std::string file = dir.File("identity.bin");
  testing::internal::CaptureStdout();
  identity.writeBinary(file);
  testing::internal::GetCapturedStdout();
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  // A byte for byte comparison fixes integer width, byte order and the order of the parts. The
  // round trip test alone would miss a change made to writer and reader alike.
  const std::vector<unsigned char> expected{
      2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(bytes, expected);
}

TEST(CRSMatrixFile, RoundTripThroughFileConstructor)
{
  // The empty row, the columns out of order and 1e-300, which would become zero in single
  // precision, show a loss that a plainer matrix would hide.
  const HandCRS m = HandCRS(3, 3, {{{1, -1.5}, {0, 2.0}}, {}, {{2, 1e-300}, {0, 7.0}, {1, 3.0}}});
  const ScratchDir dir;
  const std::string file = dir.File("roundtrip.bin");
  testing::internal::CaptureStdout();
  m.writeBinary(file);
  const CRS_Matrix read(file);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read.Nrows(), 3);
  EXPECT_EQ(read.Ncols(), 3);
  EXPECT_EQ(CRS_Storage::nnz(read), 5);
  EXPECT_EQ(CRS_Storage::id(read), m.id());
  EXPECT_EQ(CRS_Storage::col(read), m.col());
  EXPECT_EQ(CRS_Storage::val(read), m.val());
}

TEST(CRSMatrixFile, InconsistentMatrixFilesAreRejected)
{
  struct BadFile {
    const char *name;
    IV cnt, col;
    V val;
    const char *message;
  };
  // The counts 1, -1, 1 add up to 1, which matches the single column, so the total alone would not
  // expose the first case. The allowed columns run up to the row count less one: one row permits
  // only column 0.
  const BadFile cases[] = {
      {"negative_row", {1, -1, 1}, {0}, {1.0}, "row 1 has a negative entry count -1"},
      {"too_many_counted", {1, 2}, {0, 1}, {1.0, 2.0},
       "the entry counts of rows 0 to 1 add up to 3, but the file holds only 2 column indices"},
      {"too_few_counted", {1, 0}, {0, 1}, {1.0, 2.0},
       "the row entry counts add up to 1, but the file holds 2 column indices and 2 values"},
      {"values_missing", {1, 1}, {0, 1}, {1.0},
       "the row entry counts add up to 2, but the file holds 2 column indices and 1 values"},
      {"column_too_large", {1, 1}, {0, 2}, {1.0, 1.0},
       "entry 1 (row 1) has column 2, expected 0 to 1"},
      {"column_negative", {2}, {0, -1}, {1.0, 1.0},
       "entry 1 (row 0) has column -1, expected 0 to 0"},
  };
  const ScratchDir dir;
  for (const BadFile &c : cases) {
    const std::string file = dir.File(c.name);
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    write_binMatrix(file, c.cnt, c.col, c.val);
    testing::internal::GetCapturedStdout();
    EXPECT_INPUT_ERROR(CRS_Matrix{file}, file + ": " + c.message);
  }
}

TEST(CRSMatrixFile, ARefusedFileLeavesTheMatrixAsItWas)
{
  HandCRS m = HandCRS(2, 2, {{{0, 4.0}, {1, -1.0}}, {{1, 3.0}}});
  // Copies taken before the read, to compare with afterwards. The file differs from m in its
  // counts and values, so a partial overwrite ahead of the check would show.
  const std::vector<int> id = m.id(), col = m.col();
  const std::vector<double> val = m.val();
  const ScratchDir dir;
  const std::string file = dir.File("too_many_counted");
  testing::internal::CaptureStdout();
  write_binMatrix(file, {1, 2}, {0, 1}, {1.0, 2.0});
  testing::internal::GetCapturedStdout();
  EXPECT_INPUT_ERROR(m.readBinary(file), file + ": the entry counts of rows 0 to 1 add up to 3, but "
                                                "the file holds only 2 column indices");
  EXPECT_EQ(CRS_Storage::id(m), id);
  EXPECT_EQ(CRS_Storage::col(m), col);
  EXPECT_EQ(CRS_Storage::val(m), val);
}

namespace {

// An operator that has no smoother of its own.
class PlainOperator : public Matrix {
public:
  // Behaves as the 1 x 1 identity. JacobiSmoother is not overridden, so a call to it runs the
  // version in Matrix.
  PlainOperator() : Matrix(1, 1) {}
  void Debug() const override {}
  void GetDiag(V &d) const override { d.assign(1, 1.0); }
  void Mult(V &w, const V &u) const override { w = u; }
  void Defect(V &w, const V &f, const V &u) const override { w[0] = f[0] - u[0]; }
  int fetch(int, int) const override { return 0; }
};

// Death-test statements that also check what a function printed on the
// standard output: it is sent to the error stream the test reads.
void stdout_to_stderr()
{
  // Text still buffered must leave through the old descriptor before descriptor 1 is pointed at
  // standard error. Nothing undoes the switch, so call this only inside EXPECT_DEATH, whose
  // statement runs in a child process.
  std::fflush(stdout);
  dup2(2, 1);
}

} // namespace

TEST(CRSMatrixDeathTest, MissingEntryStopsWithMessage)
{
  const HandCRS m = sample();
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        m.fetch(2, 0);
      },
      "No column  0  in row  2\n.*precondition failed: entry_in_pattern in CRS_Matrix::fetch \\(getmatrix\\)");
  EXPECT_DEATH(m.fetch(4, 0), "precondition failed: row >= 0 && row < _nrows in CRS_Matrix::fetch");
  // A missing diagonal entry stops the diagonal copy.
  const HandCRS no_diagonal(2, 2, {{{0, 1.0}}, {{0, 1.0}}});
  // Of the right length, so that the stop comes from the lookup of (1, 1) and not from the length
  // check.
  V d(2);
  EXPECT_DEATH(no_diagonal.GetDiag(d), "entry_in_pattern in CRS_Matrix::fetch");
}

TEST(CRSMatrixDeathTest, DefaultSmootherStops)
{
  const PlainOperator op;
  V f(1), u(1), r(1);
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        op.JacobiSmoother(f, u, r, 1, 1.0, true);
      },
      "ERROR in Matrix::JacobiSmoother\n.*precondition failed: matrix_provides_a_smoother in "
      "Matrix::JacobiSmoother \\(getmatrix\\)");
}

TEST(CRSMatrixDeathTest, VectorLengthPreconditions)
{
  const HandCRS m = sample();
  // Each call below breaks one condition only. For the 2 x 3 matrix, f and r match its rows and u
  // its columns, so being non-square is all that is wrong.
  const HandCRS wide(2, 3, {{{0, 1.0}}, {{1, 1.0}}});
  V v3(3), v4(4), v2(2);
  EXPECT_DEATH(m.Mult(v4, v3), "u.size\\(\\)\\) == _ncols in CRS_Matrix::Mult \\(getmatrix\\)");
  EXPECT_DEATH(m.Mult(v3, v4), "w.size\\(\\)\\) == _nrows in CRS_Matrix::Mult");
  EXPECT_DEATH(m.Defect(v4, v3, v4), "w.size\\(\\) == f.size\\(\\) in CRS_Matrix::Defect");
  EXPECT_DEATH(m.JacobiSmoother(v4, v4, v3, 1, 1.0, true),
               "r.size\\(\\)\\) == _nrows in CRS_Matrix::JacobiSmoother");
  EXPECT_DEATH(wide.JacobiSmoother(v2, v3, v2, 1, 1.0, true),
               "_ncols == _nrows in CRS_Matrix::JacobiSmoother");
  EXPECT_DEATH(m.GetDiag(v3), "d.size\\(\\)\\) == n in CRS_Matrix::GetDiag");
}
