// The OpenFOAM fluid case alone (case/run-openfoam --fluid-only, the cup's top
// held at 70 degrees Celsius) for its first five steps: the interface patch,
// the #codeStream plug-in's value in the running solver, and the heat the
// air takes in, which is still pure conduction then. Skipped where OpenFOAM
// is not installed.
#include "openfoam_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const double run_end = 0.05;               // five steps of 0.01 s
const double interface_temperature = 343.15;
const double room_temperature = 291.15;
const double cup_width = 0.084;            // the interface patch, 1 m deep

// The settled value at the run's end of column 1 of a postProcessing table, NaN if there is none.
double value_at_end(const fs::path &table)
{
  const auto values = settled_values(table, 1);
  const auto found = values.find(run_end);
  return found == values.end() ? std::nan("") : found->second;
}

// One run of the fluid alone, shared by the tests of the suite.
class FluidAlone : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    skip_reason = missing_openfoam();
    if (!skip_reason.empty()) return;
    scratch = std::make_unique<ScratchDir>();
    status = run_openfoam("--fluid-only " + std::to_string(run_end), run_dir(), scratch->path() / "out", 600);
  }
  static void TearDownTestSuite() { scratch.reset(); }
  void SetUp() override
  {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_EQ(status, 0) << file_contents(scratch->path() / "out");
  }

  static fs::path run_dir() { return scratch->path() / "run"; }
  static fs::path fluid() { return run_dir() / "fluid-openfoam"; }
  static std::string solver_log() { return file_contents(fluid() / "log.buoyantPimpleFoam"); }

  static inline std::unique_ptr<ScratchDir> scratch;
  static inline int status = -1;
  static inline std::string skip_reason;
};

TEST_F(FluidAlone, RunEndsAfterItsStepsWithTheInterfaceOverTheCupTop)
{
  const std::string log = solver_log();
  EXPECT_TRUE(contains(log, "\nEnd\n")) << log;
  EXPECT_TRUE(contains(file_contents(scratch->path() / "out"), "fluid exited with status 0"));
  // surfaceFieldValue reports the patch it integrates over: 56 faces of 0.084 m^2.
  EXPECT_TRUE(contains(log, "total faces   = 56\n")) << log;
  EXPECT_TRUE(contains(log, "total area    = 0.084\n")) << log;
  EXPECT_NEAR(value_at_end(fluid() / "postProcessing/interfaceTemperature/0/surfaceFieldValue.dat"),
              interface_temperature, 1e-9);
}

TEST_F(FluidAlone, PluginValueReachesTheSolver)
{
  // The dictionary as OpenFOAM reads it.
  std::istringstream expanded(file_contents(fluid() / "controlDict.expanded"));
  std::string line, rim_line;
  while (std::getline(expanded, line))
    if (contains(line, "rimX")) rim_line = line;
  std::istringstream words(rim_line);
  std::string keyword, value;
  words >> keyword >> value;
  EXPECT_EQ(value, "0.0385;") << rim_line;

  // The solver loaded the library, found it built (no compilation when the
  // build holds it), and placed its rim probe at the value.
  const std::string log = solver_log();
  EXPECT_TRUE(contains(log, "Using #codeStream with")) << log;
  EXPECT_TRUE(contains(file_contents(fluid() / "postProcessing/plumeProbes/0/T"), "# Probe 0 (0.0385 0.106 0)\n"));
}

// Over the first hundredths of a second the heat has not yet gone far from
// the cup's top and the air has not started to move: the flux density is that
// into a still half-space whose surface jumps from the room's temperature,
// k dT / sqrt(pi alpha t). The cup's edges (the heat also spreads sideways)
// and five implicit Euler steps add a few per cent.
TEST_F(FluidAlone, EarlyHeatIsConductionIntoStillAir)
{
  const double cp = 1005, mu = 1.81e-5, prandtl = 0.713, molar_mass = 28.96, pressure = 101325;
  const double k = cp * mu / prandtl;
  const double rho = pressure / (8314.47 / molar_mass * room_temperature);
  const double alpha = k / (rho * cp);
  const double pi = std::acos(-1.0);
  const double expected = cup_width * k * (interface_temperature - room_temperature) / std::sqrt(pi * alpha * run_end);

  const double heat = value_at_end(fluid() / "postProcessing/interfaceHeat/0/surfaceFieldValue.dat");
  EXPECT_NEAR(heat, expected, 0.1 * expected) << "W per metre of depth at t = " << run_end << " s";
  EXPECT_GT(heat, expected) << "the edges can only add heat";
}

} // namespace
