/*
 * Snaps, renumbers and turns a triangle mesh in place, then derives boundary edges and angles from
 * it. The functions share no state but the Triangulation the caller passes in. Snapping belongs
 * before sorting, because the sort compares coordinates exactly and noise in y would scatter the
 * nodes of one grid row. Orientation must be settled before the boundary edges are collected,
 * since their left side is taken from the corner order. Sorting keeps that corner order, but it
 * also belongs before the edge list, which stores node numbers.
 */
#include "triangulation.h"

#include <fem/input_error.h>
#include <fem/precondition.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>

namespace
{
// Numbers 0..n-1 of the points (x, y) = (p[2k], p[2k+1]) by ascending y, then x;
// ties keep their order.
std::vector<int> byPosition(const std::vector<double> &p)
{
  std::vector<int> order(p.size() / 2);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&p](int a, int b) {
    return std::tie(p[2 * a + 1], p[2 * a]) < std::tie(p[2 * b + 1], p[2 * b]);
  });
  return order;
}

// One coordinate axis of alignCoordinates: sorted values, split where two
// neighbours differ by more than tolerance; each run gets its rounded mean.
void alignAxis(std::vector<double> &xy, int axis, double tolerance, double scale)
{
  const int n = static_cast<int>(xy.size() / 2);
  // Returns a reference into xy, so the common value is written straight to the node while order
  // stays a list of node numbers.
  auto value = [&xy, axis](int k) -> double & { return xy[2 * k + axis]; };
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&value](int a, int b) { return value(a) < value(b); });
  for (int first = 0; first < n;)
  {
    int last = first + 1;
    double sum = value(order[first]);
    // Compares with the previous value, not with the first of the run, so a run may grow wider
    // than tolerance: with tolerance 1 the values 0, 0.8 and 1.6 form one run and 2.7 starts the
    // next. The values compared are still the original ones, because a run is overwritten after
    // its end is found.
    while (last < n && value(order[last]) - value(order[last - 1]) <= tolerance)
      sum += value(order[last++]);
    const double common = std::round(sum / (last - first) * scale) / scale;
    for (int k = first; k < last; ++k) value(order[k]) = common;
    first = last;
  }
}

// Looks the node up through triangles, so triangles and xy must be in the same numbering when this
// is called.
double coordinate(const Triangulation &mesh, int t, int corner, int axis)
{
  return mesh.xy[2 * mesh.triangles[3 * t + corner] + axis];
}
} // namespace

void alignCoordinates(Triangulation &mesh)
{
  // The search for the extent starts from node 0, which an empty mesh does not have.
  if (mesh.Nnodes() == 0) return;
  double extent = 0.0;
  for (int axis = 0; axis < 2; ++axis)
  {
    double low = mesh.xy[axis], high = mesh.xy[axis];
    for (int k = 0; k < mesh.Nnodes(); ++k)
    {
      low = std::min(low, mesh.xy[2 * k + axis]);
      high = std::max(high, mesh.xy[2 * k + axis]);
    }
    extent = std::max(extent, high - low);
  }
  // If the nodes all coincide there is nothing to align, and log10(0) would make the scale
  // useless.
  if (!(extent > 0.0)) return;
  // Twelve digits of the extent lie far below any mesh length; dividing by an
  // exact power of ten writes the common value as a short decimal.
  const double scale = std::pow(10.0, 12 - std::floor(std::log10(extent)));
  // Both axes use the larger extent. An extent of 250 gives a scale of 1e10, so values become
  // multiples of 1e-10. The rounding step is at most 1e-12 of the extent while separate runs lie
  // more than 1e-9 of it apart, so rounding does not merge them.
  for (int axis = 0; axis < 2; ++axis) alignAxis(mesh.xy, axis, 1e-9 * extent, scale);
}

void orderByPosition(Triangulation &mesh)
{
  const std::vector<int> node_from = byPosition(mesh.xy);
  // Inverse of node_from, which maps new to old: node_from = {2, 0, 1} gives new_node = {1, 2, 0}.
  // Coordinates are gathered with the first, stored node numbers are translated with the second.
  std::vector<int> new_node(node_from.size());
  std::vector<double> xy(mesh.xy.size());
  for (std::size_t k = 0; k < node_from.size(); ++k)
  {
    new_node[node_from[k]] = static_cast<int>(k);
    xy[2 * k] = mesh.xy[2 * node_from[k]];
    xy[2 * k + 1] = mesh.xy[2 * node_from[k] + 1];
  }
  mesh.xy = std::move(xy);
  for (int &node : mesh.triangles) node = new_node[node];
  for (EdgeGroup &group : mesh.groups)
    for (int &node : group.nodes) node = new_node[node];

  // Computed only now that xy and the triangles' node numbers are both in the new numbering;
  // between the two updates a lookup would mix them.
  std::vector<double> centroids(2 * mesh.Ntriangles());
  for (int t = 0; t < mesh.Ntriangles(); ++t)
    for (int axis = 0; axis < 2; ++axis)
      centroids[2 * t + axis] =
          (coordinate(mesh, t, 0, axis) + coordinate(mesh, t, 1, axis) + coordinate(mesh, t, 2, axis)) / 3.0;
  const std::vector<int> triangle_from = byPosition(centroids);
  std::vector<int> triangles(mesh.triangles.size());
  std::vector<int> subdomains(mesh.subdomains.size());
  for (std::size_t t = 0; t < triangle_from.size(); ++t)
  {
    // The three corners move as a block, which preserves the triangle's orientation, and the
    // subdomain moves with them.
    std::copy_n(&mesh.triangles[3 * triangle_from[t]], 3, &triangles[3 * t]);
    subdomains[t] = mesh.subdomains[triangle_from[t]];
  }
  mesh.triangles = std::move(triangles);
  mesh.subdomains = std::move(subdomains);
}

