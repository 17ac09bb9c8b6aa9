// The cup coupled to the OpenFOAM air for 20 s (case/run-openfoam 20): both
// participants end at preCICE's max-time, every window converges, and the
// interface is consistent, each side checked against what the other did.
// One run serves those tests: CTest starts this program once (not per test).
// And a run until the solid's stop rule (--until-stop) with a rule met
// after two windows. Skipped where OpenFOAM, preCICE or the adapter is absent.
#include "coupling_factory.h"
#include "run_guarded.h"
#include "openfoam_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int run_end = 20;               // seconds, windows of 1 s
const double cup_top = 0.105;         // y of the interface
const double celsius_zero = 273.15;   // the fluid's temperatures are in kelvin

// Rows of a whitespace-separated table after its header line.
std::vector<std::vector<double>> table_rows(const fs::path &file)
{
  std::vector<std::vector<double>> rows;
  std::istringstream lines(file_contents(file));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The mean over the cup's top of a nodal field of the cup mesh, each
// interface node weighted by its share of the line (half of each adjacent
// interface edge), as the solid weighs them.
double interface_mean(const fs::path &mesh_file, const fs::path &field_file)
{
  std::istringstream mesh(file_contents(mesh_file));
  int nodes = 0, dim = 0, elements = 0, vertices = 0;
  mesh >> nodes >> dim >> elements >> vertices;
  std::istringstream field(file_contents(field_file));
  std::vector<std::pair<double, double>> top; // x, value
  for (int n = 0; n < nodes; ++n) {
    double x = 0, y = 0, u = 0;
    mesh >> x >> y;
    field >> u;
    if (std::abs(y - cup_top) < 1e-9) top.emplace_back(x, u);
  }
  if (!mesh || !field || top.size() < 2) return std::nan("");
  std::sort(top.begin(), top.end());
  double integral = 0.0;
  for (std::size_t i = 0; i + 1 < top.size(); ++i)
    integral += 0.5 * (top[i].second + top[i + 1].second) * (top[i + 1].first - top[i].first);
  return integral / (top.back().first - top.front().first);
}

// Why the coupled run cannot happen here, or empty.
std::string missing_prerequisite()
{
  if (!coupled_through_precice()) return "built without preCICE (not found, or FEM_COUPLING=standalone)";
  const std::string openfoam = missing_openfoam();
  return openfoam.empty() ? missing_adapter() : openfoam;
}

class CupCoupledToOpenFoam : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    skip_reason = missing_prerequisite();
    if (!skip_reason.empty()) return;
    scratch = std::make_unique<ScratchDir>();
    status = run_openfoam(std::to_string(run_end), run_dir(), out(), 1500);
  }
  static void TearDownTestSuite() { scratch.reset(); }
  void SetUp() override
  {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_EQ(status, 0) << file_contents(out());
  }

  static fs::path out() { return scratch->path() / "out"; }
  static fs::path run_dir() { return scratch->path() / "run"; }
  static fs::path fluid() { return run_dir() / "fluid-openfoam"; }
  static fs::path solid() { return run_dir() / "solid"; }
  // The solid's history, one row per window: t, coffee_average, hot_share,
  // iterations, solve_seconds, interface_heat.
  static std::vector<std::vector<double>> history() { return csv_rows(solid() / "out/cup-openfoam.csv"); }
  // The fluid's settled value of a function object's table at each time step.
  static std::map<double, double> fluid_values(const std::string &function_object)
  {
    return settled_values(fluid() / "postProcessing" / function_object / "0/surfaceFieldValue.dat", 1);
  }

  static inline std::unique_ptr<ScratchDir> scratch;
  static inline int status = -1;
  static inline std::string skip_reason;
};

