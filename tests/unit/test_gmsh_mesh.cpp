// Gmsh meshes read through the Gmsh API: the same triangle mesh from every
// file flavour, checked against the geometry it was drawn from; which
// triangles and nodes count; the meshes and files refused, with their
// messages; and a reader that keeps Gmsh quiet.
#include "gmsh_fixtures.h"
#include "test_files.h"
#include <fem/console.h>
#include <fem/gmsh_mesh.h>
#include <fem/input_error.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include <omp.h>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

const std::string hexagon_geometry = data_file("gmsh/two_materials.geo");

// The corners of the hexagon's two materials, counter-clockwise.
const std::vector<std::array<double, 2>> steel = {{0, 0}, {1, 0}, {1, 1.2}, {-0.2, 1}};
// Shares the corners (1,0) and (1,1.2) with steel; that common side is the material line, of
// length 1.2.
const std::vector<std::array<double, 2>> copper = {{1, 0}, {2, 0.4}, {2.3, 1.5}, {1, 1.2}};

// Shoelace formula: the cross products of successive corners add up to twice the area, positive
// for counter-clockwise order. The modulo closes the polygon from the last corner to the first.
// For steel the sum is 1.2 + 1.24 = 2.44, so the area is 1.22.
double polygon_area(const std::vector<std::array<double, 2>> &p)
{
  double twice = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto &a = p[k], &b = p[(k + 1) % p.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return twice / 2;
}

double distance(const std::array<double, 2> &a, const std::array<double, 2> &b)
{
  return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// Silences the console for a scope, also when the scope is left by an exception. The destructor
// sets the normal level, not the one found before, so a Quiet that ends inside another one ends
// the silence for both.
struct Quiet {
  Quiet() { fem::SetVerbosity(fem::Verbosity::quiet); }
  ~Quiet() { fem::SetVerbosity(fem::Verbosity::normal); }
};

fem::GmshMesh read_quietly(const std::string &file)
{
  // The guard has to outlive the read. Many callers expect ReadGmshMesh to throw, and unwinding
  // then restores the verbosity for them.
  const Quiet quiet;
  return fem::ReadGmshMesh(file);
}

// Twice the signed area of triangle e.
double twice_area(const Mesh &mesh, int e)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  // Connectivity holds three 0-based node numbers for each triangle and the coordinates two values
  // for each node, hence the factors 3 and 2. The result is negative for clockwise corners, which
  // the orientation check relies on.
  const double *a = &xc[2 * ia[3 * e]], *b = &xc[2 * ia[3 * e + 1]], *c = &xc[2 * ia[3 * e + 2]];
  return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

double edge_length(const Mesh &mesh, int b, int c)
{
  const std::vector<double> &xc = mesh.GetCoords();
  return std::hypot(xc[2 * c] - xc[2 * b], xc[2 * c + 1] - xc[2 * b + 1]);
}

// Distance of point p from the segment from a to b.
double off_segment(const double *p, const std::array<double, 2> &a, const std::array<double, 2> &b)
{
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  // s is the position of p's projection along the segment, held between the ends so that a point
  // beyond an end is measured to that end. For the segment (0,0)-(1,0) and p = (2,0), s goes from
  // 2 to 1 and the distance is 1, not 0. The ends must differ, as their squared distance is the
  // divisor.
  const double s = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p[0] - a[0] - s * dx, p[1] - a[1] - s * dy);
}

// Gives each test its own scratch directory and the means to mesh a geometry into it. GoogleTest
// builds a new fixture object for every test, so files of one test are not found by another
// through dir.
class GmshMeshTest : public testing::Test
{
protected:
  // The hexagon meshed into the scratch directory in the flavour.
  std::string Hexagon(const MshFlavour &flavour) const
  {
    // The flavour is part of the file name, so the same geometry can lie in the directory in all
    // flavours at once.
    const std::string file = dir.File(std::string("hexagon-") + flavour.name + ".msh");
    make_gmsh_mesh(hexagon_geometry, file, flavour);
    return file;
  }

  // A geometry given as text, meshed in dim dimensions.
  std::string Meshed(const std::string &name, const std::string &geometry, const MshFlavour &flavour,
                     int dim = 2) const
  {
    // The script's name does not depend on the flavour, and the mesh's name does. Calls with the
    // same name and flavour therefore reuse both paths, as the loop over the refusals does.
    const std::string geo = dir.Write(name + ".geo", geometry);
    const std::string file = dir.File(name + "-" + flavour.name + ".msh");
    make_gmsh_mesh(geo, file, flavour, dim);
    return file;
  }

  ScratchDir dir;
};

// ---------------------------------------------------------------------------
// The hexagon from every flavour: the geometry's areas, sides and names, and
// one mesh whatever the flavour.

TEST_F(GmshMeshTest, EveryFlavourGivesTheHexagonDrawn)
{
  // Kept beyond the loop, because the comparison between flavours needs all meshes together.
  std::vector<fem::GmshMesh> meshes;
  for (const MshFlavour &flavour : msh_flavours()) {
    SCOPED_TRACE(flavour.name);
    meshes.push_back(read_quietly(Hexagon(flavour)));
    // Refers to the element just added. The next push_back may move the vector's contents, so the
    // reference must not be used beyond this pass of the loop.
    const fem::GmshMesh &read = meshes.back();
    const Mesh &mesh = read.mesh;

    // The keys are the physical tags, which start at 1, while the subdomains of the elements start
    // at 0: steel is tag 1 and subdomain 0.
    EXPECT_EQ(read.surface_names, (std::map<int, std::string>{{1, "steel"}, {2, "copper"}}));
    std::vector<std::string> curve_names;
    for (const fem::GmshCurve &curve : read.curves) curve_names.push_back(curve.name);
    EXPECT_EQ(curve_names,
              (std::vector<std::string>{"bottom", "ramp", "east", "roof", "west", "material line"}));

    // Counter-clockwise triangles that cover each material's polygon.
    ASSERT_GT(mesh.Nelems(), 20);
    // Indexed by subdomain, 0 for steel and 1 for copper. The total area alone would not notice a
    // triangle given to the wrong material.
    double area[2] = {0.0, 0.0};
    for (int e = 0; e < mesh.Nelems(); ++e) {
      EXPECT_GT(twice_area(mesh, e), 0.0) << "element " << e;
      area[mesh.ElementSubdomains()[e]] += twice_area(mesh, e) / 2;
    }
    EXPECT_NEAR(area[0], polygon_area(steel), 1e-12);
    EXPECT_NEAR(area[1], polygon_area(copper), 1e-12);

    // The outer edges run around the hexagon once; the edges between the
    // materials lie on x = 1 and make up the material line.
    const std::vector<int> outer = mesh.OuterEdgesNodes();
    // Edges are stored as pairs of node numbers, so edge k has its ends at 2k and 2k + 1. An edge
    // missing or listed twice would change the sum.
    double perimeter = 0.0;
    for (std::size_t k = 0; 2 * k < outer.size(); ++k) perimeter += edge_length(mesh, outer[2 * k], outer[2 * k + 1]);
    // Three sides of steel and three of copper. The common side from steel[1] to steel[2] is left
    // out because it is inside the hexagon.
    const double hexagon_perimeter = distance(steel[0], steel[1]) + distance(copper[0], copper[1]) +
                                     distance(copper[1], copper[2]) + distance(copper[2], copper[3]) +
                                     distance(steel[2], steel[3]) + distance(steel[3], steel[0]);
    EXPECT_NEAR(perimeter, hexagon_perimeter, 1e-12);
    const std::vector<int> boundary = mesh.BoundaryEdgeNodes();
    const std::vector<int> sides = mesh.EdgeSubdomains();
    double material_line = 0.0;
    for (std::size_t k = 0; 2 * k < boundary.size(); ++k) {
      // Each boundary edge has two entries for the subdomains beside it, and a negative one means
      // there is no triangle on that side. Skipping those leaves the edges between the materials.
      if (sides[2 * k] < 0 || sides[2 * k + 1] < 0) continue;
      // Compared as sets, since either material may be named first.
      EXPECT_EQ(std::set<int>({sides[2 * k], sides[2 * k + 1]}), std::set<int>({0, 1}));
      for (const int node : {boundary[2 * k], boundary[2 * k + 1]})
        EXPECT_NEAR(mesh.GetCoords()[2 * node], 1.0, 1e-12);
      material_line += edge_length(mesh, boundary[2 * k], boundary[2 * k + 1]);
    }
    EXPECT_NEAR(material_line, 1.2, 1e-12);

    // Each physical curve's edges lie on its sides and cover them.
    const std::map<std::string, std::vector<std::array<std::array<double, 2>, 2>>> drawn = {
        {"bottom", {{steel[0], steel[1]}}},
        {"ramp", {{copper[0], copper[1]}}},
        {"east", {{copper[1], copper[2]}, {copper[2], copper[3]}}},
        {"roof", {{steel[2], steel[3]}}},
        {"west", {{steel[3], steel[0]}}},
        {"material line", {{steel[1], steel[2]}}}};
    for (const fem::GmshCurve &curve : read.curves) {
      SCOPED_TRACE(curve.name);
      double length = 0.0, drawn_length = 0.0;
      // A physical curve may consist of several sides; "east" has two, whose lengths are added. A
      // curve name that was not drawn makes at() throw, which fails the test.
      for (const auto &segment : drawn.at(curve.name)) drawn_length += distance(segment[0], segment[1]);
      // Two nodes for each edge. The assertion ends the test before the loop below could read past
      // the end of edge_nodes.
      ASSERT_EQ(curve.edge_nodes.size(), 2 * curve.edge_elements.size());
      for (std::size_t k = 0; k < curve.edge_elements.size(); ++k) {
        const int b = curve.edge_nodes[2 * k], c = curve.edge_nodes[2 * k + 1];
        // Node numbers index the coordinates just below, so a negative one has to stop the test
        // here.
        ASSERT_GE(b, 0);
        ASSERT_GE(c, 0);
        for (const int node : {b, c}) {
          // Starts far above the tolerance, so a node near none of the curve's sides fails. A node
          // has to lie on just one of them.
          double nearest = 1.0;
          for (const auto &segment : drawn.at(curve.name))
            nearest = std::min(nearest, off_segment(&mesh.GetCoords()[2 * node], segment[0], segment[1]));
          EXPECT_LT(nearest, 1e-12);
        }
        length += edge_length(mesh, b, c);
      }
      // Nodes on the right sides would not reveal a gap in the curve; the summed length does.
      EXPECT_NEAR(length, drawn_length, 1e-12);
    }
  }
  // One mesh, node for node and triangle for triangle.
  for (std::size_t m = 1; m < meshes.size(); ++m) {
    SCOPED_TRACE(msh_flavours()[m].name);
    // ASCII files keep 16 digits, binary ones every bit.
    const std::vector<double> &xc = meshes[m].mesh.GetCoords(), &xc0 = meshes[0].mesh.GetCoords();
    // Has to hold before the loop, which indexes both arrays with the same k.
    ASSERT_EQ(xc.size(), xc0.size());
    for (std::size_t k = 0; k < xc.size(); ++k) EXPECT_NEAR(xc[k], xc0[k], 1e-15) << "coordinate " << k;
    // Node numbers are compared exactly, so the flavours must agree in numbering and in the order
    // of the triangles, not just in shape.
    EXPECT_EQ(meshes[m].mesh.GetConnectivity(), meshes[0].mesh.GetConnectivity());
    EXPECT_EQ(meshes[m].mesh.ElementSubdomains(), meshes[0].mesh.ElementSubdomains());
    EXPECT_EQ(meshes[m].mesh.OuterEdgesNodes(), meshes[0].mesh.OuterEdgesNodes());
  }
}

// ---------------------------------------------------------------------------
// Which triangles count: those of the physical surfaces when there are any,
// and only the nodes they use.

const char *const two_squares = R"(
Point(1) = {0, 0, 0, 0.25}; Point(2) = {1, 0, 0, 0.25}; Point(3) = {2, 0, 0, 0.25};
Point(4) = {2, 1, 0, 0.25}; Point(5) = {1, 1, 0, 0.25}; Point(6) = {0, 1, 0, 0.25};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 5}; Line(5) = {5, 6};
Line(6) = {6, 1}; Line(7) = {2, 5};
Curve Loop(1) = {1, 7, 5, 6}; Plane Surface(1) = {1};
Curve Loop(2) = {2, 3, 4, -7}; Plane Surface(2) = {2};
)";

