#pragma once
// Properties every mesh of the coffee cup case must have, whether committed
// or freshly generated: the solver relies on each of them.
#include <fem/geom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cup
{
// Dimensions of case/generate_mesh/coffee_cup.geo, in metres.
constexpr double width = 0.084;   // outer width, centred on x = 0
constexpr double height = 0.105;  // the top line: rim and coupling interface
constexpr double wall = 0.0055;   // side wall
constexpr double bottom = 0.008;  // bottom
constexpr double fill = 0.085;    // coffee surface
constexpr double inner = width - 2 * wall;

// 0-based subdomains of the solver.
constexpr int sd_wall = 0, sd_coffee = 1, sd_air = 2;

// Coordinates are written exactly; this only absorbs decimal conversion.
constexpr double on_line = 1e-12;

inline double x(const Mesh &mesh, int node) { return mesh.GetCoords()[2 * node]; }
inline double y(const Mesh &mesh, int node) { return mesh.GetCoords()[2 * node + 1]; }

// Every element edge as (lower node, higher node) with the subdomains of the
// elements that share it.
inline std::map<std::pair<int, int>, std::vector<int>> edgeNeighbours(const Mesh &mesh)
{
  std::map<std::pair<int, int>, std::vector<int>> neighbours;
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<int> subdomains = mesh.ElementSubdomains();
  for (int e = 0; e < mesh.Nelems(); ++e)
    for (int j = 0; j < 3; ++j)
    {
      const int a = ia[3 * e + j], b = ia[3 * e + (j + 1) % 3];
      neighbours[{std::min(a, b), std::max(a, b)}].push_back(subdomains[e]);
    }
  return neighbours;
}

inline void expectSubdomainsAndNodes(const Mesh &mesh)
{
  const std::vector<int> subdomains = mesh.ElementSubdomains();
  ASSERT_EQ(static_cast<int>(subdomains.size()), mesh.Nelems());
  EXPECT_EQ(std::set<int>(subdomains.begin(), subdomains.end()), (std::set<int>{sd_wall, sd_coffee, sd_air}));
  const std::vector<int> &ia = mesh.GetConnectivity();
  EXPECT_EQ(static_cast<int>(std::set<int>(ia.begin(), ia.end()).size()), mesh.Nnodes())
      << "every node must belong to an element";
}

// The list holds every edge on the outside and every edge between two
// subdomains, each once and with the subdomains of its two sides.
inline void expectBoundaryList(const Mesh &mesh)
{
  const std::vector<int> numbers = mesh.BoundaryEdges();
  const std::vector<int> nodes = mesh.BoundaryEdgeNodes();
  const std::vector<int> sides = mesh.EdgeSubdomains();
  ASSERT_EQ(nodes.size(), 2 * numbers.size());
  ASSERT_EQ(sides.size(), 2 * numbers.size());
  EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [](int edge) { return edge >= 0; }))
      << "every boundary pair must be an element edge";

  std::map<std::pair<int, int>, std::multiset<int>> listed;
  for (std::size_t b = 0; b < numbers.size(); ++b)
  {
    const std::pair<int, int> edge{std::min(nodes[2 * b], nodes[2 * b + 1]), std::max(nodes[2 * b], nodes[2 * b + 1])};
    EXPECT_TRUE(listed.emplace(edge, std::multiset<int>{sides[2 * b], sides[2 * b + 1]}).second)
        << "edge " << edge.first << "-" << edge.second << " is listed twice";
  }
  int missing = 0, wrong_sides = 0;
  std::size_t expected = 0;
  for (const auto &[edge, subdomains] : edgeNeighbours(mesh))
  {
    std::multiset<int> edge_sides;
    if (subdomains.size() == 1)
      edge_sides = {subdomains[0], -1};
    else if (subdomains.size() == 2 && subdomains[0] != subdomains[1])
      edge_sides = {subdomains[0], subdomains[1]};
    else
      continue;
    ++expected;
    const auto found = listed.find(edge);
    if (found == listed.end())
      ++missing;
    else if (found->second != edge_sides)
      ++wrong_sides;
  }
  EXPECT_EQ(missing, 0) << "boundary or interface edges missing from the list";
  EXPECT_EQ(wrong_sides, 0) << "listed edges with wrong side subdomains";
  EXPECT_EQ(listed.size(), expected) << "listed edges that are neither on the boundary nor between subdomains";
}

// The coffee meets only the wall and the air: it has no heat-transfer
// coefficient, so it must not reach the outside.
inline void expectCoffeeInside(const Mesh &mesh)
{
  const std::vector<int> outer_sides = mesh.OuterEdgesSubdomains();
  EXPECT_FALSE(outer_sides.empty());
  EXPECT_EQ(std::count(outer_sides.begin(), outer_sides.end(), sd_coffee), 0);
  EXPECT_EQ(std::count(outer_sides.begin(), outer_sides.end(), -1), 0);
  const std::vector<int> sides = mesh.EdgeSubdomains();
  for (std::size_t b = 0; b + 1 < sides.size(); b += 2)
    if (sides[b] == sd_coffee || sides[b + 1] == sd_coffee)
    {
      const int other = sides[b] == sd_coffee ? sides[b + 1] : sides[b];
      EXPECT_TRUE(other == sd_wall || other == sd_air) << "coffee next to subdomain " << other;
    }
}

