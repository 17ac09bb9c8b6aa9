// Runs of case files against manufactured solutions, the built-in cup run's
// reports, and what a run writes, warns and refuses.
#include "case_output.h"
#include "case_run_support.h"
#include "coupling_factory.h"
#include "run_guarded.h"
#include <fem/input_error.h>
#include "mesh_test_support.h"
#include "rectangle_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <omp.h>
#include <sstream>
#include <sys/wait.h>

namespace {

std::string read_text(const std::filesystem::path &file)
{
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// A unit square of n x n cells written into a scratch directory, with the case
// file text given; returns the case file's path.
struct SquareCase {
  SquareCase(int n, const std::string &json)
  {
    WriteRectangleMesh((dir.path() / "square.txt").string(), (dir.path() / "square_sd.txt").string(),
                       0.0, 1.0, 0.0, 1.0, n, n);
    file = dir.Write("case.json", json);
  }
  Mesh LoadMesh() const
  {
    return Mesh((dir.path() / "square.txt").string(), (dir.path() / "square_sd.txt").string());
  }
  ScratchDir dir;
  std::string file;
};

// ---------------------------------------------------------------------------
// u = 1 + x^2 + 3y^2 + 1.2t solves u_t = div grad u - 6.8 (k = rho c = 1). On the
// rectangle mesh (right triangles, one diagonal direction) the linear element
// reproduces its nodal values exactly, and implicit Euler is exact for a
// solution linear in t: the discrete solution is u to rounding.

struct PolynomialRun {
  const char *what;
  const char *solver;
  double step;
  double end;
  double tolerance; // of the largest nodal error at the end (u is between 1 and 6.2)
};

std::string polynomial_case(const PolynomialRun &run)
{
  std::ostringstream s;
  s << R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
    "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
    "initial": {"value": "1 + x^2 + 3*y^2"},
    "source": "1.2 - 2 - 6",
    "boundary": [{"where": "outer", "type": "dirichlet", "value": "1 + x^2 + 3*y^2 + 1.2*t"}],
    "time": {"step": )"
    << run.step << R"(, "end": )" << run.end << R"(},
    "solver": )" << run.solver << R"(,
    "output": {"final": "u_end.txt"}})";
  return s.str();
}

TEST(CaseRun, PolynomialSolutionIsReproducedToTheSolverAccuracy)
{
  const std::vector<PolynomialRun> runs = {
      {"direct", R"({"method": "direct"})", 0.1, 1.0, 1e-10},
      {"cg from the previous field", R"({"method": "cg", "start": "previous"})", 0.1, 1.0, 1e-6},
      {"jacobi from the previous field", R"({"method": "jacobi", "start": "previous"})", 0.1, 1.0, 1e-6},
      // 1.05 is no multiple of the step: the last step of 0.05 needs its own matrices.
      {"direct, last step shorter", R"({"method": "direct"})", 0.1, 1.05, 1e-10},
      {"direct, steps of 0.3 to 1", R"({"method": "direct"})", 0.3, 1.0, 1e-10},
  };
  for (const PolynomialRun &run : runs) {
    SCOPED_TRACE(run.what);
    const SquareCase square(8, polynomial_case(run));
    const CaseOutcome outcome = run_case_file(square.file);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const Mesh mesh = square.LoadMesh();
    const std::vector<double> u = read_numbers((square.dir.path() / "u_end.txt").string());
    ASSERT_EQ(static_cast<int>(u.size()), mesh.Nnodes());
    const std::vector<double> &xc = mesh.GetCoords();
    double largest = 0.0;
    for (int n = 0; n < mesh.Nnodes(); ++n) {
      const double x = xc[2 * n], y = xc[2 * n + 1];
      largest = std::max(largest, std::abs(u[n] - (1 + x * x + 3 * y * y + 1.2 * run.end)));
    }
    EXPECT_LE(largest, run.tolerance);
  }
}