TEST_F(GmshMeshTest, OnlyTheTrianglesOfPhysicalSurfacesAndTheirNodesCount)
{
  // Everything is saved, the right square too, but only the left one is a
  // physical surface (tag 4, so subdomain 3).
  const std::string geometry = std::string(two_squares) + "Physical Surface(\"left\", 4) = {1};\nMesh.SaveAll = 1;\n";
  const fem::GmshMesh read = read_quietly(Meshed("left-only", geometry, msh_flavours()[0]));
  const Mesh &mesh = read.mesh;
  double area = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    EXPECT_EQ(mesh.ElementSubdomains()[e], 3);
    area += twice_area(mesh, e) / 2;
  }
  // The left square has area 1; with the right one counted it would be 2.
  EXPECT_NEAR(area, 1.0, 1e-12);
  for (int n = 0; n < mesh.Nnodes(); ++n) EXPECT_LE(mesh.GetCoords()[2 * n], 1.0 + 1e-12) << "node " << n;
  // Every node belongs to a triangle.
  std::set<int> used(mesh.GetConnectivity().begin(), mesh.GetConnectivity().end());
  EXPECT_EQ(static_cast<int>(used.size()), mesh.Nnodes());
  EXPECT_EQ(read.surface_names, (std::map<int, std::string>{{4, "left"}}));
}

