// case/partitioned-heat: two solid-heat participants coupled through preCICE,
// checked against the manufactured solution, the undivided problem solved in
// one run, and the balance of the heat that crosses the interface.
#include "coupling_factory.h"
#include "run_guarded.h"
#include "test_files.h"
#include <fem/geom.h>
#include <fem/loads.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Node coordinates of a mesh file and the field of a final-field file.
struct Field {
  std::vector<double> x, y, u;
};

Field read_field(const fs::path &mesh, const fs::path &values)
{
  Field f;
  std::istringstream m(file_contents(mesh));
  int nnode = 0, ndim = 0, nelem = 0, nvert = 0;
  m >> nnode >> ndim >> nelem >> nvert;
  f.x.resize(nnode);
  f.y.resize(nnode);
  for (int n = 0; n < nnode; ++n) m >> f.x[n] >> f.y[n];
  std::istringstream v(file_contents(values));
  for (double value; v >> value;) f.u.push_back(value);
  return f;
}

double exact(double x, double y, double t) { return 1 + x * x + 3 * y * y + 1.2 * t; }

double largest_error(const Field &f, double t)
{
  double largest = 0.0;
  for (std::size_t n = 0; n < f.u.size(); ++n)
    largest = std::max(largest, std::abs(f.u[n] - exact(f.x[n], f.y[n], t)));
  return largest;
}

// The nodes of `part` at the same place in `whole` (within 1e-12): the largest difference.
double largest_difference(const Field &part, const Field &whole)
{
  std::map<std::pair<long long, long long>, double> at;
  const auto key = [](double x, double y) {
    return std::make_pair(std::llround(x * 1e9), std::llround(y * 1e9));
  };
  for (std::size_t n = 0; n < whole.u.size(); ++n) at[key(whole.x[n], whole.y[n])] = whole.u[n];
  double largest = 0.0;
  for (std::size_t n = 0; n < part.u.size(); ++n)
    largest = std::max(largest, std::abs(part.u[n] - at.at(key(part.x[n], part.y[n]))));
  return largest;
}

class PartitionedHeat : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!coupled_through_precice())
      GTEST_SKIP() << "built without preCICE (not found, or FEM_COUPLING=standalone)";
  }

  // Runs case/partitioned-heat/run with the options into the scratch directory.
  int Run(const std::string &options, const std::string &out)
  {
    const std::string command = "SOLID_HEAT='" FEM_BINARY_DIR "/driver/solid-heat' RUN_COUPLED_TIMEOUT=120 '" FEM_SOURCE_DIR
                                "/case/partitioned-heat/run' " + options + " --out '" + (dir.path() / out).string() +
                                "' > '" + (dir.path() / (out + ".log")).string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Field Half(const std::string &out, const std::string &side, const std::string &role) const
  {
    return read_field(dir.path() / out / side / (side + ".txt"), dir.path() / out / side / (role + "-u.txt"));
  }

  ScratchDir dir;
};

struct Roles {
  const char *options;
  const char *left;
  const char *right;
};

TEST_F(PartitionedHeat, ImplicitCouplingGivesTheUndividedSolution)
{
  // The undivided domain, solved by one solid-heat with the same mesh.
  fs::copy(FEM_SOURCE_DIR "/case/partitioned-heat/single", dir.path() / "single");
  const std::string single = "cd '" + (dir.path() / "single").string() + "' && '" FEM_BINARY_DIR
                             "/driver/solid-heat' case.json > single.log 2>&1";
  ASSERT_EQ(std::system(single.c_str()), 0) << file_contents(dir.path() / "single/single.log");
  const Field whole = read_field(dir.path() / "single/whole.txt", dir.path() / "single/single-u.txt");

  for (const Roles &roles : {Roles{"", "dirichlet", "neumann"}, Roles{"--swap", "neumann", "dirichlet"}}) {
    SCOPED_TRACE(std::string("left ") + roles.left);
    const std::string out = std::string("implicit-") + roles.left;
    ASSERT_EQ(Run(roles.options, out), 0) << file_contents(dir.path() / (out + ".log"));
    for (const auto &[side, role] : {std::make_pair("left", roles.left), std::make_pair("right", roles.right)}) {
      const Field half = Half(out, side, role);
      ASSERT_EQ(half.u.size(), 121u) << side;
      EXPECT_LE(largest_error(half, 1.0), 1e-8) << side;
      EXPECT_LE(largest_difference(half, whole), 1e-8) << side;
    }

    // Ten windows; the heat the Dirichlet side gives off through the interface
    // in each is what the Neumann side takes in.
    const fs::path base = dir.path() / out;
    const fs::path dirichlet_history =
        base / (roles.left == std::string("dirichlet") ? "left" : "right") / "dirichlet-history.csv";
    const fs::path neumann_history =
        base / (roles.left == std::string("neumann") ? "left" : "right") / "neumann-history.csv";
    const auto dirichlet = csv_rows(dirichlet_history);
    const auto neumann = csv_rows(neumann_history);
    const std::size_t given_heat = csv_column(dirichlet_history, "interface_heat");
    const std::size_t taken_heat = csv_column(neumann_history, "interface_heat");
    ASSERT_EQ(dirichlet.size(), 10u);
    ASSERT_EQ(neumann.size(), 10u);
    for (std::size_t w = 0; w < 10; ++w) {
      const double given = dirichlet[w][given_heat], taken = -neumann[w][taken_heat];
      EXPECT_NEAR(dirichlet[w][0], 0.1 * (w + 1), 1e-12);
      EXPECT_GT(std::abs(given), 1.0) << "window " << w + 1; // heat does cross
      EXPECT_LE(std::abs(given - taken), 1e-10 * std::abs(given)) << "window " << w + 1;
    }

    // Every window converged within preCICE's iteration limit.
    const std::string iterations =
        file_contents(base / (roles.left == std::string("dirichlet") ? "left" : "right") /
                      "precice-Dirichlet-iterations.log");
    std::istringstream rows(iterations);
    std::string header;
    std::getline(rows, header);
    int windows = 0;
    for (int window, total, count, converged; rows >> window >> total >> count >> converged; ++windows)
      EXPECT_EQ(converged, 1) << "window " << window;
    EXPECT_EQ(windows, 10);
  }
}