// ---------------------------------------------------------------------------
// u = (1 + t/2) e^x cos(2y) with a Neumann side (x = 1), a Robin side (y = 1,
// coefficient 2) and Dirichlet values on the others: linear elements converge
// in L2 at second order. u is linear in t, so the time steps add no error of
// their own and the spatial order shows at a moderate step.

double smooth_solution(double x, double y, double t)
{
  return (1 + t / 2) * std::exp(x) * std::cos(2 * y);
}

const char *const smooth_case = R"json({"mesh": "square.txt", "subdomains": "square_sd.txt",
  "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
  "initial": {"value": "exp(x)*cos(2*y)"},
  "source": "exp(x)*cos(2*y) * (0.5 + 3*(1 + t/2))",
  "boundary": [
    {"where": "x > 1 - 1e-9", "type": "neumann", "flux": "(1 + t/2)*exp(x)*cos(2*y)"},
    {"where": "y > 1 - 1e-9", "type": "robin", "coefficient": 2,
     "ambient": "(1 + t/2)*exp(x)*(cos(2*y) - sin(2*y))"},
    {"where": "outer", "type": "dirichlet", "value": "(1 + t/2)*exp(x)*cos(2*y)"}],
  "time": {"step": 0.05, "end": 0.5},
  "output": {"final": "u_end.txt"}})json";

// The L2 norm of the nodal error, integrated with the linear interpolant by the vertex rule.
double l2_error(const Mesh &mesh, const std::vector<double> &u, double t)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  double sum = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const double area = triangle_area(mesh, e);
    for (const int n : {ia[3 * e], ia[3 * e + 1], ia[3 * e + 2]}) {
      const double error = u[n] - smooth_solution(xc[2 * n], xc[2 * n + 1], t);
      sum += area / 3 * error * error;
    }
  }
  return std::sqrt(sum);
}

TEST(CaseRun, RobinAndNeumannSidesConvergeAtSecondOrder)
{
  std::vector<double> errors;
  for (const int n : {8, 16, 32, 64}) {
    const SquareCase square(n, smooth_case);
    const CaseOutcome outcome = run_case_file(square.file);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    errors.push_back(l2_error(square.LoadMesh(), read_numbers((square.dir.path() / "u_end.txt").string()), 0.5));
  }
  for (std::size_t k = 1; k < errors.size(); ++k) {
    SCOPED_TRACE("h = 1/" + std::to_string(8 << k));
    EXPECT_NEAR(errors[k - 1] / errors[k], 4.0, 0.4) << errors[k - 1] << " -> " << errors[k];
  }
}

// ---------------------------------------------------------------------------
// The bundled case/solid/cup.json on the small cup mesh gives the report lines
// of the built-in run on that mesh (kept in tests/data by the built-in run's
// own test, with the field 0 outside the coffee).

TEST(CaseRun, CupCaseFileGivesTheReportsOfTheBuiltInRun)
{
  ScratchDir dir;
  dir.Write("case/generate_mesh/coffee_cup.txt", read_text(data_file("small_cup.txt")));
  dir.Write("case/generate_mesh/coffee_cup_sd.txt", read_text(data_file("small_cup_sd.txt")));
  const Mesh mesh(data_file("small_cup.txt"));
  std::string field;
  for (int n = 0; n < mesh.Nnodes(); ++n) field += "0\n";
  dir.Write("case/solid/uv_1.txt", field);
  const std::string file = dir.Write(
      "case/solid/cup.json", read_text(std::string(FEM_SOURCE_DIR) + "/case/solid/cup.json"));

  const CaseOutcome outcome = run_case_file(file);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> reports;
  for (const std::string &line : lines_of(outcome.out))
    if (line.rfind("Average coffee temperature: ", 0) == 0 ||
        line.rfind("% of elements above temperature ", 0) == 0)
      reports.push_back(line);
  EXPECT_EQ(reports, lines_of(read_text(data_file("small_cup_reports.txt"))));
}

// ---------------------------------------------------------------------------
// Outputs: the VTK series, the history and the final field, which a second
// run starts from and continues exactly.

