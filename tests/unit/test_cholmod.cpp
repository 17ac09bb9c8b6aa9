// The CHOLMOD factorisation: exact solutions of manufactured systems (simplicial
// and supernodal, on teams of any size), series of steps with the bits of
// their solves one by one, clear
// failures on matrices that are not symmetric positive definite, no
// allocation per solve, and its preconditions.
#include <fem/blas_threads.internal.h>
#include <fem/cholmod_solver.h>

#include "crs_builder.h"
#include "spd_systems.h"
#include "team.h"
#include "thread_cap.h"

#include <SuiteSparse_config.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

using V = std::vector<double>;

namespace {

// The stored entries of K, to be changed by a test.
HandCRS copy_of(const CRS_Matrix &K)
{
  std::vector<std::vector<HandCRS::Entry>> rows(K.Nrows());
  for (int i = 0; i < K.Nrows(); ++i)
    for (int k = K.RowStarts()[i]; k < K.RowStarts()[i + 1]; ++k)
      rows[i].push_back({K.Columns()[k], K.Values()[k]});
  return HandCRS(K.Nrows(), K.Ncols(), rows);
}

// K with the diagonal entry of one row negated: every principal submatrix
// without that row is one of the positive definite K, so the factorisation
// breaks down exactly at that row, whatever order it takes the rows in.
HandCRS with_negative_diagonal(const CRS_Matrix &original, int row)
{
  HandCRS K = copy_of(original);
  for (int k = K.id()[row]; k < K.id()[row + 1]; ++k)
    if (K.col()[k] == row) K.val()[k] = -K.val()[k];
  return K;
}

// A dense, diagonally dominant matrix.
HandCRS dense_spd_matrix(int n)
{
  std::vector<std::vector<double>> a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = (i == j ? n : 0.0) + 1.0 / (1.0 + std::abs(i - j));
  return HandCRS::dense(a);
}

// Counts the allocations SuiteSparse makes through its configurable allocator.
class AllocationCounter {
public:
  AllocationCounter() : _saved(SuiteSparse_config)
  {
    count = 0;
    SuiteSparse_config.malloc_func = [](size_t size) { return ++count, std::malloc(size); };
    SuiteSparse_config.calloc_func = [](size_t n, size_t size) {
      return ++count, std::calloc(n, size);
    };
    SuiteSparse_config.realloc_func = [](void *p, size_t size) {
      return ++count, std::realloc(p, size);
    };
  }
  ~AllocationCounter() { SuiteSparse_config = _saved; }
  AllocationCounter(const AllocationCounter &) = delete;
  AllocationCounter &operator=(const AllocationCounter &) = delete;

  static inline int count = 0;

private:
  SuiteSparse_config_struct _saved;
};

// The cup refined three times (65 025 rows) and its heat matrix: large
// enough for a team in the solves of a supernodal factor.
struct RefinedCup {
  RefinedCup()
  {
    const Mesh &cup = cup_mesh(); // read (with its own capture) before this one's
    testing::internal::CaptureStdout();
    for (int level = 1; level <= 3; ++level)
      meshes.push_back(std::make_unique<RefinedMesh>(level == 1 ? cup : *meshes.back()));
    system = std::make_unique<CupSystem>(*meshes.back());
    testing::internal::GetCapturedStdout();
  }
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::unique_ptr<CupSystem> system;
};

const CupSystem &refined_cup_system()
{
  static const RefinedCup cup;
  return *cup.system;
}

const CRS_Matrix &refined_cup_matrix() { return refined_cup_system().SK; }

// Steps of K u_{k+1} = M u_k + (1 + k/10) f from u_0 by a factorisation's
// Solve, each right-hand side by M.Mult and adding the load, and then by its
// BeginSteps and Step (on step_threads from the first Step on, where given):
// the fields after every step, the former then the latter. Checks on the
// way that the series tells its own last solution from another field.
std::pair<std::vector<V>, std::vector<V>> steps_both_ways(CholmodFactorization &factor,
                                                          const CRS_Matrix &M, const V &f,
                                                          const V &u_0, int steps,
                                                          int step_threads = 0)
{
  const auto load = [&](int k) {
    V scaled(f);
    for (double &value : scaled) value *= 1.0 + 0.1 * k;
    return scaled;
  };
  const auto right_hand_side = [&](const V &u, int k) {
    V rhs(u.size());
    M.Mult(rhs, u);
    const V f_k = load(k);
    for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] += f_k[i];
    return rhs;
  };
  std::vector<V> solved, stepped;
  V u = u_0;
  for (int k = 0; k < steps; ++k) {
    factor.Solve(right_hand_side(u, k), u);
    solved.push_back(u);
  }
  V x(u_0.size());
  factor.SetStepMatrix(M);
  factor.BeginSteps(right_hand_side(u_0, 0));
  if (step_threads > 0) omp_set_num_threads(step_threads);
  for (int k = 0; k < steps; ++k) {
    EXPECT_EQ(factor.StepsContinueFrom(x), k > 0) << "step " << k;
    factor.Step(load(k + 1), x);
    stepped.push_back(x);
  }
  V changed(x);
  changed[changed.size() / 2] += 1e-9;
  EXPECT_FALSE(factor.StepsContinueFrom(changed)) << "a field that is not the last step's";
  return {solved, stepped};
}

} // namespace

