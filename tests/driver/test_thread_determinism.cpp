// The number of threads must not change the results: the heat system of the
// cup refined three times (large enough for teams in every kernel) assembled
// and stepped as the driver does it gives the same temperatures with 1, 2, 4
// and 8 threads, so does the multigrid solution of the model problem on the
// refined cup, and the collective operations give the same results called by
// one thread outside a region and by every thread of a team.
#include "cooling_system.h"
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include <fem/jacsolve.h>
#include <fem/omp_policy.h>
#include "spd_systems.h"
#include "team.h"
#include <fem/vdop.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using V = std::vector<double>;

namespace {

// Atomic additions and per-thread partial sums may round differently from
// one thread count to another; anything beyond the last bits is a race.
constexpr double kRelativeTolerance = 1e-12;
constexpr int kSteps = 5;
constexpr int kCoffee = 1;

// The cup refined three times (65 025 nodes), with its subdomains: teams of
// four threads or more in the solver, the products, the element loops and the
// node graph.
const Mesh &team_cup_mesh()
{
  static const std::unique_ptr<const Mesh> mesh = [] {
    const Mesh &cup = cup_mesh();
    testing::internal::CaptureStdout();
    std::unique_ptr<const Mesh> m = std::make_unique<const Mesh>(cup);
    for (int step = 0; step < 3; ++step) m = std::make_unique<const RefinedMesh>(*m);
    testing::internal::GetCapturedStdout();
    return m;
  }();
  return *mesh;
}

// Coffee at 85, everything else at the ambient 18.
V start_field(const Mesh &mesh)
{
  V u(mesh.Nnodes(), 18.0);
  mesh.Init_Solution_mult(u, kCoffee, [](double, double) { return 85.0; });
  return u;
}

// Restores the default team size a test changed.
class ThreadCount {
public:
  explicit ThreadCount(int threads) : _saved(omp_get_max_threads()) { omp_set_num_threads(threads); }
  ~ThreadCount() { omp_set_num_threads(_saved); }

private:
  int _saved;
};

// The temperatures after kSteps implicit Euler steps, assembled and solved
// with the given default team size.
V cooled_field(int threads)
{
  const Mesh &mesh = team_cup_mesh();
  EXPECT_GE(mesh.Nnodes(), 4 * fem::min_solve_rows_per_thread);
  EXPECT_GE(mesh.Nelems(), 4 * fem::min_elements_per_thread);
  const ThreadCount team(threads);
  testing::internal::CaptureStdout();
  const CoolingSystem system(mesh, 1.0, 18.0);
  V u = start_field(mesh);
  for (int step = 0; step < kSteps; ++step) {
    system.Step(u);
  }
  testing::internal::GetCapturedStdout();
  return u;
}

double max_relative_difference(const V &reference, const V &x)
{
  EXPECT_EQ(x.size(), reference.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), reference.size()); ++i)
    largest = std::max(largest, std::abs(x[i] - reference[i]) / std::abs(reference[i]));
  return largest;
}

std::string thread_name(const testing::TestParamInfo<int> &info)
{
  return std::to_string(info.param) + "Threads";
}

} // namespace

class CoolingThreads : public testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() { one_thread = new V(cooled_field(1)); }
  static void TearDownTestSuite() { delete one_thread; }
  static const V *one_thread;
};

const V *CoolingThreads::one_thread = nullptr;

TEST_P(CoolingThreads, GiveTheTemperaturesOfOneThread)
{
  const V u = cooled_field(GetParam());
  const double difference = max_relative_difference(*one_thread, u);
  std::cout << GetParam() << " threads: largest relative difference to 1 thread after "
            << kSteps << " steps: " << difference << std::endl;
  EXPECT_LE(difference, kRelativeTolerance);
  // The steps did cool the coffee, so the comparison is not one of start fields.
  EXPECT_NE(u, start_field(team_cup_mesh()));
}

INSTANTIATE_TEST_SUITE_P(TeamSizes, CoolingThreads, testing::Values(2, 4, 8), thread_name);

// The multigrid solution on the cup refined three times (four levels: the
// finest two on teams, the coarser ones handed to one thread), assembled and
// solved with the given default team size.
V multigrid_solution(int threads)
{
  const Mesh &mesh = cup_mesh();
  const ThreadCount team(threads);
  testing::internal::CaptureStdout();
  Multigrid mg(mesh, 4);
  mg.DefineOperators();
  mg.MG_Solve(2, 1e-8, 1);
  testing::internal::GetCapturedStdout();
  return mg.GetSolution();
}