const char *const cooling_square = R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
  "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
  "initial": {"value": 50},
  "boundary": [{"where": "outer", "type": "robin", "coefficient": 10, "ambient": 20}],
  "time": {"step": 0.01, "end": END},
  "output": {"vtk": "out/square", "every": 4, "history": "history.csv", "final": "FINAL"}})";

std::string cooling_case(const std::string &end, const std::string &final_field,
                         const std::string &initial = "")
{
  std::string json = cooling_square;
  json.replace(json.find("END"), 3, end);
  json.replace(json.find("FINAL"), 5, final_field);
  if (!initial.empty())
    json.replace(json.find(R"("value": 50)"), 11, R"("file": ")" + initial + "\"");
  return json;
}

TEST(CaseRun, WritesTheSeriesTheHistoryAndAFinalFieldToStartFrom)
{
  const SquareCase square(4, cooling_case("0.1", "u_end.txt"));
  const CaseOutcome outcome = run_case_file(square.file);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::filesystem::path dir = square.dir.path();

  // Steps 0, 4 and 8, and the last one (10).
  const std::string pvd = read_text(dir / "out/square.pvd");
  for (const char *step : {"000000", "000004", "000008", "000010"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / ("out/square_" + std::string(step) + ".vtu"))) << step;
    EXPECT_NE(pvd.find("square_" + std::string(step) + ".vtu"), std::string::npos) << step;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out/square_000001.vtu"));

  const std::vector<std::string> history = lines_of(read_text(dir / "history.csv"));
  ASSERT_EQ(history.size(), 11u);
  EXPECT_EQ(history[0], "t,min,mean,max,iterations,solve_seconds");
  EXPECT_EQ(history[1].rfind("0.01,", 0), 0u);
  EXPECT_EQ(history[10].rfind("0.1,", 0), 0u);
  const std::vector<std::string> out = lines_of(outcome.out);
  EXPECT_NE(std::find_if(out.begin(), out.end(),
                         [](const std::string &l) { return l.rfind("t = 0.1 s: min ", 0) == 0; }),
            out.end());

  // Ten steps and then ten more from the final field are twenty steps.
  const std::string half = (dir / "u_end.txt").string();
  const std::string second = square.dir.Write("second.json", cooling_case("0.1", "u_second.txt", half));
  ASSERT_EQ(run_case_file(second).status, 0);
  const std::string whole = square.dir.Write("whole.json", cooling_case("0.2", "u_whole.txt"));
  ASSERT_EQ(run_case_file(whole).status, 0);
  EXPECT_EQ(read_numbers(dir / "u_second.txt"), read_numbers(dir / "u_whole.txt"));
}

// ---------------------------------------------------------------------------
// Warnings and refusals of a run.

TEST(CaseRun, SaysWhenAnIterativeSolveStopsAtItsCap)
{
  const SquareCase square(8, R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
    "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
    "initial": {"value": 50},
    "boundary": [{"where": "outer", "type": "dirichlet", "value": 20}],
    "time": {"step": 1, "end": 3},
    "solver": {"method": "jacobi", "start": "zero", "max_iterations": 3}})");
  const CaseOutcome outcome = run_case_file(square.file);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "solid-heat: warning: the jacobi solver stopped at its cap of 3 iterations without "
            "reaching the tolerance 1e-06 in 3 of 3 steps; the results may be inaccurate "
            "(\"direct\", or \"start\": \"previous\" with a larger \"max_iterations\", avoids it)\n");
}

TEST(CaseRun, WarnsAboutABoundaryEntryThatAppliesToNoEdge)
{
  const SquareCase square(2, R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
    "boundary": [{"where": "x > 5", "type": "dirichlet", "value": 20},
                 {"where": "outer", "type": "neumann", "flux": 0},
                 {"where": "y < 0.5", "type": "neumann", "flux": 1}],
    "time": {"step": 1, "end": 1}})");
  const CaseOutcome outcome = run_case_file(square.file);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "solid-heat: warning: " + square.file + ": /boundary/0 applies to no boundary edge (it "
            "selects none, or earlier entries take all it selects)\n"
            "solid-heat: warning: " + square.file + ": /boundary/2 applies to no boundary edge (it "
            "selects none, or earlier entries take all it selects)\n");
}