double signedArea(const Triangulation &mesh, int t)
{
  FEM_PRECONDITION(0 <= t && t < mesh.Ntriangles());
  const double x1 = coordinate(mesh, t, 0, 0), y1 = coordinate(mesh, t, 0, 1);
  const double x2 = coordinate(mesh, t, 1, 0), y2 = coordinate(mesh, t, 1, 1);
  const double x3 = coordinate(mesh, t, 2, 0), y3 = coordinate(mesh, t, 2, 1);
  // Half the cross product of the two sides leaving corner 0: (0,0), (1,0), (0,1) gives 0.5, and
  // with the last two corners exchanged -0.5.
  return 0.5 * ((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1));
}

void orientCounterClockwise(Triangulation &mesh, const std::string &source)
{
  for (int t = 0; t < mesh.Ntriangles(); ++t)
  {
    const double area = signedArea(mesh, t);
    // Tests for exactly zero, so a very thin triangle is accepted. Triangles before t may already
    // have been turned when this throws.
    if (area == 0.0)
    {
      const double x = (coordinate(mesh, t, 0, 0) + coordinate(mesh, t, 1, 0) + coordinate(mesh, t, 2, 0)) / 3.0;
      const double y = (coordinate(mesh, t, 0, 1) + coordinate(mesh, t, 1, 1) + coordinate(mesh, t, 2, 1)) / 3.0;
      throw InputError(source, "", "the triangle at (" + std::to_string(x) + ", " + std::to_string(y) + ") has no area");
    }
    // Exchanging two corners flips the sign of the area and leaves corner 0 in place.
    if (area < 0.0) std::swap(mesh.triangles[3 * t + 1], mesh.triangles[3 * t + 2]);
  }
}

BoundaryEdges findBoundaryEdges(const Triangulation &mesh, const std::string &source)
{
  // One record per triangle side: lower node, higher node, triangle, then the
  // side's nodes in the triangle's direction. Sorting brings the sides of one
  // edge together, lower triangle first.
  std::vector<std::array<int, 5>> sides;
  sides.reserve(3 * mesh.triangles.size());
  for (int t = 0; t < mesh.Ntriangles(); ++t)
    for (int j = 0; j < 3; ++j)
    {
      const int from = mesh.triangles[3 * t + j], to = mesh.triangles[3 * t + (j + 1) % 3];
      sides.push_back({std::min(from, to), std::max(from, to), t, from, to});
    }
  std::sort(sides.begin(), sides.end());

  BoundaryEdges edges;
  for (std::size_t first = 0; first < sides.size();)
  {
    std::size_t last = first + 1;
    while (last < sides.size() && sides[last][0] == sides[first][0] && sides[last][1] == sides[first][1]) ++last;
    // The first record of the group has the lower triangle number, so its from and to give the
    // edge its direction.
    const auto &[low, high, t, from, to] = sides[first];
    if (last - first > 2)
      throw InputError(source, "", "the edge between (" + std::to_string(mesh.xy[2 * low]) + ", " +
                              std::to_string(mesh.xy[2 * low + 1]) + ") and (" + std::to_string(mesh.xy[2 * high]) +
                              ", " + std::to_string(mesh.xy[2 * high + 1]) + ") belongs to " +
                              std::to_string(last - first) + " triangles");
    const int left = mesh.subdomains[t];
    // 0 can stand for the outside because subdomains count from 1. If triangles 2 and 5 share the
    // edge and lie in subdomains 1 and 3, the sides are 1 and 3; if both lie in subdomain 1, the
    // edge is interior and is skipped.
    const int right = last - first == 2 ? mesh.subdomains[sides[first + 1][2]] : 0;
    if (left != right)
    {
      edges.nodes.insert(edges.nodes.end(), {from, to});
      edges.sides.insert(edges.sides.end(), {left, right});
    }
    first = last;
  }
  return edges;
}

std::vector<double> largestAngles(const Triangulation &mesh)
{
  std::vector<double> angles(mesh.Ntriangles());
  for (int t = 0; t < mesh.Ntriangles(); ++t)
  {
    // The cosine falls as the angle grows from 0 to pi, so the smallest cosine belongs to the
    // largest angle and one acos per triangle is enough. Legs exactly along the axes give a dot
    // product of 0 and thus pi/2.
    double smallest_cosine = 1.0;
    for (int i = 0; i < 3; ++i)
    {
      const int next = (i + 1) % 3, previous = (i + 2) % 3;
      const double ax = coordinate(mesh, t, previous, 0) - coordinate(mesh, t, i, 0);
      const double ay = coordinate(mesh, t, previous, 1) - coordinate(mesh, t, i, 1);
      const double bx = coordinate(mesh, t, next, 0) - coordinate(mesh, t, i, 0);
      const double by = coordinate(mesh, t, next, 1) - coordinate(mesh, t, i, 1);
      smallest_cosine = std::min(smallest_cosine, (ax * bx + ay * by) / std::hypot(ax, ay) / std::hypot(bx, by));
    }
    angles[t] = std::acos(smallest_cosine);
  }
  return angles;
}
