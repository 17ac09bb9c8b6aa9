// Case-file runs of the physics beyond a planar linear transient: stationary
// solves, bodies of revolution, properties that depend on the temperature
// and radiation, each against a solution found independently (exact fields
// the elements reproduce, a 1-D balance solved here, an implementation of
// its own in numpy) or against a conservation law.
#include "case_run_support.h"
#include "mesh_test_support.h"
#include "rectangle_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using Field = std::function<double(double x, double y)>;

using Outcome = CaseOutcome;

Outcome run(const std::string &file) { return run_case_file(file); }

std::vector<double> numbers_of(const std::string &file) { return read_numbers(file); }

// A rectangle mesh in a scratch directory with a case file around it.
struct RectangleCase {
  RectangleCase(double x0, double x1, double y0, double y1, int nx, int ny)
  {
    WriteRectangleMesh(dir.File("mesh.txt"), dir.File("mesh_sd.txt"), x0, x1, y0, y1, nx, ny);
  }
  // Runs the case text (its keys after "mesh" and "subdomains").
  Outcome Run(const std::string &keys) const
  {
    const std::string file = dir.Write(
        "case.json", R"({"mesh": "mesh.txt", "subdomains": "mesh_sd.txt", )" + keys + "}");
    return run(file);
  }
  Mesh Load() const { return quiet_mesh(dir.File("mesh.txt"), dir.File("mesh_sd.txt")); }
  std::vector<double> Final() const { return numbers_of(dir.File("u_end.txt")); }
  // Largest nodal difference of the final field from exact.
  double MaxError(const Field &exact) const
  {
    const Mesh mesh = Load();
    const std::vector<double> u = Final();
    EXPECT_EQ(static_cast<int>(u.size()), mesh.Nnodes());
    double error = 0.0;
    for (int n = 0; n < mesh.Nnodes() && n < static_cast<int>(u.size()); ++n)
      error = std::max(error, std::abs(u[n] - exact(mesh.GetCoords()[2 * n], mesh.GetCoords()[2 * n + 1])));
    return error;
  }
  ScratchDir dir;
};

const std::string steady_once = R"("time": {"steady": true}, "output": {"final": "u_end.txt"})";

// ------------------------------------------------------------------ stationary

TEST(Stationary, QuadraticFieldIsReproducedAtEveryNode)
{
  // -div(2 grad u) = -16 for u = 1 + x^2 + 3 y^2.
  const RectangleCase slab(0.0, 2.0, 0.0, 1.0, 12, 6);
  const Outcome outcome = slab.Run(
      R"("materials": {"1": {"conductivity": 2, "heat_capacity": 5}}, "initial": {"value": 50},
         "source": -16, "boundary": [{"where": "outer", "type": "dirichlet", "value": "1 + x^2 + 3*y^2"}], )" +
      steady_once);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_LT(slab.MaxError([](double x, double y) { return 1 + x * x + 3 * y * y; }), 1e-9);
  EXPECT_NE(outcome.out.find("solid-heat: 1 steps to t = 0 s"), std::string::npos) << outcome.out;
}

TEST(Stationary, StepsSolveWithTheValuesOfTheirTime)
{
  const RectangleCase slab(0.0, 1.0, 0.0, 1.0, 4, 4);
  const Outcome outcome = slab.Run(
      R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
         "boundary": [{"where": "outer", "type": "dirichlet", "value": "x + t"}],
         "time": {"steady": true, "step": 0.5, "end": 2}, "output": {"final": "u_end.txt"})");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The capacity plays no part: at t = 2 the field is x + 2 whatever came before.
  EXPECT_LT(slab.MaxError([](double x, double) { return x + 2.0; }), 1e-12);
}