struct MismatchCase {
  const char *what;
  std::string json;
  std::string message; // after "<case file>: "
};

TEST(CaseRun, RefusesACaseThatDoesNotFitItsMeshBeforeTheFirstStep)
{
  const std::string head = R"({"mesh": "square.txt", "subdomains": "square_sd.txt", )";
  const std::string time = R"("time": {"step": 1, "end": 1})";
  const std::vector<MismatchCase> cases = {
      {"no material for the mesh's subdomain",
       head + R"("materials": {"2": {"conductivity": 1, "heat_capacity": 1}}, )" + time + "}",
       "/materials: the mesh has elements in subdomain 1, which has no material"},
      {"stop rule on an empty subdomain", head + R"("stop": {"subdomain": 2, "above": 50, "share": 60}, )" + time + "}",
       "/stop/subdomain: the mesh has no element in subdomain 2"},
      {"initial value of an empty subdomain", head + R"("initial": {"subdomains": {"3": 20}}, )" + time + "}",
       "/initial/subdomains/3: the mesh has no element in subdomain 3"},
      {"initial file too short", head + R"("initial": {"file": "short.txt"}, )" + time + "}", ""},
      {"a value that is not finite", head + R"json("boundary": [{"where": "outer", "type": "dirichlet", "value": "1/(x - x)"}], )json" + time + "}",
       "/boundary/0/value: \"1/(x - x)\" is not a finite number at x = 0, y = 0, t = 1"},
  };
  for (const MismatchCase &bad : cases) {
    SCOPED_TRACE(bad.what);
    const SquareCase square(2, bad.json);
    square.dir.Write("short.txt", "1 2 3\n");
    const std::string expected =
        bad.message.empty() ? (square.dir.path() / "short.txt").string() +
                                  ": holds 3 values, but the mesh has 9 nodes"
                            : square.file + ": " + bad.message;
    const CaseOutcome outcome = run_case_file(square.file);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_EQ(outcome.err, expected + "\n");
    EXPECT_EQ(outcome.out.find("t = "), std::string::npos) << "a step ran";
  }
}