class CholmodOnSPD : public testing::TestWithParam<SPDCase> {};

TEST_P(CholmodOnSPD, SolvesManufacturedSystemToRounding)
{
  const CRS_Matrix &K = GetParam().matrix();
  const V exact = manufactured_solution(K.Nrows());
  const V f = product(K, exact);
  const CholmodFactorization cholesky(K);
  EXPECT_EQ(cholesky.Nrows(), K.Nrows());
  V x(K.Nrows(), 0.0);
  cholesky.Solve(f, x);
  EXPECT_LE(relative_max_error(x, exact), 1e-11);
  // A second right-hand side through the same buffers.
  V twice(K.Nrows(), 0.0);
  cholesky.Solve(product(K, V(K.Nrows(), 2.0)), twice);
  EXPECT_LE(relative_max_error(twice, V(K.Nrows(), 2.0)), 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Systems, CholmodOnSPD, testing::ValuesIn(kSPDCases), spd_case_name);

TEST(CholmodFactorization, SolveAllocatesNothingAfterTheFirst)
{
  const CRS_Matrix &K = cup_heat_matrix();
  const V f = product(K, manufactured_solution(K.Nrows()));
  V first(K.Nrows()), x(K.Nrows());
  const CholmodFactorization cholesky(K);
  cholesky.Solve(f, first);
  int allocations = 0;
  {
    const AllocationCounter counter;
    for (int step = 0; step < 100; ++step) cholesky.Solve(f, x);
    allocations = AllocationCounter::count;
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(x, first);
}

TEST(CholmodFactorization, LargeSystemsGetASupernodalFactor)
{
  EXPECT_FALSE(CholmodFactorization(cup_heat_matrix()).Supernodal());
  // A tridiagonal system of 1.5 * 10^5 rows, cheap to factorise.
  const int n = 150000;
  std::vector<std::vector<HandCRS::Entry>> rows(n);
  for (int i = 0; i < n; ++i) {
    if (i > 0) rows[i].push_back({i - 1, -1.0});
    rows[i].push_back({i, 2.5});
    if (i + 1 < n) rows[i].push_back({i + 1, -1.0});
  }
  const HandCRS K(n, n, rows);
  const CholmodFactorization cholesky(K);
  EXPECT_TRUE(cholesky.Supernodal());
  const V exact = manufactured_solution(n);
  V x(n, 0.0);
  cholesky.Solve(product(K, exact), x);
  EXPECT_LE(relative_max_error(x, exact), 1e-11);
}

TEST(CholmodFactorization, SupernodalSolvesGiveTheSameSolutionOnEveryTeam)
{
  const CRS_Matrix &K = refined_cup_matrix();
  const V exact = manufactured_solution(K.Nrows());
  const V f = product(K, exact);
  const CholmodFactorization cholesky(K, CholmodFactorKind::supernodal);
  ASSERT_TRUE(cholesky.Supernodal());
  const int saved = omp_get_max_threads();
  V first(K.Nrows());
  omp_set_num_threads(1);
  cholesky.Solve(f, first);
  EXPECT_LE(relative_max_error(first, exact), 1e-11);
  for (const int threads : {2, 3, 4}) {
    omp_set_num_threads(threads);
    V x(K.Nrows(), 0.0);
    cholesky.Solve(f, x);
    EXPECT_EQ(x, first) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

// The steps by a factor's BeginSteps and Step against the same right-hand
// sides solved one by one: the same bits for the simplicial factor, for the
// supernodal one on one thread and in its fused passes on teams of 2 to 4
// (also on a team that grows after the series began), and where the step
// matrix has entries outside K's pattern (two separate blocks that M joins),
// which the supernodal factor solves one by one.
TEST(CholmodFactorization, StepsGiveTheBitsOfTheirSolvesOneByOne)
{
  const CupSystem &cup = refined_cup_system();
  const int n = cup.SK.Nrows();
  V u_0(n);
  for (int i = 0; i < n; ++i) u_0[i] = 18.0 + 67.0 * std::sin(0.001 * i) * std::sin(0.001 * i);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  CholmodFactorization simplicial(cup.SK, CholmodFactorKind::simplicial);
  const auto [solved, stepped] = steps_both_ways(simplicial, cup.M, cup.f, u_0, 4);
  EXPECT_TRUE(solved == stepped) << "simplicial";
  CholmodFactorization supernodal(cup.SK, CholmodFactorKind::supernodal);
  for (const int threads : {1, 2, 3, 4}) {
    omp_set_num_threads(threads);
    const auto [solved, stepped] = steps_both_ways(supernodal, cup.M, cup.f, u_0, 4);
    EXPECT_TRUE(solved == stepped) << "supernodal, " << threads << " threads";
  }
  omp_set_num_threads(2);
  const auto [solved_2, stepped_4] = steps_both_ways(supernodal, cup.M, cup.f, u_0, 2, 4);
  EXPECT_TRUE(solved_2 == stepped_4) << "a team grown from 2 to 4 threads";
  omp_set_num_threads(saved);

  // Two chains, which M alone joins (their first and last rows): long
  // enough for a team, so that only the check of M's pattern keeps the
  // steps from a fused pass.
  const int half = 70000, rows = 2 * half;
  std::vector<std::vector<HandCRS::Entry>> k_rows(rows), m_rows(rows);
  for (int i = 0; i < rows; ++i) {
    k_rows[i].push_back({i, 4.0});
    m_rows[i].push_back({i, 2.0});
    if (i % half != 0) k_rows[i].push_back({i - 1, -1.0}), m_rows[i].push_back({i - 1, 0.5});
    if (i % half != half - 1) k_rows[i].push_back({i + 1, -1.0}), m_rows[i].push_back({i + 1, 0.5});
  }
  m_rows[0].push_back({rows - 1, 0.25});
  m_rows[rows - 1].push_back({0, 0.25});
  const HandCRS K(rows, rows, k_rows), M(rows, rows, m_rows);
  omp_set_num_threads(4);
  CholmodFactorization blocks(K, CholmodFactorKind::supernodal);
  const auto [solved_apart, stepped_apart] =
      steps_both_ways(blocks, M, V(rows, 1.0), V(rows, 18.0), 3);
  omp_set_num_threads(saved);
  EXPECT_TRUE(solved_apart == stepped_apart) << "M outside K's pattern";
}

TEST(CholmodFactorization, ASupernodalFactorNamesTheColumnWhereItBreaksDown)
{
  try {
    const CholmodFactorization cholesky(with_negative_diagonal(refined_cup_matrix(), 40000),
                                        CholmodFactorKind::supernodal);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "CholmodFactorization: the matrix is not positive definite: the "
                               "factorisation breaks down at column 40000");
  }
}

TEST(CholmodFactorization, RefactorizesASupernodalFactor)
{
  const CRS_Matrix &K = refined_cup_matrix();
  HandCRS doubled = copy_of(K);
  for (double &value : doubled.val()) value *= 2.0;
  CholmodFactorization cholesky(K, CholmodFactorKind::supernodal);
  cholesky.Refactorize(doubled);
  const V exact = manufactured_solution(K.Nrows());
  V x(K.Nrows(), 0.0);
  cholesky.Solve(product(doubled, exact), x);
  EXPECT_LE(relative_max_error(x, exact), 1e-11);
}

TEST(CholmodFactorization, MovesTheFactorisation)
{
  const HandCRS K = HandCRS::dense({{4.0, 1.0}, {1.0, 3.0}});
  CholmodFactorization a(K);
  CholmodFactorization b(std::move(a));
  EXPECT_EQ(a.Nrows(), 0);
  V x(2);
  b.Solve({5.0, 4.0}, x);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);

  CholmodFactorization c(HandCRS::dense({{2.0}}));
  c = std::move(b);
  EXPECT_EQ(c.Nrows(), 2);
  c.Solve({4.0, 1.0}, x);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 0.0, 1e-15);
}

TEST(CholmodFactorization, RejectsMatricesThatAreNotSymmetricPositiveDefinite)
{
  const struct {
    const char *name;
    HandCRS K;
    std::string message;
  } cases[] = {
      {"negative diagonal entry",
       HandCRS::dense({{2.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}}),
       "CholmodFactorization: the matrix is not positive definite: the factorisation breaks down "
       "at column 2"},
      {"singular", HandCRS::dense({{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}),
       "CholmodFactorization: the matrix is not positive definite: the factorisation breaks down "
       "at column 1"},
      {"cup with one negative diagonal entry", with_negative_diagonal(cup_heat_matrix(), 500),
       "CholmodFactorization: the matrix is not positive definite: the factorisation breaks down "
       "at column 500"},
      {"dense with one negative diagonal entry", with_negative_diagonal(dense_spd_matrix(120), 77),
       "CholmodFactorization: the matrix is not positive definite: the factorisation breaks down "
       "at column 77"},
      {"not symmetric", HandCRS::dense({{2.0, 1.0}, {0.5, 2.0}}),
       "CholmodFactorization: the matrix is not symmetric: K(0,1) = 1 but K(1,0) = 0.5"},
      {"entry without its mirror", HandCRS(2, 2, {{{0, 2.0}, {1, 1e-3}}, {{1, 2.0}}}),
       "CholmodFactorization: the matrix is not symmetric: K(0,1) = 0.001 but K(1,0) = 0"},
  };
  for (const auto &c : cases) {
    try {
      const CholmodFactorization cholesky(c.K);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
  }
}

// OpenBLAS's thread count, where the program's BLAS is OpenBLAS: the
// factorisation's scope must hold it at one and give the user's back.
struct OpenBlasThreads {
  int (*get)() = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  void (*set)(int) = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  bool found() const { return get != nullptr && set != nullptr; }
};

// Saves and clears an environment variable; puts it back at the end.
class ClearedVariable
{
public:
  explicit ClearedVariable(const char *name) : _name(name)
  {
    if (const char *value = std::getenv(name)) _value = value;
    unsetenv(name);
  }
  ~ClearedVariable()
  {
    if (_value.empty()) unsetenv(_name);
    else setenv(_name, _value.c_str(), 1);
  }

private:
  const char *_name;
  std::string _value;
};

// The threads of a region that asks for four, as CHOLMOD's do.
int threads_of_a_region_of_four() { return run_in_team(4, [] {}); }

TEST(SingleThreadRegionsScope, KeepsRegionsOfTheirOwnOnTheCallerOfOneThread)
{
  const int saved = omp_get_max_threads();
  const int region = threads_of_a_region_of_four();
  omp_set_num_threads(1);
  {
    const fem::SingleThreadRegionsScope single;
    EXPECT_EQ(threads_of_a_region_of_four(), 1);
  }
  EXPECT_EQ(threads_of_a_region_of_four(), region) << "the level restored";
  omp_set_num_threads(2);
  {
    const fem::SingleThreadRegionsScope single;
    EXPECT_EQ(threads_of_a_region_of_four(), region) << "a caller of two threads";
  }
  omp_set_num_threads(saved);
}

TEST(SerialBlasScope, RunsOpenBlasOnOneThreadUnlessTheUserChose)
{
  const OpenBlasThreads openblas;
  if (!openblas.found()) GTEST_SKIP() << "the BLAS behind CHOLMOD is not OpenBLAS";
  const int saved = openblas.get();
  const ClearedVariable openblas_variable("OPENBLAS_NUM_THREADS"), goto_variable("GOTO_NUM_THREADS");
  openblas.set(2);
  {
    const fem::SerialBlasScope serial;
    EXPECT_EQ(openblas.get(), 1);
  }
  EXPECT_EQ(openblas.get(), 2);
  // A supernodal factorisation calls the BLAS inside such a scope.
  const CholmodFactorization cholesky(refined_cup_matrix(), CholmodFactorKind::supernodal);
  EXPECT_EQ(openblas.get(), 2);
  setenv("OPENBLAS_NUM_THREADS", "2", 1);
  {
    const fem::SerialBlasScope serial;
    EXPECT_EQ(openblas.get(), 2) << "the user's OPENBLAS_NUM_THREADS";
  }
  openblas.set(saved);
}

TEST(CholmodDeathTest, Preconditions)
{
  const HandCRS rectangular(2, 3, {{{0, 1.0}}, {{1, 1.0}}});
  EXPECT_DEATH(CholmodFactorization{rectangular},
               "precondition failed: K.Nrows\\(\\) == K.Ncols\\(\\) in "
               "CholmodFactorization::CholmodFactorization \\(cholmod_solver\\)");
  CholmodFactorization cholesky(HandCRS::dense({{4.0, 1.0}, {1.0, 3.0}}));
  V b2(2), x2(2), b3(3), x3(3);
  EXPECT_DEATH(cholesky.Solve(b3, x2),
               "precondition failed: static_cast<int>\\(b.size\\(\\)\\) == Nrows\\(\\) in "
               "CholmodFactorization::Solve \\(cholmod_solver\\)");
  EXPECT_DEATH(cholesky.Solve(b2, x3),
               "precondition failed: static_cast<int>\\(x.size\\(\\)\\) == Nrows\\(\\) in "
               "CholmodFactorization::Solve \\(cholmod_solver\\)");
  EXPECT_DEATH(cholesky.BeginSteps(b2), "precondition failed: c.step_matrix != nullptr in "
                                        "CholmodFactorization::BeginSteps \\(cholmod_solver\\)");
  EXPECT_DEATH(cholesky.FusesSteps(), "precondition failed: c.step_matrix != nullptr in "
                                      "CholmodFactorization::FusesSteps \\(cholmod_solver\\)");
  const HandCRS M = HandCRS::dense({{1.0, 0.0}, {0.0, 1.0}});
  cholesky.SetStepMatrix(M);
  EXPECT_DEATH(cholesky.Step(b2, x2),
               "precondition failed: c.stepping in CholmodFactorization::Step \\(cholmod_solver\\)");
  cholesky.BeginSteps(b2);
  EXPECT_DEATH(cholesky.Step(x2, x2), "precondition failed: &f != &x in "
                                      "CholmodFactorization::Step \\(cholmod_solver\\)");
  cholesky.Solve(b2, x2);
  EXPECT_DEATH(cholesky.Step(b2, x2),
               "precondition failed: c.stepping in CholmodFactorization::Step \\(cholmod_solver\\)")
      << "a Solve ends the series";
  const CholmodFactorization moved(std::move(cholesky));
  EXPECT_DEATH(cholesky.Solve(b2, x2),
               "precondition failed: _cholmod != nullptr in "
               "CholmodFactorization::Solve \\(cholmod_solver\\)");
}