TEST_F(PartitionedHeat, BodiesOfRevolutionCoupleToTheUndividedSolution)
{
  // The cylinder of radius 2, cut at radius 1: the Dirichlet side writes its
  // reactions over the nodes' shares of the interface's area (2 pi r ds), the
  // Neumann side takes them back the same way, so the two halves solve the
  // undivided body's equations.
  fs::copy(FEM_SOURCE_DIR "/case/partitioned-heat/single", dir.path() / "single");
  std::string text = file_contents(dir.path() / "single/case.json");
  text = "{\"geometry\": \"axisymmetric\"," + text.substr(text.find('{') + 1);
  const std::string::size_type source = text.find("\"1.2 - 2 - 6\"");
  ASSERT_NE(source, std::string::npos);
  text.replace(source, 13, "\"1.2 - 4 - 6\"");
  std::ofstream(dir.path() / "single/case.json") << text;
  const std::string single = "cd '" + (dir.path() / "single").string() + "' && '" FEM_BINARY_DIR
                             "/driver/solid-heat' case.json > single.log 2>&1";
  ASSERT_EQ(std::system(single.c_str()), 0) << file_contents(dir.path() / "single/single.log");
  const Field whole = read_field(dir.path() / "single/whole.txt", dir.path() / "single/single-u.txt");

  for (const Roles &roles : {Roles{"", "dirichlet", "neumann"}, Roles{"--swap", "neumann", "dirichlet"}}) {
    SCOPED_TRACE(std::string("left ") + roles.left);
    const std::string out = std::string("revolution-") + roles.left;
    ASSERT_EQ(Run(std::string("--axisymmetric ") + roles.options, out), 0) << file_contents(dir.path() / (out + ".log"));
    for (const auto &[side, role] : {std::make_pair("left", roles.left), std::make_pair("right", roles.right)})
      EXPECT_LE(largest_difference(Half(out, side, role), whole), 1e-8) << side;
    const fs::path base = dir.path() / out;
    const fs::path dirichlet_csv =
        base / (roles.left == std::string("dirichlet") ? "left" : "right") / "dirichlet-history.csv";
    const fs::path neumann_csv =
        base / (roles.left == std::string("neumann") ? "left" : "right") / "neumann-history.csv";
    const auto dirichlet = csv_rows(dirichlet_csv), neumann = csv_rows(neumann_csv);
    const std::size_t dirichlet_heat = csv_column(dirichlet_csv, "interface_heat");
    const std::size_t neumann_heat = csv_column(neumann_csv, "interface_heat");
    ASSERT_EQ(dirichlet.size(), 10u);
    ASSERT_EQ(neumann.size(), 10u);
    for (std::size_t w = 0; w < 10; ++w)
      EXPECT_LE(std::abs(dirichlet[w][dirichlet_heat] + neumann[w][neumann_heat]),
                1e-10 * std::abs(dirichlet[w][dirichlet_heat]))
          << "window " << w + 1;
  }
}