TEST(CaseRun, WithoutPreciceAPhysicalConditionIsRefusedBeforeTheFirstStep)
{
  if (coupled_through_precice()) GTEST_SKIP() << "built with preCICE: the refusal is for builds without it";
  const SquareCase square(2, R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
    "boundary": [{"where": "x > 0.99", "type": "coupling"}],
    "time": {"step": 1, "end": 2},
    "coupling": {"config": "config.xml", "condition": "dirichlet"}})");
  square.dir.Write("config.xml", read_text(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
  const CaseOutcome outcome = run_case_file(square.file);
  EXPECT_EQ(outcome.status, EXIT_FAILURE);
  EXPECT_EQ(outcome.err, square.file + ": /coupling/condition: the condition \"dirichlet\" takes its "
                         "interface values from a peer through preCICE, and this solid-heat was built "
                         "without preCICE (standalone coupling); build it with preCICE or use \"none\"\n");
  EXPECT_EQ(outcome.out.find("t = "), std::string::npos) << "a step ran";
}

TEST(CaseRun, ConditionNoneExchangesWithoutUsingTheValues)
{
  // The standalone coupling reads zeros; "none" must not let them in.
  const std::string json = R"({"mesh": "square.txt", "subdomains": "square_sd.txt",
    "initial": {"value": 40},
    "boundary": [{"where": "x > 0.99", "type": "coupling"}],
    "time": {"step": 1, "end": 3},
    "coupling": {"config": "config.xml", "condition": "none"}})";
  if (coupled_through_precice()) GTEST_SKIP() << "built with preCICE: the run would wait for a peer";
  const SquareCase square(2, json);
  square.dir.Write("config.xml", read_text(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
  const CaseOutcome outcome = run_case_file(square.file);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Insulated everywhere: the field stays at 40.
  EXPECT_NE(outcome.out.find("t = 3 s: min 40, mean 40, max 40"), std::string::npos) << outcome.out;
}

// ---------------------------------------------------------------------------
// The program's command line.

TEST(SolidHeatCommandLine, UsageAndBadCaseFiles)
{
  const std::string program = std::string(FEM_BINARY_DIR) + "/driver/solid-heat";
  ScratchDir dir;
  const auto run = [&](const std::string &arguments) {
    const std::string command = "'" + program + "' " + arguments + " > '" +
                                (dir.path() / "out").string() + "' 2> '" +
                                (dir.path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                          read_text(dir.path() / "out") + read_text(dir.path() / "err"));
  };
  const std::string usage =
      "usage: solid-heat                     the built-in cup run in a case's solid/ directory\n"
      "       solid-heat CASE.json           the heat problem the case file describes\n"
      "       solid-heat CASE.json --resume  the same, going on from the case's checkpoint\n";
  EXPECT_EQ(run("--help"), std::make_pair(0, usage));
  EXPECT_EQ(run("-x"), std::make_pair(1, usage));
  EXPECT_EQ(run("a.json b.json"), std::make_pair(1, usage));
  const std::string missing = (dir.path() / "none.json").string();
  EXPECT_EQ(run("'" + missing + "'"), std::make_pair(1, missing + ": cannot open the case file\n"));
}

} // namespace

// A step's report, with what it needs of the mesh gathered once per run: on
// the cup, the planar mean and share of a subdomain equal the mesh's own
// scans to the bit (which the built-in run's lines come from); about an
// axis, the volume-weighted mean of u = r over a ring 1 <= r <= 2 is the
// exact (2^3 - 1) / 3 / ((2^2 - 1) / 2) = 14/9, as subdomain and as field,
// and the share counts volume.
TEST(StepReport, IsTheMeshScanOfTheCupAndTheVolumeMeanOfARing)
{
  const std::string cup_dir = FEM_SOURCE_DIR "/case/generate_mesh/";
  const Mesh cup = quiet_mesh(cup_dir + "coffee_cup.txt", cup_dir + "coffee_cup_sd.txt");
  std::vector<double> u(cup.Nnodes());
  for (int i = 0; i < cup.Nnodes(); ++i) u[i] = 18.0 + 67.0 * std::sin(0.37 * i) * std::sin(0.37 * i);
  const auto report_of = [](const Mesh &mesh, fem::Geometry geometry, int subdomain, double above,
                            const std::vector<double> &field) {
    return StepReport(mesh, geometry, ReportSettings{subdomain, above})(field, 0.0, 1.0);
  };
  for (const int sd : {0, 1, 2}) {
    for (const double threshold : {30.0, 50.0, 80.0}) {
      const FieldReport report = report_of(cup, fem::Geometry::planar, sd + 1, threshold, u);
      EXPECT_EQ(report.average, cup.AverageVectorFunction_perSubdomain(u, sd));
      EXPECT_EQ(report.share_above, cup.CheckTemp_mult(u, sd, threshold));
    }
  }
  const FieldReport empty = report_of(cup, fem::Geometry::planar, 8, 50.0, u);
  EXPECT_TRUE(std::isnan(empty.average) && std::isnan(empty.share_above));

  ScratchDir dir;
  WriteRectangleMesh((dir.path() / "ring.txt").string(), (dir.path() / "ring_sd.txt").string(), 1.0,
                     2.0, 0.0, 1.0, 8, 4);
  const Mesh ring = quiet_mesh((dir.path() / "ring.txt").string(), (dir.path() / "ring_sd.txt").string());
  std::vector<double> r(ring.Nnodes());
  for (int i = 0; i < ring.Nnodes(); ++i) r[i] = ring.GetCoords()[2 * i];
  EXPECT_NEAR(report_of(ring, fem::Geometry::axisymmetric, 1, 0.0, r).average, 14.0 / 9.0, 1e-14);
  EXPECT_EQ(report_of(ring, fem::Geometry::axisymmetric, 1, 0.0, r).share_above, 100.0);
  EXPECT_EQ(report_of(ring, fem::Geometry::axisymmetric, 1, 3.0, r).share_above, 0.0);
  const FieldReport field = StepReport(ring, fem::Geometry::axisymmetric, std::nullopt)(r, 0.0, 1.0);
  EXPECT_NEAR(field.statistics.mean, 14.0 / 9.0, 1e-14);
  EXPECT_EQ(field.statistics.min, 1.0);
  EXPECT_EQ(field.statistics.max, 2.0);
}

