// The heat step system against fields it must reproduce exactly: on the
// structured rectangle meshes linear elements are exact at the nodes for
// quadratics (the stiffness is the five-point difference there), in a slice
// and, with the 2 pi r weight, in a body of revolution; and the reactions
// balance the heat the sources and the capacity take.
#include <fem/console.h>
#include <fem/geom.h>
#include <fem/geometry.h>
#include <fem/heat.h>
#include <fem/loads.h>
#include <fem/solvers.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using V = std::vector<double>;
using Field = std::function<double(double x, double y, double t)>;

// The rectangle's mesh, read quietly.
fem::Mesh rectangle(double x0, double x1, double y0, double y1, int nx, int ny)
{
  fem::SetVerbosity(fem::Verbosity::quiet);
  fem::Mesh mesh = fem::RectangleMesh(x0, x1, y0, y1, nx, ny);
  fem::SetVerbosity(fem::Verbosity::normal);
  return mesh;
}

std::vector<int> all_boundary_nodes(const fem::Mesh &mesh) { return mesh.Index_DirichletNodes(); }

V nodal(const fem::Mesh &mesh, const Field &u, double t)
{
  V values(mesh.Nnodes());
  const V &xc = mesh.GetCoords();
  for (int i = 0; i < mesh.Nnodes(); ++i) values[i] = u(xc[2 * i], xc[2 * i + 1], t);
  return values;
}

double max_error(const V &x, const V &y)
{
  double e = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) e = std::max(e, std::abs(x[i] - y[i]));
  return e;
}

// Solves the problem with conductivity k, heat capacity c and the constant
// source s from the exact field at t = 0, with the exact field prescribed
// on the whole boundary, for steps of dt (0: one stationary solve); returns
// the largest nodal error at the end.
double run(const fem::Mesh &mesh, fem::Geometry geometry, double k, double c, double s,
           const Field &exact, double dt, int steps)
{
  fem::SetVerbosity(fem::Verbosity::quiet);
  fem::HeatStepSystem system(mesh, geometry, dt, all_boundary_nodes(mesh),
                             std::make_unique<fem::CholmodSolver>());
  system.Assemble(V(mesh.Nelems(), k), V(mesh.Nelems(), c), {});
  fem::SetVerbosity(fem::Verbosity::normal);
  V load(mesh.Nnodes(), 0.0);
  fem::AddElementLoad(mesh, geometry, V(mesh.Nelems(), s), load);
  V u = nodal(mesh, exact, 0.0);
  double t = 0.0;
  for (int n = 0; n < std::max(steps, 1); ++n) {
    t += dt;
    const V rhs = system.RightHandSide(u, load);
    system.Solve(rhs, nodal(mesh, exact, t), u, {false, 1e-12, 1});
  }
  return max_error(u, nodal(mesh, exact, t));
}

TEST(HeatStepSystem, ReproducesQuadraticFieldsAtTheNodes)
{
  const fem::Mesh slab = rectangle(0.0, 2.0, 0.0, 1.0, 16, 8);
  // u_t = 1.2 and -div(k grad u) = -8 k: rho c u_t - k Lap u = 1.2 c - 8 k.
  const auto transient = [](double x, double y, double t) { return 1.0 + x * x + 3 * y * y + 1.2 * t; };
  EXPECT_LT(run(slab, fem::Geometry::planar, 2.0, 3.0, 1.2 * 3.0 - 8.0 * 2.0, transient, 0.1, 10),
            1e-10);
  const auto steady = [](double x, double y, double) { return 1.0 + x * x + 3 * y * y; };
  EXPECT_LT(run(slab, fem::Geometry::planar, 2.0, 3.0, -8.0 * 2.0, steady, 0.0, 1), 1e-10);

  // In a body of revolution about x = 0: (1/r)(r u_r)_r + u_zz = 4 + 6.
  const fem::Mesh ring = rectangle(1.0, 2.0, 0.0, 1.0, 12, 12);
  EXPECT_LT(run(ring, fem::Geometry::axisymmetric, 2.0, 3.0, -10.0 * 2.0, steady, 0.0, 1), 1e-9);
  EXPECT_LT(run(ring, fem::Geometry::axisymmetric, 2.0, 3.0, 1.2 * 3.0 - 10.0 * 2.0, transient, 0.1, 10),
            1e-9);
  // The same source solved as a slice is visibly another problem.
  EXPECT_GT(run(ring, fem::Geometry::planar, 2.0, 3.0, -10.0 * 2.0, steady, 0.0, 1), 1e-3);
}

