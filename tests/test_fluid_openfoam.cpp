// The OpenFOAM fluid case alone (case/run-openfoam --fluid-only, the cup's top
// held at 70 degrees Celsius) for its first five steps: the interface patch,
// the #codeStream plug-in's value in the running solver, and the heat the
// air takes in, which is still pure conduction then. Skipped where OpenFOAM
// is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const double run_end = 0.05;               // five steps of 0.01 s
const double interface_temperature = 343.15;
const double room_temperature = 291.15;
const double cup_width = 0.084;            // the interface patch, 1 m deep

std::string read_file(const fs::path &file)
{
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

int shell(const std::string &command)
{
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string &word)
{
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string openfoam_env()
{
  const char *env = std::getenv("OPENFOAM_ENV");
  return env ? env : "/opt/openfoam-src/openfoam-env.sh";
}

// Why the run cannot happen here, or empty.
std::string missing_prerequisite()
{
  const std::string env = openfoam_env();
  if (!fs::exists(env))
    return "no OpenFOAM environment " + env + " (tools/prepare-openfoam.sh makes it)";
  if (shell("bash -c " + quoted("source " + quoted(env) +
                                " && command -v blockMesh buoyantPimpleFoam foamDictionary") + " > /dev/null 2>&1") != 0)
    return "OpenFOAM's programs are not installed (tools/prepare-openfoam.sh installs them)";
  if (geteuid() == 0 && shell("command -v setpriv > /dev/null") != 0)
    return "running as root without setpriv to run OpenFOAM as an unprivileged user";
  bool plugin_built = false;
  const fs::path plugin_dir = fs::path(FEM_BINARY_DIR) / "plugin";
  if (fs::is_directory(plugin_dir))
    for (const auto &entry : fs::directory_iterator(plugin_dir))
      plugin_built = plugin_built || entry.path().filename().string().rfind("libcodeStream_", 0) == 0;
  if (!plugin_built && shell("bash -c " + quoted("source " + quoted(env) + " && command -v wmake") + " > /dev/null 2>&1") != 0)
    return "no #codeStream library in " + plugin_dir.string() + " and no wmake to build it";
  return "";
}

// The value of column `column` in the line of a postProcessing table whose
// first column is `time` (the last such line), NaN if there is none.
double table_value(const fs::path &file, double time, int column)
{
  std::istringstream in(read_file(file));
  std::string line;
  double value = std::nan("");
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double t = 0, v = 0;
    fields >> t;
    for (int c = 1; c <= column; ++c) fields >> v;
    if (fields && std::abs(t - time) < 1e-9) value = v;
  }
  return value;
}

// One run of the fluid alone, shared by the tests of the suite.
class FluidAlone : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    skip_reason = missing_prerequisite();
    if (!skip_reason.empty()) return;
    std::string pattern = (fs::temp_directory_path() / "fluid-openfoam-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // The fluid runs as nobody when the test runs as root: it must reach the run directory.
    chmod(root.c_str(), 0755);
    status = shell("RUN_DIR=" + quoted(run_dir().string()) + " BUILD_DIR=" + quoted(FEM_BINARY_DIR) +
                   " RUN_OPENFOAM_TIMEOUT=600 " + quoted(FEM_SOURCE_DIR "/case/run-openfoam") + " --fluid-only " +
                   std::to_string(run_end) + " > " + quoted((root / "out").string()) + " 2>&1");
  }
  static void TearDownTestSuite()
  {
    if (!root.empty()) fs::remove_all(root);
  }
  void SetUp() override
  {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_EQ(status, 0) << read_file(root / "out");
  }

  static fs::path run_dir() { return root / "run"; }
  static fs::path fluid() { return run_dir() / "fluid-openfoam"; }
  static std::string solver_log() { return read_file(fluid() / "log.buoyantPimpleFoam"); }

  static inline fs::path root;
  static inline int status = -1;
  static inline std::string skip_reason;
};

TEST_F(FluidAlone, RunEndsAfterItsStepsWithTheInterfaceOverTheCupTop)
{
  const std::string log = solver_log();
  EXPECT_TRUE(contains(log, "\nEnd\n")) << log;
  EXPECT_TRUE(contains(read_file(root / "out"), "fluid exited with status 0"));
  // surfaceFieldValue reports the patch it integrates over: 56 faces of 0.084 m^2.
  EXPECT_TRUE(contains(log, "total faces   = 56\n")) << log;
  EXPECT_TRUE(contains(log, "total area    = 0.084\n")) << log;
  const fs::path temperature = fluid() / "postProcessing/interfaceTemperature/0/surfaceFieldValue.dat";
  EXPECT_NEAR(table_value(temperature, run_end, 1), interface_temperature, 1e-9);
}

TEST_F(FluidAlone, PluginValueReachesTheSolver)
{
  // The dictionary as OpenFOAM reads it.
  std::istringstream expanded(read_file(fluid() / "controlDict.expanded"));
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
  EXPECT_TRUE(contains(read_file(fluid() / "postProcessing/plumeProbes/0/T"), "# Probe 0 (0.0385 0.106 0)\n"));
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

  const double heat = table_value(fluid() / "postProcessing/interfaceHeat/0/surfaceFieldValue.dat", run_end, 1);
  EXPECT_NEAR(heat, expected, 0.1 * expected) << "W per metre of depth at t = " << run_end << " s";
  EXPECT_GT(heat, expected) << "the edges can only add heat";
}

} // namespace