TEST_F(CupCoupledToOpenFoam, BothParticipantsEndAtMaxTime)
{
  const std::string output = file_contents(out());
  EXPECT_TRUE(contains(output, "run-openfoam: fluid exited with status 0")) << output;
  EXPECT_TRUE(contains(output, "run-openfoam: solid exited with status 0")) << output;
  EXPECT_TRUE(contains(file_contents(fluid() / "log.buoyantPimpleFoam"), "\nEnd\n"));
  const std::string solid_log = file_contents(solid() / "solid-heat.log");
  EXPECT_TRUE(contains(solid_log, "the coupling ended at t = 20 s")) << solid_log;
  const auto rows = history();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(run_end));
  for (int w = 0; w < run_end; ++w) EXPECT_DOUBLE_EQ(rows[w][0], w + 1.0);
}

// preCICE's iteration logs of both participants (the solid, second, checks
// convergence): one line per window with its iterations and whether the
// convergence measures were met, which must happen before the limit.
TEST_F(CupCoupledToOpenFoam, EveryWindowConvergesWithinTheIterationLimit)
{
  std::smatch limit;
  const std::string config = file_contents(run_dir() / "precice-config-openfoam.xml");
  ASSERT_TRUE(std::regex_search(config, limit, std::regex("<max-iterations value=\"([0-9]+)\"")));
  const int max_iterations = std::stoi(limit[1]);

  const auto solid_windows = table_rows(solid() / "precice-Solid-iterations.log");
  const auto fluid_windows = table_rows(fluid() / "precice-Fluid-iterations.log");
  ASSERT_EQ(solid_windows.size(), static_cast<std::size_t>(run_end));
  ASSERT_EQ(fluid_windows.size(), solid_windows.size());
  std::ostringstream counts;
  for (std::size_t w = 0; w < solid_windows.size(); ++w) {
    const auto &row = solid_windows[w]; // window, total, iterations, converged, ...
    SCOPED_TRACE("window " + std::to_string(w + 1));
    EXPECT_EQ(row[0], w + 1.0);
    EXPECT_EQ(row[3], 1.0) << "not converged";
    EXPECT_LE(row[2], max_iterations);
    EXPECT_EQ(fluid_windows[w][2], row[2]) << "both participants count the same iterations";
    counts << ' ' << row[2];
  }
  std::cout << "iterations per window:" << counts.str() << '\n';
}

// What the solid read at the end of the last window fixes its interface
// nodes: their mean (in the final field) against the face-area mean of the
// temperature the fluid wrote there.
TEST_F(CupCoupledToOpenFoam, SolidReadTheTemperatureTheFluidWrote)
{
  const double solid_mean = interface_mean(FEM_SOURCE_DIR "/case/generate_mesh/coffee_cup.txt",
                                           solid() / "out/cup-openfoam-final.txt");
  const auto fluid = fluid_values("interfaceTemperature");
  ASSERT_TRUE(fluid.count(run_end));
  const double fluid_mean = fluid.at(run_end) - celsius_zero;
  std::cout << "mean interface temperature at " << run_end << " s: solid " << solid_mean << " C, fluid "
            << fluid_mean << " C\n";
  EXPECT_NEAR(solid_mean, fluid_mean, 0.5);
}

// The heat the solid wrote for each window (the reactions of its interface
// nodes, W per metre of depth) against the mean over the window's time steps
// of the heat the fluid received through its patch (wallHeatFlux integrated):
// the fluid takes the window's flux over the whole window.
TEST_F(CupCoupledToOpenFoam, FluidReceivedTheHeatTheSolidWrote)
{
  const auto rows = history();
  const auto fluid = fluid_values("interfaceHeat");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(run_end));
  for (int w = 1; w <= run_end; ++w) {
    double sum = 0.0;
    int steps = 0;
    for (auto it = fluid.upper_bound(w - 1 + 1e-9); it != fluid.end() && it->first <= w + 1e-9; ++it) {
      sum += it->second;
      ++steps;
    }
    SCOPED_TRACE("window " + std::to_string(w));
    ASSERT_EQ(steps, 100) << "fluid steps of 0.01 s";
    const double solid_heat = rows[w - 1][5];
    const double fluid_heat = sum / steps;
    EXPECT_GT(solid_heat, 0.0) << "the coffee is warmer than the room";
    EXPECT_NEAR(fluid_heat, solid_heat, 0.01 * solid_heat);
    if (w == run_end)
      std::cout << "heat in the last window: solid " << solid_heat << " W/m, fluid " << fluid_heat << " W/m\n";
  }
}

