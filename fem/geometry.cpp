/*
 * Measures the triangles and edges of a mesh, as a planar slice or as a body swept round the y
 * axis, and splits these measures among the nodes. The functions keep no state and read x at 2 * i
 * and y at 2 * i + 1 of the coordinates. Element volumes build on the plain areas, edge measures
 * on EdgeLength, and NodeShares sums the EdgeEndShares of its edges. The swept forms take x as a
 * radius, so they presume x >= 0, which FirstNodeOffTheHalfPlane lets a caller test.
 */
#include "geometry.h"

#include "precondition.h"

#include <algorithm>
#include <cmath>

namespace fem {

namespace {

constexpr double two_pi = 6.283185307179586;

} // namespace

double EdgeLength(const Mesh &mesh, int b, int c)
{
  const std::vector<double> &xc = mesh.GetCoords();
  const double dx = xc[2 * c] - xc[2 * b];
  const double dy = xc[2 * c + 1] - xc[2 * b + 1];
  return std::sqrt(dx * dx + dy * dy);
}

std::vector<double> ElementAreas(const Mesh &mesh)
{
  FEM_PRECONDITION(mesh.Ndims() == 2 && mesh.NverticesElement() == 3);
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  std::vector<double> areas(mesh.Nelems());
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int i1 = ia[3 * e], i2 = ia[3 * e + 1], i3 = ia[3 * e + 2];
    // Twice the signed area; the absolute value makes the result independent of the node order.
    // The corners (0,0), (1,0), (0,1) give -1, hence an area of 0.5.
    const double jacobian = std::abs((xc[2 * i1] - xc[2 * i2]) * (xc[2 * i3 + 1] - xc[2 * i1 + 1]) -
                                     (xc[2 * i3] - xc[2 * i1]) * (xc[2 * i1 + 1] - xc[2 * i2 + 1]));
    areas[e] = jacobian * 0.5;
  }
  return areas;
}

double BodyWeight(Geometry geometry, double x)
{
  return geometry == Geometry::planar ? 1.0 : two_pi * x;
}

std::vector<double> ElementVolumes(const Mesh &mesh, Geometry geometry)
{
  std::vector<double> volumes = ElementAreas(mesh);
  if (geometry == Geometry::planar) return volumes;
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  for (int e = 0; e < mesh.Nelems(); ++e) {
    // The weight is linear, so its value at the centroid times the area is the exact integral.
    // Radii 0, 1, 2 and area 0.5 give r = 1 and a volume of pi.
    const double r = (xc[2 * ia[3 * e]] + xc[2 * ia[3 * e + 1]] + xc[2 * ia[3 * e + 2]]) / 3.0;
    volumes[e] *= two_pi * r;
  }
  return volumes;
}

std::vector<double> ElementMeanWeights(const Mesh &mesh, Geometry geometry)
{
  const int nelem = mesh.Nelems();
  std::vector<double> weight(3 * static_cast<std::size_t>(nelem), 1.0 / 3.0);
  if (geometry == Geometry::planar) return weight;
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  for (int e = 0; e < nelem; ++e) {
    const double r_sum = xc[2 * ia[3 * e]] + xc[2 * ia[3 * e + 1]] + xc[2 * ia[3 * e + 2]];
    // An element wholly on the axis has r_sum 0 and keeps its thirds instead of dividing by zero.
    // Otherwise the shares add up to 1: radii 0, 0, 3 give 0.25, 0.25, 0.5.
    if (r_sum > 0.0)
      for (int m = 0; m < 3; ++m) weight[3 * e + m] = (r_sum + xc[2 * ia[3 * e + m]]) / (4.0 * r_sum);
  }
  return weight;
}

double EdgeArea(const Mesh &mesh, Geometry geometry, int b, int c)
{
  const double length = EdgeLength(mesh, b, c);
  if (geometry == Geometry::planar) return length;
  const std::vector<double> &xc = mesh.GetCoords();
  // Equals the sum of the two EdgeEndShares of the same edge.
  return two_pi * length * 0.5 * (xc[2 * b] + xc[2 * c]);
}

std::pair<double, double> EdgeEndShares(const Mesh &mesh, Geometry geometry, int b, int c)
{
  const double length = EdgeLength(mesh, b, c);
  if (geometry == Geometry::planar) return {0.5 * length, 0.5 * length};
  const std::vector<double> &xc = mesh.GetCoords();
  const double rb = xc[2 * b], rc = xc[2 * c];
  // The end farther from the axis gets more: length 1 with radii 0 and 3 gives pi and 2 pi.
  return {two_pi * length * (2.0 * rb + rc) / 6.0, two_pi * length * (rb + 2.0 * rc) / 6.0};
}

std::vector<double> NodeShares(const Mesh &mesh, Geometry geometry,
                               const std::vector<int> &edge_nodes, const std::vector<int> &nodes)
{
  FEM_PRECONDITION(edge_nodes.size() % 2 == 0);
  // The binary search below needs this order. The result runs parallel to nodes, and a node that
  // no edge touches keeps 0.
  FEM_PRECONDITION(std::is_sorted(nodes.begin(), nodes.end()));
  std::vector<double> share(nodes.size(), 0.0);
  const auto add = [&](int node, double value) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), node);
    // Every end of an edge must be listed in nodes; lower_bound alone would return the next larger
    // node for a missing one.
    FEM_PRECONDITION(at != nodes.end() && *at == node);
    share[at - nodes.begin()] += value;
  };
  for (std::size_t k = 0; k < edge_nodes.size(); k += 2) {
    const auto [share_b, share_c] = EdgeEndShares(mesh, geometry, edge_nodes[k], edge_nodes[k + 1]);
    add(edge_nodes[k], share_b);
    add(edge_nodes[k + 1], share_c);
  }
  return share;
}

int FirstNodeOffTheHalfPlane(const Mesh &mesh)
{
  FEM_PRECONDITION(mesh.Ndims() == 2);
  const std::vector<double> &xc = mesh.GetCoords();
  for (int i = 0; i < mesh.Nnodes(); ++i)
    if (!(xc[2 * i] >= 0.0)) return i;
  return -1;
}

} // namespace fem