TEST(HeatStepSystem, ReactionsBalanceTheHeatOfTheSourceAndTheCapacity)
{
  for (const fem::Geometry geometry : {fem::Geometry::planar, fem::Geometry::axisymmetric}) {
    const fem::Mesh mesh = rectangle(0.5, 1.5, 0.0, 2.0, 6, 10);
    const double dt = 0.5, c = 4.0, s = 7.0;
    fem::SetVerbosity(fem::Verbosity::quiet);
    fem::HeatStepSystem system(mesh, geometry, dt, all_boundary_nodes(mesh),
                               std::make_unique<fem::CGSolver>());
    system.Assemble(V(mesh.Nelems(), 1.5), V(mesh.Nelems(), c), {});
    fem::SetVerbosity(fem::Verbosity::normal);
    V load(mesh.Nnodes(), 0.0);
    fem::AddElementLoad(mesh, geometry, V(mesh.Nelems(), s), load);
    const V u_old = nodal(mesh, [](double x, double y, double) { return x * y; }, 0.0);
    V u(u_old);
    system.Solve(system.RightHandSide(u_old, load), V(mesh.Nnodes(), 0.0), u, {false, 1e-13, 1000});

    // Heat entering through the boundary + the source = the heat stored.
    const V reactions = system.Reactions(u);
    const double entering = std::accumulate(reactions.begin(), reactions.end(), 0.0);
    const V volume = fem::ElementVolumes(mesh, geometry);
    const double total_volume = std::accumulate(volume.begin(), volume.end(), 0.0);
    double stored = 0.0; // the integral of c (u - u_old) / dt, exact for linear u
    const std::vector<int> &ia = mesh.GetConnectivity();
    const V &xc = mesh.GetCoords();
    for (int e = 0; e < mesh.Nelems(); ++e) {
      // The weighted mean of a linear field over a triangle: sum u_n (r_sum + r_n) / (4 r_sum) in a
      // body of revolution, the vertex mean in a slice.
      double weighted = 0.0, r_sum = 0.0;
      for (int m = 0; m < 3; ++m) r_sum += xc[2 * ia[3 * e + m]];
      for (int m = 0; m < 3; ++m) {
        const int n = ia[3 * e + m];
        const double w = geometry == fem::Geometry::planar ? 1.0 / 3.0 : (r_sum + xc[2 * n]) / (4.0 * r_sum);
        weighted += w * (u[n] - u_old[n]);
      }
      stored += c * weighted * volume[e] / dt;
    }
    EXPECT_NEAR(entering + s * total_volume, stored, 1e-10 * std::abs(stored));
  }
}

