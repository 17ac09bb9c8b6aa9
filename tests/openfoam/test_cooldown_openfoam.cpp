// The whole cool-down's scheme (case/cooldown/run) on its first 20 s: the air
// run 50 times slower than the cup, one step of each in every window of
// 0.5 s. The cup's top loses in each window what the air receives plus the
// conductance of the air's wall cells times the change of the top's
// temperature between the window the air was given and this one: the two
// sides' tables, window by window, for the planar cup and for the cup as a
// body of revolution under the wedge of air about its axis. The cup's own
// balance, and a run taken on to 15 s and continued from 10 s to 20 s against
// the uninterrupted one. One CTest test (the runs are shared); skipped where
// OpenFOAM, preCICE or the adapter is absent.
#include "coupling_factory.h"
#include "openfoam_run.h"
#include <fem/geom.h>
#include <fem/loads.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const double end_time = 20;     // seconds of the cup's time
const double window = 0.5;      // --scale 50: 50 times the air's step of 0.01 s
const double pi = 3.14159265358979323846;
const double celsius_zero = 273.15;

// A pair of the two sides: the air's case, the cup's, the top's measure (its
// width per metre of depth, or the area of the disc) and how many times the
// air's share the cup's body is (the revolution over the wedge of 5 degrees,
// whose flat faces span (b^2 - a^2) sin(5 deg) / 2 of the annulus pi (b^2 - a^2)).
struct Pair {
  const char *run;
  const char *options;
  double top;
  double revolution;
};
const Pair planar{"whole", "", 0.084, 1.0};
const Pair revolving{"wedge", "--fluid fluid-wedge --solid cup-axisymmetric.json", pi * 0.042 * 0.042,
                     2.0 * pi / std::sin(5.0 * pi / 180.0)};
// The conductance of the air's wall cells, k/d: the air's conductivity
// Cp mu / Pr = 1005 * 1.81e-5 / 0.713 over half the height of the first cell
// row, 0.48280 mm (fluid/system/blockMeshDict: 22 cells over 0.03 m growing
// by 6 from the first to the last).
const double wall_conductance = 105.6855;

// Why the coupled run cannot happen here, or empty.
std::string missing_prerequisite()
{
  if (!coupled_through_precice()) return "built without preCICE (not found, or FEM_COUPLING=standalone)";
  const std::string env = openfoam_env();
  if (!fs::exists(env)) return "no OpenFOAM environment " + env + " (tools/prepare-openfoam.sh makes it)";
  if (openfoam_shell_status("command -v blockMesh buoyantPimpleFoam foamDictionary") != 0)
    return "OpenFOAM's programs are not installed (tools/prepare-openfoam.sh installs them)";
  if (geteuid() == 0 && shell_status("command -v setpriv > /dev/null") != 0)
    return "running as root without setpriv to run OpenFOAM as an unprivileged user";
  return missing_adapter();
}