TEST_F(GmshMeshTest, WithoutPhysicalSurfacesEveryTriangleIsInSubdomainZero)
{
  // The script names no physical group, so both unit squares count and the area is 2.
  const fem::GmshMesh read = read_quietly(Meshed("unnamed", two_squares, msh_flavours()[2]));
  double area = 0.0;
  for (int e = 0; e < read.mesh.Nelems(); ++e) {
    EXPECT_EQ(read.mesh.ElementSubdomains()[e], 0);
    area += twice_area(read.mesh, e) / 2;
  }
  EXPECT_NEAR(area, 2.0, 1e-12);
  EXPECT_TRUE(read.surface_names.empty());
  EXPECT_TRUE(read.curves.empty());
}

// ---------------------------------------------------------------------------
// Refused meshes: the file and what was found.

// A mesh of MSH 2.2 written by hand, for what Gmsh does not draw.
std::string msh22(const std::string &nodes, const std::string &elements)
{
  // The closing markers are appended directly, so both arguments must end with a newline. Each
  // also has to begin with its count on a line of its own.
  return "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" + nodes + "$EndNodes\n$Elements\n" + elements +
         "$EndElements\n";
}

// One row of the table below: an input and a part of the message it must give. A geometry that is
// not empty is meshed first; otherwise text is written as the file, even when it is empty too, as
// for the empty file.
struct Refusal {
  const char *what;
  // Either a geometry meshed in `dim` dimensions (flavour msh41 ASCII unless
  // `flavour` names one) or the text of the file itself.
  std::string geometry;
  std::string text;
  // Searched for within the message, so it may leave out the file name and wording that comes from
  // Gmsh itself.
  std::string message;
  // Rows are filled by position, so the fields with defaults stand last, and a row that sets the
  // version has to give dim as well.
  int dim = 2;
  double version = 4.1;
};