// Each half's history accounts for the heat it gained: its source (1.2 - 2 - 6
// per unit area) less what left through the interface and through its own
// Dirichlet sides, window by window. The heat through those sides is near
// that of the exact solution, k grad u . n over them: 6 entering through y = 1
// on either half and 4 more through x = 2 on the right.
TEST_F(PartitionedHeat, HistoriesAccountForTheHeatEachHalfGained)
{
  ASSERT_EQ(Run("", "balance"), 0) << file_contents(dir.path() / "balance.log");
  for (const auto &[side, role, entering] : {std::make_tuple("left", "dirichlet", 6.0),
                                             std::make_tuple("right", "neumann", 10.0)}) {
    SCOPED_TRACE(side);
    const fs::path half = dir.path() / "balance" / side;
    const Mesh mesh((half / (std::string(side) + ".txt")).string());
    const Field end = Half("balance", side, role);
    const std::vector<int> &ia = mesh.GetConnectivity();
    const std::vector<double> areas = ElementAreas(mesh);
    double gained = 0.0;
    for (int e = 0; e < mesh.Nelems(); ++e)
      for (int k = 0; k < 3; ++k) {
        const int n = ia[3 * e + k];
        gained += areas[e] * (end.u[n] - exact(end.x[n], end.y[n], 0.0)) / 3.0;
      }

    const fs::path csv = half / (std::string(role) + "-history.csv");
    const auto rows = csv_rows(csv);
    const std::size_t interface = csv_column(csv, "interface_heat"), boundary = csv_column(csv, "boundary_heat");
    ASSERT_EQ(rows.size(), 10u);
    double accounted = 0.0, t = 0.0;
    for (const auto &row : rows) {
      accounted += (row[0] - t) * ((1.2 - 2 - 6) * 1.0 - row[interface] - row[boundary]);
      EXPECT_NEAR(-row[boundary], entering, 0.05 * entering) << "t = " << row[0];
      t = row[0];
    }
    EXPECT_NEAR(accounted, gained, 1e-10 * std::abs(gained));
  }
}

TEST_F(PartitionedHeat, TwoStepsPerWindowKeepTheSolution)
{
  // Each participant takes steps of 0.05 in windows of 0.1, with the
  // matrices of its step and the interface values interpolated in time.
  ASSERT_EQ(Run("--substeps 2", "substeps"), 0) << file_contents(dir.path() / "substeps.log");
  for (const auto &[side, role] : {std::make_pair("left", "dirichlet"), std::make_pair("right", "neumann")}) {
    EXPECT_LE(largest_error(Half("substeps", side, role), 1.0), 1e-8) << side;
    const auto history = csv_rows(dir.path() / "substeps" / side / (std::string(role) + "-history.csv"));
    ASSERT_EQ(history.size(), 20u) << side;
    EXPECT_NEAR(history[0][0], 0.05, 1e-12);
  }
}

TEST_F(PartitionedHeat, ExplicitCouplingApproachesTheSolutionAsTheStepShrinks)
{
  std::vector<double> errors;
  for (const char *step : {"0.1", "0.05", "0.025"}) {
    const std::string out = std::string("explicit-") + step;
    ASSERT_EQ(Run(std::string("--explicit --step ") + step, out), 0)
        << file_contents(dir.path() / (out + ".log"));
    errors.push_back(std::max(largest_error(Half(out, "left", "dirichlet"), 1.0),
                              largest_error(Half(out, "right", "neumann"), 1.0)));
  }
  // The lag of one window is an error of the order of the step.
  EXPECT_GT(errors[0], 1e-3);
  EXPECT_LT(errors[1], 0.85 * errors[0]);
  EXPECT_LT(errors[2], 0.85 * errors[1]);
}

// The right half at 7 x 7 cells against the left at 10 x 10: the interface
// nodes lie apart, and all the error comes from the mappings (matching meshes
// give the solution to 1e-8). Nearest-neighbor hands each node the value of
// the nearest one across, off by up to the slope 6y times half a spacing;
// nearest-projection interpolates along the edges each side registers, off by
// the interpolation error of 2 + 3y^2, 6 h^2 / 8 = 0.015 on the coarser side.
TEST_F(PartitionedHeat, NonMatchingHalvesProjectOntoTheRegisteredEdges)
{
  std::map<std::string, std::map<std::string, double>> errors; // mapping -> side -> error
  for (const char *mapping : {"nearest-neighbor", "nearest-projection"}) {
    SCOPED_TRACE(mapping);
    const std::string out = mapping;
    ASSERT_EQ(Run(std::string("--nonmatching --mapping ") + mapping, out), 0)
        << file_contents(dir.path() / (out + ".log"));
    for (const auto &[side, role] : {std::make_pair("left", "dirichlet"), std::make_pair("right", "neumann")}) {
      const Field half = Half(out, side, role);
      ASSERT_EQ(half.u.size(), side == std::string("left") ? 121u : 64u) << side;
      errors[mapping][side] = largest_error(half, 1.0);
      // preCICE has the edges it projects onto.
      EXPECT_FALSE(contains(file_contents(dir.path() / out / side / "solid-heat.log"), "does not contain edges"))
          << side;
    }
  }
  for (const char *side : {"left", "right"}) {
    SCOPED_TRACE(side);
    EXPECT_GT(errors["nearest-neighbor"][side], 0.1);
    EXPECT_LT(errors["nearest-projection"][side], 0.02);
    EXPECT_LT(errors["nearest-projection"][side], 0.1 * errors["nearest-neighbor"][side]);
  }
}

} // namespace