// Runs case/cooldown/run with the arguments in run_dir, its output to out.
int run_cooldown(const std::string &arguments, const fs::path &run_dir, const fs::path &out)
{
  fs::permissions(run_dir.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  return shell_status("RUN_DIR=" + shell_word(run_dir.string()) + " BUILD_DIR=" + shell_word(FEM_BINARY_DIR) +
                      " COOLDOWN_TIMEOUT=240 " + shell_word(FEM_SOURCE_DIR "/case/cooldown/run") + " " + arguments +
                      " >> " + shell_word(out.string()) + " 2>&1");
}

// A table of the air's function objects: time, value; a part that started
// later replaces what an earlier one wrote from its start on.
std::map<double, double> air_values(const fs::path &fluid, const std::string &function_object)
{
  std::map<double, fs::path> parts;
  for (const auto &start : fs::directory_iterator(fluid / "postProcessing" / function_object))
    parts[std::stod(start.path().filename().string())] = start.path();
  std::map<double, double> values;
  for (const auto &[start, part] : parts) {
    values.erase(values.lower_bound(start + 1e-9), values.end());
    for (const auto &[t, v] : settled_values(part / "surfaceFieldValue.dat", 1)) values[t] = v;
  }
  return values;
}

// The value of a time in a table, with the rounding of the times printed.
double at(const std::map<double, double> &values, double t)
{
  const auto found = values.lower_bound(t - 1e-9);
  if (found == values.end() || std::abs(found->first - t) > 1e-9) return std::nan("");
  return found->second;
}

class CooldownCoupledToOpenFoam : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    skip_reason = missing_prerequisite();
    if (!skip_reason.empty()) return;
    scratch = std::make_unique<ScratchDir>();
    for (const Pair &pair : {planar, revolving}) {
      status = run_cooldown(std::string("--end 20 --scale 50 --write-every 10 ") + pair.options, run(pair.run), out());
      if (status != 0) return;
    }
    // Both sides go on past their last common state at 10 s, as a run
    // stopped at 15 s would have.
    status = run_cooldown("--end 15 --scale 50 --write-every 10", run("parts"), out());
    if (status != 0) return;
    status = run_cooldown("--end 20 --continue", run("parts"), out());
  }
  static void TearDownTestSuite() { scratch.reset(); }
  void SetUp() override
  {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_EQ(status, 0) << file_contents(out());
  }

  static fs::path out() { return scratch->path() / "out"; }
  static fs::path run(const std::string &name) { return scratch->path() / name; }
  // The solid's history: t, coffee_average, hot_share, iterations, solve_seconds,
  // interface_heat, boundary_heat.
  static std::vector<std::vector<double>> history(const std::string &name, const std::string &file = "cup.csv")
  {
    return csv_rows(run(name) / "solid/out" / file);
  }

  static inline std::unique_ptr<ScratchDir> scratch;
  static inline int status = -1;
  static inline std::string skip_reason;
};

TEST_F(CooldownCoupledToOpenFoam, BothSidesTakeOneStepPerWindowToTheEnd)
{
  const auto rows = history("whole");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(end_time / window));
  for (std::size_t w = 0; w < rows.size(); ++w) EXPECT_NEAR(rows[w][0], window * (w + 1), 1e-9);
  const auto heat = air_values(run("whole") / "fluid", "interfaceHeat");
  ASSERT_EQ(heat.size(), rows.size()) << "one step of the air per window";
  EXPECT_TRUE(contains(file_contents(run("whole") / "solid/solid-heat.log"), "the coupling ended at t = 20 s"));
  EXPECT_TRUE(contains(file_contents(run("whole") / "fluid/log.buoyantPimpleFoam"), "\nEnd\n"));
}

// Window n: the cup loses h (u_n - T_cells) through its top, the air receives
// h (u_(n-1) - T_cells), u_(n-1) the top's temperature it was given, which its
// mean temperature of the top shows in the next window.
// The wedge's faces span the areas the cup gives its top nodes, so the
// identity holds for the body of revolution as for the planar cup.
TEST_F(CooldownCoupledToOpenFoam, EachWindowsHeatBalancesBetweenTheTwoSides)
{
  for (const Pair &pair : {planar, revolving}) {
    SCOPED_TRACE(pair.run);
    const auto rows = history(pair.run);
    const auto heat = air_values(run(pair.run) / "fluid", "interfaceHeat");
    const auto top = air_values(run(pair.run) / "fluid", "interfaceTemperature");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(end_time / window));
    for (std::size_t w = 0; w + 1 < rows.size(); ++w) {
      const double t = rows[w][0];
      SCOPED_TRACE("window ending at t = " + std::to_string(t));
      const double lost = rows[w][5], received = pair.revolution * at(heat, t);
      const double change = pair.top * (at(top, t + window) - at(top, t));
      ASSERT_TRUE(std::isfinite(received) && std::isfinite(change)) << "no line of the air at this time";
      if (w > 0) {
        EXPECT_GT(received, 0.0) << "the air takes heat from the warmer top";
      }
      EXPECT_NEAR(lost, received + wall_conductance * change, 1e-6 * lost + 1e-9);
    }
    // The top the air was given first is the cup's initial top, at 18 degrees.
    EXPECT_NEAR(at(top, window) - celsius_zero, 18.0, 1e-9);
    std::cout << pair.run << ": heat in the last window: the cup lost " << rows.back()[5]
              << ", the air received " << pair.revolution * at(heat, end_time) << '\n';
  }
}