// On a fine mesh the mean of u = x over a uniform rectangle (every element
// of one area) is the exact mid-point of x, and half the elements lie above
// it: the sums over tens of thousands of elements lose nothing that matters.
TEST(StepReport, OfAFineMeshIsExact)
{
  ScratchDir dir;
  const std::string mesh_file = (dir.path() / "fine.txt").string();
  const std::string sd_file = (dir.path() / "fine_sd.txt").string();
  WriteRectangleMesh(mesh_file, sd_file, 0.0, 2.0, 0.0, 1.0, 128, 130); // 33 280 elements
  const Mesh fine = quiet_mesh(mesh_file, sd_file);
  std::vector<double> x(fine.Nnodes());
  for (int i = 0; i < fine.Nnodes(); ++i) x[i] = fine.GetCoords()[2 * i];
  const FieldReport report =
      StepReport(fine, fem::Geometry::planar, ReportSettings{1, 1.0})(x, 0.0, 1.0);
  EXPECT_NEAR(report.average, 1.0, 1e-13);
  EXPECT_EQ(report.share_above, 50.0);
  // In a body of revolution about x = 0 the volume-weighted mean of u = r
  // over 0 <= r <= 2 is 4/3 and three quarters of the volume lie beyond r = 1.
  const FieldReport ring =
      StepReport(fine, fem::Geometry::axisymmetric, ReportSettings{1, 1.0})(x, 0.0, 1.0);
  EXPECT_NEAR(ring.average, 4.0 / 3.0, 1e-13);
  EXPECT_NEAR(ring.share_above, 75.0, 1e-12);
}

TEST(StepReport, OfAFineMeshIsTheSameOnEveryTeam)
{
  // 33 280 elements: the report is shared out to a team in chunks.
  ScratchDir dir;
  const std::string mesh_file = (dir.path() / "fine.txt").string();
  const std::string sd_file = (dir.path() / "fine_sd.txt").string();
  WriteRectangleMesh(mesh_file, sd_file, 0.0, 2.0, 0.0, 1.0, 128, 130);
  const Mesh fine = quiet_mesh(mesh_file, sd_file);
  std::vector<double> u(fine.Nnodes());
  for (int i = 0; i < fine.Nnodes(); ++i)
    u[i] = std::sin(3.0 * fine.GetCoords()[2 * i]) * std::cos(5.0 * fine.GetCoords()[2 * i + 1]);
  const int saved = omp_get_max_threads();
  for (const fem::Geometry geometry : {fem::Geometry::planar, fem::Geometry::axisymmetric}) {
    const StepReport step_report(fine, geometry, ReportSettings{1, 0.1});
    omp_set_num_threads(1);
    const FieldReport alone = step_report(u, 0.0, 1.0);
    for (const int threads : {2, 3, 4}) {
      omp_set_num_threads(threads);
      const FieldReport team = step_report(u, 0.0, 1.0);
      EXPECT_EQ(team.average, alone.average) << threads << " threads";
      EXPECT_EQ(team.share_above, alone.share_above) << threads << " threads";
    }
  }
  omp_set_num_threads(saved);
}
