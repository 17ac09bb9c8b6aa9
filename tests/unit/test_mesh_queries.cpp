// Queries on a loaded mesh: angles and the obtuse report, boundary node sets,
// nodal evaluation, subdomain initialisation and statistics.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using IV = std::vector<int>;
using DV = std::vector<double>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A mesh file of separate triangles (0,0), (2,0), (1,h) with the given heights.
std::string separate_triangles(const std::vector<double> &heights)
{
  std::ostringstream s;
  const int n = static_cast<int>(heights.size());
  s << 3 * n << " 2 " << n << " 3\n";
  for (int k = 0; k < n; ++k) s << "0 " << 10 * k << "\n2 " << 10 * k << "\n1 " << 10 * k + heights[k] << "\n";
  for (int k = 0; k < n; ++k) s << 3 * k + 1 << " " << 3 * k + 2 << " " << 3 * k + 3 << "\n";
  s << "0\n";
  return s.str();
}

// Small cup: 4 x 4 nodes on x = 0 ... 0.09, y = 0 ... 0.105; cell (1,1) is the
// coffee (subdomain 1, nodes 5, 6, 9, 10), cell (1,2) the air (subdomain 2).
Mesh small_cup() { return quiet_mesh(data_file("small_cup.txt"), data_file("small_cup_sd.txt")); }

const IV coffee_nodes = {5, 6, 9, 10};

} // namespace

TEST(MeshQueries, LargestAngle)
{
  ScratchDir dir;
  const Mesh right = quiet_mesh(dir.Write("right.txt", "3 2 1 3\n0 0\n1 0\n0 1\n1 2 3\n0\n"));
  EXPECT_DOUBLE_EQ(right.largestAngle(0), M_PI / 2);

  const Mesh equilateral = quiet_mesh(
      dir.Write("equilateral.txt", "3 2 1 3\n0 0\n1 0\n0.5 0.8660254037844386\n1 2 3\n0\n"));
  EXPECT_NEAR(equilateral.largestAngle(0), M_PI / 3, 1e-12);

  // Apex angle of (0,0), (2,0), (1,h) is 2 atan(1/h).
  const Mesh flat = quiet_mesh(dir.Write("flat.txt", separate_triangles({0.5, 2.0})));
  EXPECT_EQ(flat.getLargestAngles().size(), 2u);
  EXPECT_NEAR(flat.getLargestAngles()[0], 2 * std::atan(2.0), 1e-12);
  // For h = 2 the base angles atan(2) are the largest.
  EXPECT_NEAR(flat.getLargestAngles()[1], std::atan(2.0), 1e-12);
}