TEST_F(GmshMeshTest, RefusesWhatItCannotSolveOnNamingTheFileAndWhatItFound)
{
  // A unit square with one surface. Rows append physical groups or meshing options to it, so each
  // differs from a plain square by what is to be refused.
  const std::string square = "Point(1) = {0, 0, 0, 0.5}; Point(2) = {1, 0, 0, 0.5}; Point(3) = {1, 1, 0, 0.5};\n"
                             "Point(4) = {0, 1, 0, 0.5}; Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4};\n"
                             "Line(4) = {4, 1}; Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n";
  // The corners of the unit square as nodes 1 to 4. In the element rows that use them, "3 2 2 2 2
  // 3 1 2" is element 3, a triangle with two tags, physical surface 2 and surface 2, on nodes 3, 1
  // and 2. Its centroid, (2/3, 1/3), is the point named in the message.
  const std::string four_nodes = "4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n";
  const std::vector<Refusal> refusals = {
      {"second-order triangles", square + "Physical Surface(\"plate\", 1) = {1};\nMesh.ElementOrder = 2;\n", "",
       "surface 1 of physical surface 1 \"plate\" holds second-order or other elements (Gmsh's \"Triangle 6\"); "
       "solid-heat solves on linear triangles (3 nodes) only"},
      {"quadrilaterals", square + "Physical Surface(\"plate\", 1) = {1};\nRecombine Surface{1};\n", "",
       "surface 1 of physical surface 1 \"plate\" holds quadrilaterals (Gmsh's \"Quadrilateral 4\"); "
       "solid-heat solves on linear triangles (3 nodes) only"},
      {"quadrilaterals without physical surfaces", square + "Recombine Surface{1};\n", "",
       "surface 1 holds quadrilaterals (Gmsh's \"Quadrilateral 4\")"},
      {"tetrahedra", square + "Extrude {0, 0, 1} { Surface{1}; }\n", "", "holds 3-D elements (Gmsh's \"Tetrahedron 4\")",
       3},
      {"lines only", "Point(1) = {0, 0, 0, 0.5}; Point(2) = {1, 0, 0, 0.5}; Line(1) = {1, 2};\n", "",
       "the mesh has no triangles", 1},
      {"only a physical curve saved", square + "Physical Curve(\"edge\", 2) = {1};\n", "", "the mesh has no triangles"},
      {"a surface in two physical surfaces (MSH 4.1)",
       square + "Physical Surface(\"steel\", 1) = {1};\nPhysical Surface(\"copper\", 2) = {1};\n", "",
       "lie in physical surface 1 \"steel\" and physical surface 2 \"copper\"; a triangle belongs to one subdomain"},
      {"a surface in two physical surfaces (MSH 2.2)",
       square + "Physical Surface(\"steel\", 1) = {1};\nPhysical Surface(\"copper\", 2) = {1};\n", "",
       "lie in physical surface 1 \"steel\" and physical surface 2 \"copper\"; a triangle belongs to one subdomain", 2,
       2.2},
      {"a triangle in two physical surfaces, given twice", "",
       msh22(four_nodes, "3\n1 2 2 1 1 1 2 3\n2 2 2 1 1 1 3 4\n3 2 2 2 2 3 1 2\n"),
       "elements 1 and 3 (the triangle at (0.666667, 0.333333)) lie in physical surface 1 and physical surface 2"},
      {"a triangle given twice", "", msh22(four_nodes, "3\n1 2 2 1 1 1 2 3\n2 2 2 1 1 1 3 4\n3 2 2 1 1 2 3 1\n"),
       "elements 1 and 3 (the triangle at (0.666667, 0.333333)) give the same triangle twice"},
      {"a triangle without area", "", msh22("3\n1 0 0 0\n2 1 0 0\n3 2 0 0\n", "1\n1 2 2 1 1 1 2 3\n"),
       "element 1 (the triangle at (1, 0)) has no area"},
      {"an edge of three triangles", "",
       msh22("5\n1 0 0 0\n2 1 0 0\n3 0.5 1 0\n4 0.5 -1 0\n5 0.5 0.5 0\n",
             "3\n1 2 2 1 1 1 2 3\n2 2 2 1 1 2 1 4\n3 2 2 1 1 1 2 5\n"),
       "the edge from (0, 0) to (1, 0) belongs to 3 triangles; a 2-D mesh has at most two at an edge"},
      {"a node off the plane", "", msh22("3\n1 0 0 0\n2 1 0 0\n3 0 1 0.5\n", "1\n1 2 2 1 1 1 2 3\n"),
       "node 3 lies at z = 0.500000; the mesh must lie in the plane z = 0"},
      {"a second-order line in a physical curve", "",
       msh22("5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 0.5 0 0\n",
             "3\n1 2 2 1 1 1 2 3\n2 2 2 1 1 1 3 4\n3 8 2 7 1 1 2 5\n"),
       "physical curve 7 holds second-order or other elements (Gmsh's \"Line 3\"); its edges must be linear lines"},
      {"a physical surface numbered beyond the material tables", "",
       msh22(four_nodes, "1\n1 2 2 2000000 1 1 2 3\n"),
       "physical surface 2000000: subdomain numbers run from 1 to 1000000"},
      {"MSH 4.0", square, "", "MSH version \"4\"; the Gmsh meshes read are of MSH 4.1 or 2.2", 2, 4.0},
      {"a geometry script named .msh", "",
       "Point(1) = {0, 0, 0};\nSystem \"touch script-was-run\";\n",
       "line 1: expected \"$MeshFormat\", the first line of a Gmsh mesh file"},
      {"an empty file", "", "", "line 1: expected \"$MeshFormat\", the first line of a Gmsh mesh file"},
      {"nodes that end too soon", "",
       "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n$EndNodes\n",
       "Gmsh cannot read it: "},
  };
  for (const Refusal &refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    std::string file;
    if (!refusal.geometry.empty()) {
      // The rows differ in version alone; the name only goes into the file name.
      const MshFlavour flavour{"refused", refusal.version, false};
      file = Meshed("refused", refusal.geometry, flavour, refusal.dim);
    } else {
      file = dir.Write("refused.msh", refusal.text);
    }
    try {
      read_quietly(file);
      // Reached only if the read returns. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const InputError &error) {
      EXPECT_EQ(error.File(), file);
      const std::string what = error.what();
      // Searching backwards from position 0 can match at the very start only, so this asks whether
      // the message begins with the file name.
      EXPECT_EQ(what.rfind(file + ": ", 0), 0u) << what;
      EXPECT_TRUE(contains(what, refusal.message)) << what;
    }
  }
  // One row holds a script with a System command that would create this file. Both the working
  // directory and the scratch directory are checked, since a relative path could end up in either.
  EXPECT_FALSE(fs::exists("script-was-run"));
  EXPECT_FALSE(fs::exists(dir.path() / "script-was-run"));
}

