// case/heat-sink: the heat sink drawn in Gmsh, meshed from its .geo at test
// time. Its heat balance, computed here from the fields the run writes and
// the mesh alone: in every step the heat entering through the base equals
// the convective loss plus the heat stored, and after the hour the part is
// steady, losing what it takes in.
#include "case_run_support.h"
#include "run_guarded.h"
#include "gmsh_fixtures.h"
#include "test_files.h"
#include <fem/console.h>
#include <fem/gmsh_mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

namespace fs = std::filesystem;

const fs::path case_dir = fs::path(FEM_SOURCE_DIR) / "case" / "heat-sink";

// What the case file prescribes, written out again here.
constexpr double heat_flux = 5000;  // W/m^2 into the base's bottom
constexpr double coefficient = 25;  // W/(m^2 K) on the fins
constexpr double ambient = 25;      // C
const std::map<std::string, double> heat_capacity = {{"copper base", 3.45e6}, {"aluminium", 2.42e6}};

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
  const std::string::size_type at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The point field "temperature" of a .vtu file that fem::WriteVtu wrote.
std::vector<double> vtu_temperature(const fs::path &file)
{
  const std::string text = file_contents(file);
  const std::string::size_type array = text.find("Name=\"temperature\"");
  const std::string::size_type begin = text.find('>', array) + 1;
  const std::string::size_type end = text.find("</DataArray>", begin);
  std::istringstream numbers(text.substr(begin, end - begin));
  std::vector<double> values;
  for (double v; numbers >> v;) values.push_back(v);
  return values;
}

// The heat flows of the mesh's fields, per metre of depth.
class HeatBalance
{
public:
  explicit HeatBalance(const fem::GmshMesh &read) : _mesh(read.mesh)
  {
    for (const fem::GmshCurve &curve : read.curves) {
      if (curve.name == "heated") _heated = curve.edge_nodes;
      if (curve.name == "fins") _fins = curve.edge_nodes;
    }
    for (const int sd : _mesh.ElementSubdomains()) _capacity.push_back(heat_capacity.at(read.surface_names.at(sd + 1)));
  }

  // Heat entering through the base [W/m].
  double In() const
  {
    double length = 0.0;
    for (std::size_t k = 0; 2 * k < _heated.size(); ++k) length += Length(_heated[2 * k], _heated[2 * k + 1]);
    return heat_flux * length;
  }
  // Convective loss of the linear field u along the fins [W/m].
  double Loss(const std::vector<double> &u) const
  {
    double loss = 0.0;
    for (std::size_t k = 0; 2 * k < _fins.size(); ++k) {
      const int b = _fins[2 * k], c = _fins[2 * k + 1];
      loss += coefficient * Length(b, c) * ((u[b] + u[c]) / 2 - ambient);
    }
    return loss;
  }
  // Heat stored per second going from `before` to `after` in dt [W/m].
  double Stored(const std::vector<double> &before, const std::vector<double> &after, double dt) const
  {
    const std::vector<int> &ia = _mesh.GetConnectivity();
    double stored = 0.0;
    for (int e = 0; e < _mesh.Nelems(); ++e) {
      const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
      const double area = triangle_area(_mesh, e);
      const double change = (after[a] - before[a] + after[b] - before[b] + after[c] - before[c]) / 3;
      stored += _capacity[e] * area * change / dt;
    }
    return stored;
  }

private:
  double Length(int b, int c) const
  {
    const std::vector<double> &xc = _mesh.GetCoords();
    return std::hypot(xc[2 * c] - xc[2 * b], xc[2 * c + 1] - xc[2 * b + 1]);
  }

  const Mesh &_mesh;
  std::vector<int> _heated, _fins; // two nodes per edge
  std::vector<double> _capacity;   // per element
};

class HeatSink : public testing::Test
{
protected:
  void SetUp() override
  {
    fs::create_directories(dir.path() / "out");
    make_gmsh_mesh((case_dir / "heat-sink.geo").string(), (dir.path() / "out" / "heat-sink.msh").string(),
                   msh_flavours()[0]);
    fem::SetVerbosity(fem::Verbosity::quiet);
    read = fem::ReadGmshMesh((dir.path() / "out" / "heat-sink.msh").string());
    fem::SetVerbosity(fem::Verbosity::normal);
  }

  // Runs the case file with the edits into the scratch directory; returns solid-heat's status.
  int Run(const std::vector<std::pair<std::string, std::string>> &edits)
  {
    std::string json = file_contents(case_dir / "heat-sink.json");
    for (const auto &[from, to] : edits) json = replaced(json, from, to);
    const std::string file = dir.Write("heat-sink.json", json);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_guarded([&] { return RunCaseFile(file); });
    testing::internal::GetCapturedStdout();
    errors = testing::internal::GetCapturedStderr();
    return status;
  }

  ScratchDir dir;
  fem::GmshMesh read;
  std::string errors;
};