TEST(MeshQueries, RightAnglesAreNotObtuse)
{
  const Mesh mesh = small_cup();
  CaptureStdout();
  EXPECT_FALSE(mesh.checkObtuseAngles());
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(MeshQueries, SlightlyObtuseTriangleIsReported)
{
  ScratchDir dir;
  const Mesh mesh = quiet_mesh(dir.Write("obtuse.txt", "3 2 1 3\n0 0\n1 0\n-0.001 1\n1 2 3\n0\n"));
  CaptureStdout();
  EXPECT_TRUE(mesh.checkObtuseAngles());
  std::ostringstream expected;
  expected << "!!  Those elements with largest inner angle > pi/2  !!\nelem [0] : "
           << mesh.largestAngle(0) << "\n";
  EXPECT_EQ(GetCapturedStdout(), expected.str());
}

TEST(MeshQueries, ObtuseReportListsTheTenMostObtuse)
{
  // Twelve obtuse triangles (h < 1) and two acute ones, in mixed order; the
  // smaller h, the more obtuse.
  const DV heights = {0.9, 2.0, 0.15, 0.6, 0.35, 0.05, 3.0, 0.45, 0.8, 0.25, 0.7, 0.1, 0.55, 0.3};
  ScratchDir dir;
  const Mesh mesh = quiet_mesh(dir.Write("obtuse.txt", separate_triangles(heights)));
  CaptureStdout();
  EXPECT_TRUE(mesh.checkObtuseAngles());
  const std::string out = GetCapturedStdout();

  const IV most_obtuse_first = {5, 11, 2, 9, 13, 4, 7, 12, 3, 10};
  std::ostringstream expected;
  expected << "!!  Those elements with largest inner angle > pi/2  !!\n";
  for (const int e : most_obtuse_first)
    expected << "elem [" << e << "] : " << mesh.largestAngle(e) << "\n";
  EXPECT_EQ(out, expected.str());
}

TEST(MeshQueries, FewerElementsThanReportLines)
{
  ScratchDir dir;
  const Mesh mesh = quiet_mesh(dir.Write("two.txt", separate_triangles({3.0, 0.5})));
  CaptureStdout();
  EXPECT_TRUE(mesh.checkObtuseAngles());
  std::ostringstream expected;
  expected << "!!  Those elements with largest inner angle > pi/2  !!\nelem [1] : "
           << mesh.largestAngle(1) << "\n";
  EXPECT_EQ(GetCapturedStdout(), expected.str());
}

TEST(MeshQueries, BoundaryNodes)
{
  const Mesh square = quiet_mesh(data_file("unit_square.txt"));
  EXPECT_EQ(square.Index_DirichletNodes(), (IV{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(square.Index_DirichletNodes_Box(0, 1, 0, 1), (IV{0, 1, 2, 3, 5, 6, 7, 8}));
  // Only the coordinate tests count, and their tolerance is 1e-6.
  EXPECT_EQ(square.Index_DirichletNodes_Box(0.5 + 0.9e-6, 7, 7, 7), (IV{1, 4, 7}));
  EXPECT_EQ(square.Index_DirichletNodes_Box(0.5 + 1.1e-6, 7, 7, 7), IV{});

  // Interfaces between subdomains are boundary edges of the file too.
  const Mesh cup = small_cup();
  EXPECT_EQ(cup.Index_DirichletNodes(), (IV{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(MeshQueries, BoxFacesInThreeDimensions)
{
  Mesh mesh(3, 4, 4, 6);
  mesh.Resize_Coords(3, 3);
  mesh.GetCoords() = {0.5, 0.5, 0.5, 0.5, 0.5, 1.0, 0.5, 2.0, 0.5};
  EXPECT_EQ(mesh.Index_DirichletNodes_Box(0, 1, 0, 1, 0, 1), (IV{1}));
  EXPECT_EQ(mesh.Index_DirichletNodes_Box(0, 1, 2, 3, 0, 1), (IV{1, 2}));
}

TEST(MeshQueries, BoundaryNodesOnALineWithinTheTolerance)
{
  // Boundary nodes 1 ... 4 at y = 0.105 + 0.9e-4, 0.105 - 0.9e-4, 0.105 + 1.1e-4
  // and 0.2; node 5 lies exactly on y = 0.105 but on no boundary edge.
  ScratchDir dir;
  const Mesh mesh = quiet_mesh(dir.Write("top.txt", "5 2 3 3\n"
                                                    "0 0.10509\n1 0.10491\n2 0.10511\n3 0.2\n"
                                                    "1 0.105\n"
                                                    "1 2 5\n2 3 5\n3 4 5\n"
                                                    "3\n1 2\n2 3\n3 4\n0 1\n0 1\n0 1\n"));
  EXPECT_EQ(mesh.BoundaryNodesOnLine(0.105, 1e-4), (IV{0, 1}));

  EXPECT_EQ(small_cup().BoundaryNodesOnLine(0.105, 1e-4), (IV{12, 13, 14, 15}));
  EXPECT_EQ(quiet_mesh(data_file("unit_square.txt")).BoundaryNodesOnLine(0.105, 1e-4), IV{});
}

TEST(MeshQueries, SetValues)
{
  const Mesh square = quiet_mesh(data_file("unit_square.txt"));
  DV v(9, -1.0);
  square.SetValues(v, [](double x, double y) { return x + 10 * y; });
  EXPECT_EQ(v, (DV{0, 0.5, 1, 5, 5.5, 6, 10, 10.5, 11}));

  Mesh solid(3, 4, 4, 6);
  solid.Resize_Coords(2, 3);
  solid.GetCoords() = {1, 2, 3, 4, 5, 6};
  DV w(2);
  solid.SetValues(w, [](double x, double y, double z) { return x * y * z; });
  EXPECT_EQ(w, (DV{6, 120}));
}

TEST(MeshQueries, InitSolutionEvaluatesAtTheNodesOfTheSubdomain)
{
  const Mesh mesh = small_cup();
  DV y(16, -1.0);
  mesh.Init_Solution_mult(y, 2, [](double, double yc) { return yc; });
  EXPECT_EQ(y, (DV{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0.07, 0.07, -1, -1, 0.105, 0.105, -1}));
}

TEST(MeshQueries, InitialFieldOfTheRun)
{
  // The driver's start without an initial temperature file, and with 20 everywhere:
  // every node of a coffee element gets 85, all others keep their value.
  const Mesh mesh = small_cup();
  const auto init_coffee = [](double, double) { return 85.0; };
  for (const double start : {0.0, 20.0}) {
    DV u(16, start);
    mesh.Init_Solution_mult(u, 1, init_coffee);
    EXPECT_EQ(mesh.CheckTemp_mult(u, 1, 50.0), 100.0);
    EXPECT_EQ(mesh.AverageVectorFunction_perSubdomain(u, 1), 85.0);
    for (int n = 0; n < 16; ++n) {
      const bool coffee =
          std::find(coffee_nodes.begin(), coffee_nodes.end(), n) != coffee_nodes.end();
      EXPECT_EQ(u[n], coffee ? 85.0 : start) << "node " << n;
    }
  }
}

TEST(MeshQueries, SubdomainStatistics)
{
  // Elements 0 and 1 (subdomain 1 in memory) have areas 0.5 and 2.5; element 2 is subdomain 0.
  ScratchDir dir;
  const Mesh mesh = quiet_mesh(
      dir.Write("stats.txt", "5 2 3 3\n0 0\n1 0\n0 1\n5 1\n0 -1\n1 2 3\n2 4 3\n1 2 5\n0\n"),
      dir.Write("stats_sd.txt", "3\n2 2 1\n"));
  ASSERT_EQ(mesh.ElementSubdomains(), (IV{1, 1, 0}));

  // Vertex means 80 and 90.
  DV v = {70, 85, 85, 100, 1000};
  EXPECT_DOUBLE_EQ(mesh.AverageVectorFunction_perSubdomain(v, 1), 85.0);
  EXPECT_EQ(mesh.CheckTemp_mult(v, 1, 85.0), 50.0);
  EXPECT_EQ(mesh.CheckTemp_mult(v, 1, 70.0), 100.0);
  EXPECT_DOUBLE_EQ(mesh.AverageVectorFunction_perSubdomain(v, 0), 385.0);

  // Element values exactly at the threshold are not above it.
  DV flat(5, 50.0);
  EXPECT_EQ(mesh.CheckTemp_mult(flat, 1, 50.0), 0.0);
  EXPECT_EQ(flat, DV(5, 50.0));

  // A subdomain without elements gives NaN, which fails every comparison.
  EXPECT_TRUE(std::isnan(mesh.AverageVectorFunction_perSubdomain(v, 2)));
  const double share = mesh.CheckTemp_mult(v, 2, 50.0);
  EXPECT_TRUE(std::isnan(share));
  EXPECT_FALSE(share > 60.0);
}

TEST(MeshQueries, EqualIsStrict)
{
  EXPECT_TRUE(equal(1.0, 1.0, 1e-6));
  EXPECT_TRUE(equal(1.0, 1.5, 0.75));
  EXPECT_FALSE(equal(1.0, 1.5, 0.5));
  EXPECT_FALSE(equal(1.0, 1.0, 0.0));
}