TEST(Stationary, ProblemsWithoutAUniqueSolutionAreRefused)
{
  const RectangleCase slab(0.0, 1.0, 0.0, 1.0, 2, 2);
  struct Refusal {
    const char *what;
    std::string keys;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"only fluxes", R"("boundary": [{"where": "outer", "type": "neumann", "flux": 1}], )" + steady_once,
       "/time/steady: the stationary problem has no unique solution"},
      {"insulated all round", steady_once, "/time/steady: the stationary problem has no unique solution"},
      {"a Robin side without a coefficient",
       R"("boundary": [{"where": "outer", "type": "robin", "coefficient": 0, "ambient": 1}], )" + steady_once,
       "/time/steady: the stationary problem has no unique solution"},
      {"an end time without steps", R"("time": {"steady": true, "end": 3})",
       "/time/end: a single stationary solve has no end time"},
  };
  for (const Refusal &refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const Outcome outcome = slab.Run(R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}}, )" +
                                     refusal.keys);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_NE(outcome.err.find(refusal.message), std::string::npos) << outcome.err;
  }
}

// ------------------------------------------------------------- revolution

TEST(BodyOfRevolution, FieldOfRadiusAndHeightIsReproducedAwayFromTheAxis)
{
  // (1/r)(r u_r)_r + u_zz = 4 + 6 for u = 1 + r^2 + 3 z^2; k = 1.
  const RectangleCase ring(1.0, 2.0, 0.0, 1.0, 8, 8);
  const std::string keys =
      R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}}, "source": -10,
         "boundary": [{"where": "outer", "type": "dirichlet", "value": "1 + x^2 + 3*y^2"}], )" + steady_once;
  const Field exact = [](double r, double z) { return 1 + r * r + 3 * z * z; };
  ASSERT_EQ(ring.Run(R"("geometry": "axisymmetric", )" + keys).status, 0);
  EXPECT_LT(ring.MaxError(exact), 1e-9);
  // The same numbers as a slice are another problem.
  ASSERT_EQ(ring.Run(keys).status, 0);
  EXPECT_GT(ring.MaxError(exact), 1e-2);
}

// u = r^4 + z^3: u_r vanishes on the axis, and -Lap u = -(16 r^2 + 6 z).
const char *const axis_source = "-(16*x^2 + 6*y)";
double axis_solution(double r, double z) { return r * r * r * r + z * z * z; }