TEST_F(HeatSink, HeatInEqualsLossPlusStoredHeatInEveryStep)
{
  // Twenty steps with every field written, twice: from the start, where
  // storage takes most of the heat, and from the field at t = 300 s (about
  // two time constants), where loss and storage share it. A run from a final
  // field continues the run that wrote it exactly.
  ASSERT_EQ(Run({{"\"end\": 3600", "\"end\": 300"}, {"\"final\": \"out/final.txt\"", "\"final\": \"out/t300.txt\""}}), 0)
      << errors;
  const HeatBalance balance(read);
  const double in = balance.In();
  EXPECT_NEAR(in, heat_flux * 0.04, 1e-9); // the base is 40 mm wide
  for (const std::string start : {"start", "t300"}) {
    SCOPED_TRACE(start);
    std::vector<std::pair<std::string, std::string>> edits = {
        {"\"end\": 3600", "\"end\": 100"}, {"\"every\": 60", "\"every\": 1"}, {"\"vtk\": \"out/heat-sink\"", "\"vtk\": \"out/" + start + "\""}};
    if (start == "t300") edits.push_back({"\"initial\": {\"value\": 25}", "\"initial\": {\"file\": \"out/t300.txt\"}"});
    ASSERT_EQ(Run(edits), 0) << errors;
    std::vector<double> before = vtu_temperature(dir.path() / "out" / (start + "_000000.vtu"));
    ASSERT_EQ(static_cast<int>(before.size()), read.mesh.Nnodes());
    for (int step = 1; step <= 20; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, "_%06d.vtu", step);
      const std::vector<double> after = vtu_temperature(dir.path() / "out" / (start + suffix));
      ASSERT_EQ(after.size(), before.size());
      const double loss = balance.Loss(after), stored = balance.Stored(before, after, 5.0);
      EXPECT_GT(stored, 0.0);
      EXPECT_GT(loss, start == "t300" ? 100.0 : 0.0);
      EXPECT_LE(std::abs(in - loss - stored), 1e-10 * in) << "in " << in << ", loss " << loss << ", stored " << stored;
      before = after;
    }
  }
}

TEST_F(HeatSink, AfterTheHourThePartLosesWhatItTakesIn)
{
  // The case as it is: the last two fields (from a run one step shorter) are steady.
  ASSERT_EQ(Run({{"\"final\": \"out/final.txt\"", "\"final\": \"out/before-last.txt\""},
                 {"\"end\": 3600", "\"end\": 3595"}}),
            0)
      << errors;
  ASSERT_EQ(Run({}), 0) << errors;
  const auto numbers = [](const fs::path &file) {
    std::istringstream in(file_contents(file));
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
  };
  const std::vector<double> before = numbers(dir.path() / "out" / "before-last.txt");
  const std::vector<double> last = numbers(dir.path() / "out" / "final.txt");
  ASSERT_EQ(static_cast<int>(last.size()), read.mesh.Nnodes());
  const HeatBalance balance(read);
  const double in = balance.In(), loss = balance.Loss(last), stored = balance.Stored(before, last, 5.0);
  EXPECT_LE(std::abs(in - loss - stored), 1e-10 * in);
  EXPECT_LE(std::abs(stored), 1e-8 * in);
  EXPECT_LE(std::abs(in - loss), 1e-8 * in);
  // 720 steps; the part sits some 27 K above the air, hotter at the base.
  EXPECT_EQ(csv_rows(dir.path() / "out" / "history.csv").size(), 720u);
  const auto [coolest, hottest] = std::minmax_element(last.begin(), last.end());
  EXPECT_GT(*coolest, ambient + 20);
  EXPECT_LT(*hottest, ambient + 35);
  EXPECT_LT(read.mesh.GetCoords()[2 * (hottest - last.begin()) + 1], 0.002 + 1e-12); // in the copper
}

TEST_F(HeatSink, TheStationarySolveIsTheStateTheHourEndsIn)
{
  ASSERT_EQ(Run({}), 0) << errors;
  // The stationary case, run from the same directory.
  std::string json = file_contents(case_dir / "heat-sink-steady.json");
  const std::string file = dir.Write("heat-sink-steady.json", json);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_guarded([&] { return RunCaseFile(file); });
  testing::internal::GetCapturedStdout();
  errors = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << errors;
  const auto numbers = [](const fs::path &f) {
    std::istringstream in(file_contents(f));
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
  };
  const std::vector<double> hour = numbers(dir.path() / "out" / "final.txt");
  const std::vector<double> steady = numbers(dir.path() / "out" / "steady.txt");
  ASSERT_EQ(steady.size(), hour.size());
  for (std::size_t i = 0; i < steady.size(); ++i) EXPECT_NEAR(steady[i], hour[i], 1e-6) << "node " << i + 1;
  // Stationary: what enters through the base leaves through the fins.
  const HeatBalance balance(read);
  EXPECT_LE(std::abs(balance.In() - balance.Loss(steady)), 1e-10 * balance.In());
}

} // namespace