// Outer edges run along the mug's sides, its bottom or the top line, and
// cover all of them.
inline void expectOuterEdgesOnOutside(const Mesh &mesh)
{
  const std::vector<int> nodes = mesh.OuterEdgesNodes();
  auto both = [&](int o, auto on) { return on(nodes[2 * o]) && on(nodes[2 * o + 1]); };
  auto at_x = [&](double value) { return [&mesh, value](int n) { return std::abs(x(mesh, n) - value) < on_line; }; };
  auto at_y = [&](double value) { return [&mesh, value](int n) { return std::abs(y(mesh, n) - value) < on_line; }; };
  double length = 0.0;
  for (int o = 0; o < static_cast<int>(nodes.size() / 2); ++o)
  {
    EXPECT_TRUE(both(o, at_x(-width / 2)) || both(o, at_x(width / 2)) || both(o, at_y(0.0)) || both(o, at_y(height)))
        << "outer edge " << o << " from (" << x(mesh, nodes[2 * o]) << ", " << y(mesh, nodes[2 * o]) << ") to ("
        << x(mesh, nodes[2 * o + 1]) << ", " << y(mesh, nodes[2 * o + 1]) << ")";
    length += std::hypot(x(mesh, nodes[2 * o + 1]) - x(mesh, nodes[2 * o]),
                         y(mesh, nodes[2 * o + 1]) - y(mesh, nodes[2 * o]));
  }
  EXPECT_NEAR(length, 2 * (width + height), 1e-9 * (width + height));
}

// The coupling interface: all nodes of the top line, and only those.
inline void expectTopNodes(const Mesh &mesh)
{
  const std::vector<int> top = mesh.TopNodes();
  ASSERT_FALSE(top.empty());
  std::vector<int> on_top;
  for (int n = 0; n < mesh.Nnodes(); ++n)
    if (std::abs(y(mesh, n) - height) < on_line) on_top.push_back(n);
  EXPECT_EQ(top, on_top);
  double left = width, right = -width;
  for (const int n : top)
  {
    left = std::min(left, x(mesh, n));
    right = std::max(right, x(mesh, n));
  }
  EXPECT_DOUBLE_EQ(left, -width / 2);
  EXPECT_DOUBLE_EQ(right, width / 2);
}

inline void expectSubdomainAreas(const Mesh &mesh)
{
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<int> subdomains = mesh.ElementSubdomains();
  std::vector<double> area(3, 0.0);
  for (int e = 0; e < mesh.Nelems(); ++e)
  {
    const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
    const double twice = (x(mesh, b) - x(mesh, a)) * (y(mesh, c) - y(mesh, a)) -
                         (x(mesh, c) - x(mesh, a)) * (y(mesh, b) - y(mesh, a));
    area.at(subdomains[e]) += std::abs(twice) / 2;
  }
  const double expected[3] = {width * height - inner * (height - bottom), inner * (fill - bottom),
                              inner * (height - fill)};
  for (int sd = 0; sd < 3; ++sd) EXPECT_NEAR(area[sd], expected[sd], 1e-9 * expected[sd]) << "subdomain " << sd;
}

inline void expectNoObtuseAngles(const Mesh &mesh)
{
  EXPECT_FALSE(mesh.checkObtuseAngles());
  const std::vector<double> angles = mesh.getLargestAngles();
  EXPECT_LE(*std::max_element(angles.begin(), angles.end()), M_PI / 2);
}

// Counter-clockwise elements in the file's own vertex order (the reader sorts
// the vertices of every element, so the order must be read from the file).
inline void expectPositiveAreasInFile(const std::string &mesh_file)
{
  std::ifstream in(mesh_file);
  int nnode = 0, ndim = 0, nelem = 0, nvert = 0;
  ASSERT_TRUE(in >> nnode >> ndim >> nelem >> nvert) << mesh_file;
  ASSERT_EQ(ndim, 2);
  ASSERT_EQ(nvert, 3);
  std::vector<double> xy(2 * nnode);
  for (double &value : xy) ASSERT_TRUE(in >> value);
  for (int e = 0; e < nelem; ++e)
  {
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(in >> a >> b >> c) << "element " << e + 1;
    ASSERT_TRUE(1 <= std::min({a, b, c}) && std::max({a, b, c}) <= nnode) << "element " << e + 1;
    --a, --b, --c;
    const double twice = (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
                         (xy[2 * c] - xy[2 * a]) * (xy[2 * b + 1] - xy[2 * a + 1]);
    EXPECT_GT(twice, 0.0) << "element " << e + 1;
  }
}

// Every property above; mesh is read from mesh_file and its subdomain file.
inline void expectCupMesh(const Mesh &mesh, const std::string &mesh_file)
{
  SCOPED_TRACE(mesh_file);
  expectSubdomainsAndNodes(mesh);
  expectBoundaryList(mesh);
  expectCoffeeInside(mesh);
  expectOuterEdgesOnOutside(mesh);
  expectTopNodes(mesh);
  expectSubdomainAreas(mesh);
  expectNoObtuseAngles(mesh);
  expectPositiveAreasInFile(mesh_file);
}
} // namespace cup