TEST_F(GmshMeshTest, RefusesMissingAndTruncatedFiles)
{
  const std::string missing = dir.File("none.msh");
  // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
  // exception and checks its type.
  EXPECT_THROW(
      {
        try {
          read_quietly(missing);
        } catch (const InputError &error) {
          EXPECT_EQ(std::string(error.what()), missing + ": cannot open the mesh file");
          throw;
        }
      },
      InputError);

  // The path exists but holds no bytes to read, which gives a different message from that of a
  // missing file.
  const std::string directory = dir.File("folder.msh");
  fs::create_directories(directory);
  EXPECT_THROW(
      {
        try {
          read_quietly(directory);
        } catch (const InputError &error) {
          EXPECT_EQ(std::string(error.what()), directory + ": cannot read the mesh file");
          throw;
        }
      },
      InputError);

  // Cut at a tenth of the file, at a half, and one byte short of its last
  // newline, which drops the closing of the last section.
  for (const MshFlavour &flavour : msh_flavours()) {
    const std::string whole = file_contents(Hexagon(flavour));
    // Starting at size - 2 passes over the newline that ends the file, so the one found ends the
    // line before and last_line is where the final line begins. Cutting at last_line + 3 keeps
    // three characters of it.
    const std::size_t last_line = whole.rfind('\n', whole.size() - 2) + 1;
    for (const std::size_t length : {whole.size() / 10, whole.size() / 2, last_line + 3}) {
      SCOPED_TRACE(std::string(flavour.name) + " cut at " + std::to_string(length));
      const std::string file = dir.Write("cut.msh", whole.substr(0, length));
      try {
        read_quietly(file);
        ADD_FAILURE() << "no error";
      } catch (const InputError &error) {
        EXPECT_EQ(error.File(), file);
        const std::string what = error.what();
        // Where the cut falls decides who notices it, the reader's own check or Gmsh, so either
        // message will do.
        EXPECT_TRUE(contains(what, "truncated") || contains(what, "Gmsh cannot read it")) << what;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Gmsh's global state: one session per read, silent, and free again afterwards.

TEST_F(GmshMeshTest, ReadsLeaveNoOutputAndGmshFreeForTheNextRead)
{
  const std::string good = Hexagon(msh_flavours()[1]);
  // The file is well formed, but its three nodes lie on one line, so it is refused for its
  // content. Both files are made before the capture starts, which keeps the output of making them
  // out of the check.
  const std::string bad = dir.Write("bad.msh", msh22("3\n1 0 0 0\n2 1 0 0\n3 2 0 0\n", "1\n1 2 2 1 1 1 2 3\n"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int elements = 0;
  // Good and bad files alternate, so from the second round on a good read follows a refused one
  // and would fail if the refusal had left Gmsh in use.
  for (int round = 0; round < 3; ++round) {
    elements = read_quietly(good).mesh.Nelems();
    EXPECT_THROW(read_quietly(bad), InputError);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_GT(elements, 20);
  // The caller can use the API after the reads (the fixture initialises it again).
  EXPECT_NO_THROW(Hexagon(msh_flavours()[0]));
}

TEST_F(GmshMeshTest, ReadsLeaveTheProcessAsTheyFoundIt)
{
  // Initialising Gmsh sets one OpenMP thread, its own locale, adds the
  // program's directory to PATH and PYTHONPATH and raises the stack limit.
  const std::string good = Hexagon(msh_flavours()[0]);
  // Announces one node and gives none, so the read fails and the loop below also covers the way
  // out through an exception.
  const std::string bad = dir.Write("bad.msh", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n$EndNodes\n");
  const int threads = omp_get_max_threads();
  // Three differs from the one thread Gmsh sets, so a setting left behind shows even on a machine
  // whose default is one.
  omp_set_num_threads(3);
  const char *path = std::getenv("PATH");
  // Copied into a string, because the pointer from getenv may no longer be valid once the
  // environment changes.
  const std::string path_before = path ? path : "";
  const char *python_path = std::getenv("PYTHONPATH");
  // An optional keeps a variable that is not set apart from one that is set but empty; the end of
  // the test restores it only in the former case's absence.
  const std::optional<std::string> python_path_before =
      python_path ? std::optional<std::string>(python_path) : std::nullopt;
  // Removed for the test so that a variable that was not there before must be absent again
  // afterwards, not merely empty.
  unsetenv("PYTHONPATH");
  // With a null pointer setlocale only reports the current locale. A later call may overwrite the
  // text it returns, hence the copy.
  const std::string locale_before = std::setlocale(LC_ALL, nullptr);
  struct rlimit stack_before {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack_before), 0);

  for (const std::string &file : {good, bad}) {
    SCOPED_TRACE(file);
    try {
      read_quietly(file);
    } catch (const InputError &) {
    }
    // Checked after success and failure alike; whether the read threw does not matter here.
    EXPECT_EQ(omp_get_max_threads(), 3);
    EXPECT_EQ(std::string(std::getenv("PATH") ? std::getenv("PATH") : ""), path_before);
    EXPECT_EQ(std::getenv("PYTHONPATH"), nullptr);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), locale_before);
    struct rlimit stack {};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    // Only the soft limit is compared, the one in force for the process.
    EXPECT_EQ(stack.rlim_cur, stack_before.rlim_cur);
  }
  // These settings belong to the whole process, so later tests would otherwise run with three
  // threads and without PYTHONPATH.
  omp_set_num_threads(threads);
  if (python_path_before) setenv("PYTHONPATH", python_path_before->c_str(), 1);
}

TEST(GmshMeshFile, IsKnownByItsExtension)
{
  EXPECT_TRUE(fem::IsGmshMeshFile("heat-sink.msh"));
  EXPECT_TRUE(fem::IsGmshMeshFile("out/a.b.msh"));
  EXPECT_FALSE(fem::IsGmshMeshFile("coffee_cup.txt"));
  // The name alone without a dot is not an extension, and in the next case only the last extension
  // counts.
  EXPECT_FALSE(fem::IsGmshMeshFile("msh"));
  EXPECT_FALSE(fem::IsGmshMeshFile("cup.msh.txt"));
}

// ---------------------------------------------------------------------------
// The mesh built from arrays: its preconditions.

TEST(MeshFromArraysDeathTest, BoundaryPairsMustBeSidesOfTriangles)
{
  // Builds a unit square cut along the diagonal 0-2, with the given node pairs as boundary. Each
  // pair needs two subdomain entries, so the last array is as long as the list of nodes.
  const auto build = [](std::vector<int> boundary) {
    Mesh mesh({0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, {0, 0}, boundary, std::vector<int>(boundary.size(), -1));
  };
  const Quiet quiet;
  // The pair 0-2 is the diagonal and so a side of both triangles; 1-3 is the other diagonal, which
  // no triangle has.
  EXPECT_DEATH(build({0, 2, 1, 3}), "precondition failed: boundary_pairs_are_sides in Mesh::Mesh \\(geom\\)");
  // The single triangle leaves node 3 unused, and every node given must belong to a triangle. The
  // parentheses are escaped because the message is matched as a regular expression.
  EXPECT_DEATH(Mesh({0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2}, {0}, {}, {}),
               "precondition failed: std::find\\(used.begin\\(\\), used.end\\(\\), false\\) == used.end\\(\\)");
}

} // namespace