// A series of steps against the same steps by RightHandSide and Solve, to
// the bit: on one thread (solved one by one) and on a team (the fused passes
// of a supernodal factor), with a field restored between two steps and a
// plain solve between two others, after which the series must go on from
// the field it is given.
TEST(HeatStepSystem, SeriesStepsGiveTheBitsOfRightHandSideAndSolve)
{
  const fem::Mesh mesh = rectangle(0.0, 3.0, 0.0, 1.0, 420, 160); // 67 781 nodes
  const int n = mesh.Nnodes();
  fem::ConvectiveEdges convective;
  convective.nodes = mesh.OuterEdgesNodes();
  convective.coefficient.assign(convective.nodes.size() / 2, 5.0);
  V load(n, 0.0);
  fem::AddElementLoad(mesh, fem::Geometry::planar, V(mesh.Nelems(), 3.0), load);
  V u_0(n);
  for (int i = 0; i < n; ++i) u_0[i] = 18.0 + 67.0 * std::sin(0.001 * i) * std::sin(0.001 * i);
  const fem::IterationControl control{false, 1e-12, 1};

  // Five steps: the third from the field after the first again, the fifth
  // after a plain solve of another right-hand side.
  const auto steps = [&](fem::HeatStepSystem &system, const auto &step) {
    std::vector<V> fields;
    V u(u_0), after_first;
    for (int k = 1; k <= 5; ++k) {
      if (k == 3) u = after_first;
      if (k == 5) {
        V other(u_0);
        system.Solve(system.RightHandSide(u_0, load), V(n, 0.0), other, control);
      }
      step(u);
      if (k == 1) after_first = u;
      fields.push_back(u);
    }
    return fields;
  };
  const int saved = omp_get_max_threads();
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    auto solver = std::make_unique<fem::CholmodSolver>(fem::CholmodFactorKind::supernodal);
    fem::CholmodSolver &direct = *solver;
    fem::SetVerbosity(fem::Verbosity::quiet);
    fem::HeatStepSystem system(mesh, fem::Geometry::planar, 0.5, {}, std::move(solver));
    system.Assemble(V(mesh.Nelems(), 2.0), V(mesh.Nelems(), 7.0), convective);
    fem::SetVerbosity(fem::Verbosity::normal);
    const std::vector<V> solved = steps(system, [&](V &u) {
      system.Solve(system.RightHandSide(u, load), V(n, 0.0), u, control);
    });
    system.BeginSeries(load);
    const std::vector<V> stepped = steps(system, [&](V &u) { system.SeriesStep(u, control); });
    EXPECT_TRUE(solved == stepped) << threads << " threads";
    EXPECT_EQ(direct.Factorization().FusesSteps(), threads > 1) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

TEST(HeatStepSystemDeathTest, SeriesPreconditions)
{
  const fem::Mesh mesh = rectangle(0.0, 1.0, 0.0, 1.0, 4, 4);
  const V ones(mesh.Nelems(), 1.0), load(mesh.Nnodes(), 0.0);
  fem::SetVerbosity(fem::Verbosity::quiet);
  fem::HeatStepSystem prescribed(mesh, fem::Geometry::planar, 0.5, all_boundary_nodes(mesh),
                                 std::make_unique<fem::CholmodSolver>());
  prescribed.Assemble(ones, ones, {});
  fem::HeatStepSystem free(mesh, fem::Geometry::planar, 0.5, {},
                           std::make_unique<fem::CholmodSolver>());
  free.Assemble(ones, ones, {});
  fem::SetVerbosity(fem::Verbosity::normal);
  EXPECT_DEATH(prescribed.BeginSeries(load),
               "precondition failed: !Stationary\\(\\) && _prescribed_nodes.empty\\(\\) in "
               "HeatStepSystem::BeginSeries \\(heat\\)");
  V u(mesh.Nnodes(), 0.0);
  EXPECT_DEATH(free.SeriesStep(u, {false, 1e-12, 1}),
               "precondition failed: _A != nullptr && SeriesBegun\\(\\) in "
               "HeatStepSystem::SeriesStep \\(heat\\)");
}

TEST(Geometry, VolumesAndSharesOfABodyOfRevolution)
{
  const fem::Mesh mesh = rectangle(1.0, 3.0, 0.0, 2.0, 5, 4);
  const V volume = fem::ElementVolumes(mesh, fem::Geometry::axisymmetric);
  // A ring of radii 1 and 3, 2 high.
  EXPECT_NEAR(std::accumulate(volume.begin(), volume.end(), 0.0), M_PI * (9.0 - 1.0) * 2.0, 1e-12);
  EXPECT_EQ(fem::FirstNodeOffTheHalfPlane(mesh), -1);
  EXPECT_EQ(fem::FirstNodeOffTheHalfPlane(rectangle(-1.0, 1.0, 0.0, 1.0, 2, 1)), 0);

  // The shares of the outer boundary add up to the ring's surface.
  const std::vector<int> pairs = mesh.OuterEdgesNodes();
  std::vector<int> nodes(pairs);
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  const V shares = fem::NodeShares(mesh, fem::Geometry::axisymmetric, pairs, nodes);
  const double surface = 2.0 * M_PI * (3.0 + 1.0) * 2.0 + 2.0 * M_PI * (9.0 - 1.0);
  EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), surface, 1e-12);
}

} // namespace
