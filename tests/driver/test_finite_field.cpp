// A run whose field stops being a number ends with an error naming the step,
// never with exit status 0; the iterative solvers do not pass off their start
// as the solution of a system with a non-finite right-hand side.
#include "case_run.h"
#include "run_guarded.h"
#include "run_error.h"
#include "field_check.h"
#include "rectangle_mesh.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(FiniteField, TheCheckNamesStepTimeAndNode)
{
  EXPECT_NO_THROW(RequireFiniteField({0.0, -1e308, 1e308}, 1, 1.0));
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {inf, -inf, std::nan("")}) {
    try {
      RequireFiniteField({1.0, 2.0, bad, bad}, 7, 3.5);
      ADD_FAILURE() << "not refused: " << bad;
    } catch (const RunError &error) {
      const std::string what = error.what();
      EXPECT_EQ(what.rfind("step 7 (to t = 3.5 s) left the temperature of node 3 at ", 0), 0u) << what;
    }
  }
}

TEST(FiniteField, ALargeFieldIsCheckedInBlocksAndNamesItsFirstBadNode)
{
  // Large enough to be read in blocks by a team: the node named is the
  // first bad one whichever block it falls in, and a finite field passes.
  constexpr std::size_t n = 300000;
  std::vector<double> u(n, 20.0);
  EXPECT_NO_THROW(RequireFiniteField(u, 1, 1.0));
  for (const std::size_t first_bad : {std::size_t{0}, std::size_t{8191}, std::size_t{200000}, n - 1}) {
    std::vector<double> v = u;
    v[first_bad] = std::nan("");
    if (first_bad + 50000 < n) v[first_bad + 50000] = std::numeric_limits<double>::infinity();
    try {
      RequireFiniteField(v, 2, 2.0);
      ADD_FAILURE() << "not refused: node " << first_bad + 1;
    } catch (const RunError &error) {
      const std::string what = error.what();
      const std::string expected =
          "step 2 (to t = 2 s) left the temperature of node " + std::to_string(first_bad + 1) + " at ";
      EXPECT_EQ(what.rfind(expected, 0), 0u) << what;
    }
  }
}

TEST(FiniteField, ACaseRunStopsAtTheFirstStepThatLeavesNoNumber)
{
  // A source of 1e308 over steps of 1e10 s: the load overflows in the first step.
  for (const char *solver : {"direct", "cg", "jacobi"}) {
    SCOPED_TRACE(solver);
    ScratchDir dir;
    WriteRectangleMesh(dir.File("sq.txt"), dir.File("sq_sd.txt"), 0.0, 1.0, 0.0, 1.0, 2, 2);
    const std::string file = dir.Write("case.json", std::string(R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt",
      "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
      "source": 1e308, "time": {"step": 1e10, "end": 3e10},
      "solver": {"method": ")") + solver + R"("}, "output": {"final": "u.txt"}})");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_guarded([&] { return RunCaseFile(file); });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EXIT_FAILURE);
    EXPECT_TRUE(contains(err, "solid-heat: step 1 (to t = 1e+10 s) left the temperature of node "))
        << err;
    EXPECT_FALSE(contains(out, "t = 1e+10 s:")) << "the step was reported: " << out;
    EXPECT_FALSE(std::filesystem::exists(dir.File("u.txt")));
  }
}

} // namespace