// The #codeStream entry's value in the dictionary OpenFOAM expands and in the
// one the running solver prints at its first write time (10 s), where the
// entry was replaced by what the plug-in's library wrote, and at the probe.
TEST_F(CupCoupledToOpenFoam, PluginValueReachesTheRunningSolver)
{
  const std::regex rim_line("\n\\s*rimX\\s+0\\.0385;\n");
  EXPECT_TRUE(std::regex_search(file_contents(fluid() / "controlDict.expanded"), rim_line));
  const std::string log = file_contents(fluid() / "log.buoyantPimpleFoam");
  const std::size_t printed = log.find("writeDictionary solverDictionaries write:");
  ASSERT_NE(printed, std::string::npos);
  EXPECT_TRUE(std::regex_search(log.substr(printed, 20000), rim_line)) << log.substr(printed, 20000);
  EXPECT_TRUE(contains(log, "Using #codeStream with"));
  EXPECT_TRUE(contains(file_contents(fluid() / "postProcessing/plumeProbes/0/T"), "# Probe 0 (0.0385 0.106 0)\n"));
}

// cup-openfoam.json with a stop rule met after the second window (at most
// 77.7 % of the coffee above 84.9 degrees Celsius: 77.9 % after the first,
// 77.6 % after the second, on the committed mesh) and its paths made
// absolute, for a run outside solid/.
nlohmann::json early_stopping_cup(const fs::path &run_dir)
{
  const fs::path solid = FEM_SOURCE_DIR "/case/solid";
  nlohmann::json cup = nlohmann::json::parse(file_contents(solid / "cup-openfoam.json"));
  for (auto *path : {&cup["mesh"], &cup["subdomains"], &cup["initial"]["file"]})
    *path = (solid / path->get<std::string>()).lexically_normal().string();
  cup["coupling"]["config"] = (run_dir / "precice-config-openfoam.xml").string();
  cup["stop"] = {{"subdomain", 2}, {"above", 84.9}, {"share", 77.7}};
  cup["output"] = {{"history", (run_dir / "early-stop.csv").string()}};
  return cup;
}

// The solid's stop rule ends the run: the fluid, already in its next window,
// is ended (or fails on the closed connection) and the run succeeds.
TEST(CupCoupledToOpenFoamUntilStop, TheSolidsStopRuleEndsTheRun)
{
  const std::string skip_reason = missing_prerequisite();
  if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
  const ScratchDir scratch;
  const fs::path run_dir = scratch.path() / "run", case_file = scratch.path() / "early-stop.json";
  std::ofstream(case_file) << early_stopping_cup(run_dir).dump(2);

  const int status = run_openfoam("--until-stop", run_dir, scratch.path() / "out", 600,
                                  "SOLID_CASE=" + shell_word(case_file.string()));
  const std::string output = file_contents(scratch.path() / "out");
  ASSERT_EQ(status, 0) << output;
  EXPECT_TRUE(contains(output, "run-openfoam: solid exited with status 0")) << output;
  EXPECT_TRUE(contains(output, "run-openfoam: fluid was ended by run-openfoam after solid had finished") ||
              contains(output, "which does not count: solid ended the run normally"))
      << output;
  const auto rows = csv_rows(run_dir / "early-stop.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GT(rows[0][2], 77.7);
  EXPECT_LE(rows[1][2], 77.7);
}

} // namespace