// The model solution changes sign, so the differences are measured against
// its largest magnitude rather than entry by entry.
double max_difference_relative_to_largest(const V &reference, const V &x)
{
  EXPECT_EQ(x.size(), reference.size());
  double largest = 0.0, difference = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), reference.size()); ++i) {
    largest = std::max(largest, std::abs(reference[i]));
    difference = std::max(difference, std::abs(x[i] - reference[i]));
  }
  return difference / largest;
}

class MultigridThreads : public testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() { one_thread = new V(multigrid_solution(1)); }
  static void TearDownTestSuite() { delete one_thread; }
  static const V *one_thread;
};

const V *MultigridThreads::one_thread = nullptr;

TEST_P(MultigridThreads, GiveTheSolutionOfOneThread)
{
  const V u = multigrid_solution(GetParam());
  const double difference = max_difference_relative_to_largest(*one_thread, u);
  std::cout << GetParam() << " threads: largest multigrid difference to 1 thread, relative to "
            << "the largest value: " << difference << std::endl;
  EXPECT_LE(difference, kRelativeTolerance);
}

INSTANTIATE_TEST_SUITE_P(TeamSizes, MultigridThreads, testing::Values(2, 4, 8), thread_name);

// The collective operations on the cup's heat system: one thread outside a
// region is the reference for every thread of a team inside one.
class CollectiveOnCup : public testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite()
  {
    const Mesh &mesh = cup_mesh();
    testing::internal::CaptureStdout();
    system = new CoolingSystem(mesh, 1.0, 18.0);
    testing::internal::GetCapturedStdout();
    u = new V(start_field(cup_mesh()));
  }
  static void TearDownTestSuite()
  {
    delete system;
    delete u;
  }

  static CoolingSystem *system;
  static V *u;
};

CoolingSystem *CollectiveOnCup::system = nullptr;
V *CollectiveOnCup::u = nullptr;

// Work-shared loops without sums write every entry from one thread: the
// results are the same to the bit.
TEST_P(CollectiveOnCup, EntrywiseOperationsAreExact)
{
  const V &f = system->f;
  // K: a copy of SK whose diagonal cache is still empty, so that the team
  // also fills it; work: a vector shared by the team like the output.
  using Op = std::function<void(const FEM_Matrix &K, V &out, V &work)>;
  const struct {
    const char *name;
    Op op;
  } cases[] = {
      {"Defect", [&](const FEM_Matrix &K, V &out, V &) { K.Defect(out, f, *u); }},
      {"GetDiag_M", [&](const FEM_Matrix &K, V &out, V &) { K.GetDiag_M(out); }},
      {"vdaxpy", [&](const FEM_Matrix &, V &out, V &) { vdaxpy(out, f, -0.5, *u); }},
      {"DiagPrecond", [&](const FEM_Matrix &K, V &out, V &) { DiagPrecond(K, *u, out, 0.85); }},
      {"JacobiSmoother",
       [&](const FEM_Matrix &K, V &out, V &work) { JacobiSmoother(K, f, out, work, 3, 0.85, true); }},
  };
  const int n = system->SK.Nrows();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const FEM_Matrix serial_K(system->SK), team_K(system->SK);
    V serial(n, 0.0), team(n, 0.0), serial_work(n, 0.0), team_work(n, 0.0);
    testing::internal::CaptureStdout();
    c.op(serial_K, serial, serial_work);
    const int team_size = run_in_team(GetParam(), [&] { c.op(team_K, team, team_work); });
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(team_size, GetParam());
    EXPECT_EQ(team, serial);
    EXPECT_EQ(team_work, serial_work);
  }
}

TEST_P(CollectiveOnCup, SharedScalarProductMatchesOneThread)
{
  const V &f = system->f;
  double serial = 0.0;
  double team = 0.0;
  dscapr(f, *u, serial);
  ASSERT_EQ(run_in_team(GetParam(), [&] { dscapr(f, *u, team); }), GetParam());
  EXPECT_NE(serial, 0.0);
  EXPECT_LE(std::abs(team - serial), kRelativeTolerance * std::abs(serial));
}

INSTANTIATE_TEST_SUITE_P(TeamSizes, CollectiveOnCup, testing::Values(2, 4, 8), thread_name);