TEST(BodyOfRevolution, TheAxisIsALineOfSymmetryAndTheErrorFallsWithHSquared)
{
  std::vector<double> errors;
  for (const int n : {4, 8, 16, 32}) {
    const RectangleCase cylinder(0.0, 1.0, 0.0, 1.0, n, n);
    const Outcome outcome = cylinder.Run(
        std::string(R"("geometry": "axisymmetric", "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
                       "source": ")") + axis_source + R"(",
           "boundary": [{"where": "outer", "type": "dirichlet", "value": "x^4 + y^3"}], )" + steady_once);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // "outer" selects the axis too: those edges stay insulated, with a warning.
    EXPECT_NE(outcome.err.find("edge(s) on the axis x = 0"), std::string::npos) << outcome.err;
    errors.push_back(cylinder.MaxError(axis_solution));

    // The same discrete problem, solved by an implementation of its own.
    if (n != 16) continue;
    const std::string reference = cylinder.dir.File("reference.txt");
    const std::string command = "/usr/bin/python3 " FEM_SOURCE_DIR "/tests/tools/axisymmetric_reference.py " +
                                cylinder.dir.File("mesh.txt") + " 1 '-(16*r**2 + 6*z)' 'r**4 + z**3' " +
                                reference + " 2>&1";
    if (std::system(("/usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null")) != 0) {
      ADD_FAILURE() << "python3-numpy and python3-scipy are needed for the reference solution";
      continue;
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<double> mine = cylinder.Final(), theirs = numbers_of(reference);
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_NEAR(mine[i], theirs[i], 1e-9) << "node " << i + 1;
  }
  for (std::size_t k = 1; k < errors.size(); ++k)
    EXPECT_NEAR(errors[k - 1] / errors[k], 4.0, 0.6) << errors[k - 1] << " -> " << errors[k];
}

TEST(BodyOfRevolution, NodesOffTheHalfPlaneAreRefused)
{
  const RectangleCase strip(-0.5, 1.0, 0.0, 1.0, 3, 2);
  const Outcome outcome = strip.Run(
      R"("geometry": "axisymmetric", "materials": {"1": {"conductivity": 1, "heat_capacity": 1}},
         "boundary": [{"where": "outer", "type": "dirichlet", "value": 1}], )" + steady_once);
  EXPECT_EQ(outcome.status, EXIT_FAILURE);
  EXPECT_NE(outcome.err.find("/geometry: node 1 of "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("lies at x = -0.5, y = 0; a body of revolution is meshed in the half-plane x >= 0"),
            std::string::npos)
      << outcome.err;
}

// ------------------------------------------------- properties of temperature

TEST(TemperatureDependentConductivity, KirchhoffSolutionOfASlabConvergesWithHSquared)
{
  // -(k(u) u')' = 0 with k = 2 (1 + u / 100), u(0) = 0, u(1) = 100: the
  // Kirchhoff transform theta = 2 (u + u^2 / 200) is linear in x, 300 x.
  const auto exact = [](double x, double) { return 100.0 * (-1.0 + std::sqrt(1.0 + 3.0 * x)); };
  std::vector<double> errors;
  for (const int n : {8, 16, 32, 64}) {
    const RectangleCase slab(0.0, 1.0, 0.0, 1.0, n, n);
    const Outcome outcome = slab.Run(
        R"("materials": {"1": {"conductivity": "2 + 2*u/100", "heat_capacity": 1}},
           "initial": {"value": "100*x"},
           "boundary": [{"where": "x < 1e-9", "type": "dirichlet", "value": 0},
                        {"where": "x > 1 - 1e-9", "type": "dirichlet", "value": 100}], )" + steady_once);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    errors.push_back(slab.MaxError(exact));
  }
  for (std::size_t k = 1; k < errors.size(); ++k)
    EXPECT_NEAR(errors[k - 1] / errors[k], 4.0, 0.4) << errors[k - 1] << " -> " << errors[k];
}

// The enthalpy of c(u) = 1000 (1 + u / 20): H = 1000 (u + u^2 / 40).
double enthalpy(double u) { return 1000.0 * (u + u * u / 40.0); }

// The sum over the elements of their volume times H at their mean (in a slice).
double stored_enthalpy(const Mesh &mesh, const std::vector<double> &u)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  double sum = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e)
    sum += triangle_area(mesh, e) * enthalpy((u[ia[3 * e]] + u[ia[3 * e + 1]] + u[ia[3 * e + 2]]) / 3.0);
  return sum;
}

TEST(TemperatureDependentHeatCapacity, AnInsulatedBodyKeepsItsEnthalpy)
{
  const RectangleCase block(0.0, 1.0, 0.0, 1.0, 10, 10);
  const std::string keys =
      R"("materials": {"1": {"conductivity": 3, "heat_capacity": "1000 + 50*u"}},
         "initial": {"value": "20 + 60*x*y"}, "output": {"final": "u_end.txt", "history": "h.csv", "balance": true},
         "time": {"step": 10, "end": )";
  // From one step to many, the enthalpy of the field stays what it was.
  const Mesh mesh = block.Load();
  std::vector<double> start(mesh.Nnodes());
  mesh.SetValues(start, [](double x, double y) { return 20 + 60 * x * y; });
  const double enthalpy_at_start = stored_enthalpy(mesh, start);
  for (const int end : {10, 200}) {
    const Outcome outcome = block.Run(keys + std::to_string(end) + "}");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NEAR(stored_enthalpy(mesh, block.Final()), enthalpy_at_start, 1e-10 * enthalpy_at_start);
  }
  // The field did change: heat flowed from the hot corner.
  const std::vector<double> end = block.Final();
  EXPECT_LT(*std::max_element(end.begin(), end.end()), 70.0);
  // The history says how many iterations each step took and what was stored.
  const std::vector<std::vector<double>> rows = csv_rows(block.dir.path() / "h.csv");
  ASSERT_EQ(rows.size(), 20u);
  for (const std::vector<double> &row : rows) {
    ASSERT_EQ(row.size(), 9u); // t, min, mean, max, iterations, seconds, nonlinear, heat_in, stored
    EXPECT_GE(row[6], 2);
    EXPECT_LE(row[6], 20);
    EXPECT_NEAR(row[8], enthalpy_at_start, 1e-10 * enthalpy_at_start);
  }
}