// The cup's heat at 0 and 20 s (the heat capacities of case/cooldown/solid/cup.json)
// against the heat that left through its top and its other sides.
TEST_F(CooldownCoupledToOpenFoam, TheCupLosesWhatLeavesThroughItsBoundaries)
{
  const Mesh mesh(FEM_SOURCE_DIR "/case/generate_mesh/coffee_cup.txt",
                  FEM_SOURCE_DIR "/case/generate_mesh/coffee_cup_sd.txt");
  const std::vector<double> heat_capacity = {2.0e6, 4.184e6, 1200};
  std::vector<double> start(mesh.Nnodes(), 18.0);
  mesh.Init_Solution_mult(start, 1, [](double, double) { return 85.0; });
  std::vector<double> end;
  std::ifstream final_field(run("whole") / "solid/out/cup-final.txt");
  for (double value; final_field >> value;) end.push_back(value);
  ASSERT_EQ(end.size(), start.size());
  const auto held = [&](const std::vector<double> &u) {
    const std::vector<int> &ia = mesh.GetConnectivity();
    const std::vector<double> areas = ElementAreas(mesh);
    double sum = 0.0;
    for (int e = 0; e < mesh.Nelems(); ++e)
      sum += heat_capacity[mesh.ElementSubdomains()[e]] * areas[e] *
             (u[ia[3 * e]] + u[ia[3 * e + 1]] + u[ia[3 * e + 2]]) / 3.0;
    return sum;
  };
  double left = 0.0;
  for (const auto &row : history("whole")) left += window * (row[5] + row[6]);
  const double lost = held(start) - held(end);
  EXPECT_GT(lost, 0.0);
  EXPECT_NEAR(left, lost, 1e-9 * lost);
}

// Run on to 15 s and continued from the state both sides saved at 10 s (the
// cup's checkpoint, the air's fields), the run gives the windows of the
// uninterrupted one: the cup's history cut back to 10 s and continued, the
// air's later fields gone.
TEST_F(CooldownCoupledToOpenFoam, ContinuedRunCarriesOnAsTheUninterruptedOne)
{
  const auto whole = history("whole");
  const auto continued = history("parts");
  ASSERT_EQ(whole.size(), 40u);
  ASSERT_EQ(continued.size(), 40u);
  for (std::size_t w = 0; w < whole.size(); ++w) {
    SCOPED_TRACE("window " + std::to_string(w + 1));
    EXPECT_EQ(continued[w][0], whole[w][0]);
    EXPECT_NEAR(continued[w][1], whole[w][1], 1e-9) << "coffee average";
    EXPECT_NEAR(continued[w][5], whole[w][5], 1e-9 * std::abs(whole[w][5])) << "heat through the top";
  }
  const auto heat = air_values(run("parts") / "fluid", "interfaceHeat");
  ASSERT_EQ(heat.size(), 40u) << "one step of the air per window, the continued part's from 10 s on";
  EXPECT_NEAR(heat.rbegin()->second, air_values(run("whole") / "fluid", "interfaceHeat").rbegin()->second, 1e-9);
  EXPECT_TRUE(contains(file_contents(run("parts") / "solid/solid-heat.log"), "resuming at t = 10 s after 20 steps"))
      << file_contents(run("parts") / "solid/solid-heat.log");
}

// A planar cup under the wedge, or the other way round, is refused before
// anything runs (the check needs neither OpenFOAM nor preCICE).
TEST(CooldownRun, BothSidesMustModelTheSameBody)
{
  const ScratchDir dir;
  for (const char *options : {"--fluid fluid-wedge", "--solid cup-axisymmetric.json"}) {
    SCOPED_TRACE(options);
    const fs::path log = dir.path() / "log";
    EXPECT_EQ(run_cooldown(std::string("--end 1 ") + options, dir.path() / "run", log), 1);
    EXPECT_TRUE(contains(file_contents(log), "the two sides must model the same body")) << file_contents(log);
    EXPECT_FALSE(fs::exists(dir.path() / "run"));
  }
}

} // namespace