TEST(TemperatureDependentHeatCapacity, TheStoredHeatChangesByWhatFlowsIn)
{
  const RectangleCase block(0.0, 1.0, 0.0, 0.5, 8, 4);
  const Outcome outcome = block.Run(
      R"("geometry": "axisymmetric",
         "materials": {"1": {"conductivity": "3 + 0.03*u", "heat_capacity": "1000 + 50*u"}},
         "initial": {"value": 80}, "source": 50,
         "boundary": [{"where": "y > 0.5 - 1e-9", "type": "robin", "coefficient": 25, "ambient": 10},
                      {"where": "x > 1 - 1e-9", "type": "dirichlet", "value": "80 - t/10"}],
         "time": {"step": 5, "end": 100}, "output": {"history": "h.csv", "balance": true})");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::vector<double>> rows = csv_rows(block.dir.path() / "h.csv");
  ASSERT_EQ(rows.size(), 20u);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const double stored = rows[k][8] - rows[k - 1][8], inflow = 5.0 * rows[k][7];
    EXPECT_NEAR(stored, inflow, 1e-10 * std::abs(inflow)) << "step " << k + 1;
  }
}

// ------------------------------------------------------------------ radiation

// A slab 0 <= x <= L held at T0 on x = 0 and radiating on x = L to an
// ambient T_a: k (T0 - T_L) / L = eps sigma (T_L^4 - T_a^4), solved here by
// Newton's method in kelvin; the field is linear, which the elements hold.
double radiating_end(double k, double length, double eps, double t0, double ta)
{
  const double sigma = 5.670374419e-8;
  double t = t0;
  for (int i = 0; i < 100; ++i) {
    const double f = k * (t0 - t) / length - eps * sigma * (t * t * t * t - ta * ta * ta * ta);
    const double df = -k / length - 4 * eps * sigma * t * t * t;
    t -= f / df;
  }
  return t;
}

TEST(Radiation, ASlabBalancesConductionAndRadiation)
{
  const double k = 0.8, length = 0.1, eps = 0.9;
  const double t0 = 400.0 + 273.15, ta = 20.0 + 273.15; // kelvin
  const double t_end = radiating_end(k, length, eps, t0, ta);
  for (const bool kelvin : {false, true}) {
    SCOPED_TRACE(kelvin ? "kelvin" : "celsius");
    const double offset = kelvin ? 0.0 : 273.15;
    const RectangleCase slab(0.0, length, 0.0, 0.02, 10, 2);
    std::ostringstream keys;
    keys.precision(17);
    keys << R"("temperature_unit": ")" << (kelvin ? "kelvin" : "celsius") << R"(",
        "materials": {"1": {"conductivity": )" << k << R"(, "heat_capacity": 1e6}},
        "initial": {"value": )" << t0 - offset << R"(},
        "boundary": [{"where": "x < 1e-12", "type": "dirichlet", "value": )" << t0 - offset << R"(},
                     {"where": "x > 0.1 - 1e-12", "type": "radiation", "emissivity": )" << eps
         << R"(, "ambient": )" << ta - offset << R"(}],
        "time": {"steady": true}, "output": {"final": "u_end.txt", "history": "h.csv"})";
    const Outcome outcome = slab.Run(keys.str());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(slab.MaxError([&](double x, double) { return t0 - offset + (t_end - t0) * x / length; }), 1e-6);
    // Newton's method: a few iterations.
    const std::vector<std::vector<double>> rows = csv_rows(slab.dir.path() / "h.csv");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LE(rows[0].back(), 8);
  }
}

TEST(Radiation, BadEmissivityAndAbsoluteTemperatureBelowZeroAreRefused)
{
  const RectangleCase slab(0.0, 1.0, 0.0, 1.0, 2, 2);
  const std::string materials = R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}}, )";
  Outcome outcome = slab.Run(materials + R"("boundary": [{"where": "outer", "type": "radiation", "emissivity": 1.5, "ambient": 20}], )" +
                             steady_once);
  EXPECT_EQ(outcome.status, EXIT_FAILURE);
  EXPECT_NE(outcome.err.find("/boundary/0/emissivity: the emissivity is not between 0 and 1"), std::string::npos)
      << outcome.err;
  outcome = slab.Run(materials + R"("temperature_unit": "kelvin", "initial": {"value": 20},
      "boundary": [{"where": "outer", "type": "radiation", "emissivity": 1, "ambient": -5}], )" + steady_once);
  EXPECT_EQ(outcome.status, EXIT_FAILURE);
  EXPECT_NE(outcome.err.find("radiation needs absolute temperatures above 0 K"), std::string::npos) << outcome.err;
}

} // namespace

// ------------------------------------------------------------------- the mug

namespace {

std::string replaced_all(std::string text, const std::string &from, const std::string &to)
{
  for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A bundled cup case run for its first `end` seconds, with its meshes from
// the source tree and its outputs in a scratch directory; returns the rows
// of its history.
std::vector<std::vector<double>> bundled_cup(const ScratchDir &dir, const std::string &name, int end)
{
  std::string text = file_contents(std::string(FEM_SOURCE_DIR) + "/case/solid/" + name + ".json");
  text = replaced_all(text, "\"../generate_mesh/", std::string("\"") + FEM_SOURCE_DIR + "/case/generate_mesh/");
  text = replaced_all(text, "\"uv_1.txt\"", std::string("\"") + FEM_SOURCE_DIR + "/case/solid/uv_1.txt\"");
  text = replaced_all(text, "\"out/", "\"" + dir.File(name + "-"));
  text = replaced_all(text, R"("time": {"step": 1})", R"("time": {"step": 1, "end": )" + std::to_string(end) + "}");
  const Outcome outcome = run(dir.Write(name + ".json", text));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return csv_rows(dir.File(name + "-" + name + ".csv"));
}

} // namespace

TEST(TheMug, ItsVariantsBalanceTheirHeatAndTheBodyOfRevolutionCoolsFaster)
{
  ScratchDir dir;
  const int end = 600;
  const auto axisymmetric = bundled_cup(dir, "cup-axisymmetric", end);
  const auto realistic = bundled_cup(dir, "cup-realistic", end);
  const auto planar = bundled_cup(dir, "cup-accurate", end);
  for (const auto *rows : {&axisymmetric, &realistic}) {
    ASSERT_EQ(rows->size(), static_cast<std::size_t>(end));
    // What the boundary lets out in a step is what the field loses.
    const int heat_in = rows == &realistic ? 6 : 5, stored = heat_in + 1;
    for (std::size_t k = 1; k < rows->size(); ++k) {
      const double lost = (*rows)[k][stored] - (*rows)[k - 1][stored];
      EXPECT_NEAR(lost, (*rows)[k][heat_in], 1e-10 * std::abs((*rows)[k][heat_in])) << "step " << k + 1;
    }
  }
  // The coffee average after 600 s: a mug has twice the side surface per
  // heat capacity of the slice, and radiation and convection take more than 1 W/(m^2 K).
  const double at_end_planar = planar.back()[1], at_end_mug = axisymmetric.back()[1],
               at_end_real = realistic.back()[1];
  EXPECT_LT(at_end_mug, at_end_planar);
  EXPECT_LT(at_end_real, at_end_mug);
}
