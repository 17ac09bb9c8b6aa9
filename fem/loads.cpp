/*
 * Adds volume and edge loads to a nodal vector that the caller supplies; it is never cleared here,
 * so repeated calls accumulate. After checking the array sizes against the mesh, each function
 * walks its elements or edges in index order and scatters their shares to the nodes. Neighbours
 * add to the same nodes, so sharing these loops among threads would need protection against races
 * and could change the rounding. The overloads taking a Geometry hand planar bodies to the plain
 * ones and otherwise weight the integral by 2 pi r.
 */
#include "loads.h"

#include "precondition.h"

#include <cmath>

namespace fem {

void AddElementLoad(const Mesh &mesh, const std::vector<double> &element_source,
                    std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(element_source.size()) == mesh.Nelems());
  FEM_PRECONDITION(static_cast<int>(f.size()) == mesh.Nnodes());
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> areas = ElementAreas(mesh);
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const double share = element_source[e] * areas[e] / 3.0;
    for (int m = 0; m < 3; ++m) f[ia[3 * e + m]] += share;
  }
}

void AddEdgeLoad(const Mesh &mesh, const std::vector<int> &edge_nodes,
                 const std::vector<double> &weight, const std::vector<double> &end_values,
                 std::vector<double> &f)
{
  FEM_PRECONDITION(edge_nodes.size() == 2 * weight.size());
  FEM_PRECONDITION(end_values.size() == edge_nodes.size());
  FEM_PRECONDITION(static_cast<int>(f.size()) == mesh.Nnodes());
  for (std::size_t k = 0; k < weight.size(); ++k) {
    const int b = edge_nodes[2 * k];
    const int c = edge_nodes[2 * k + 1];
    // Both numbers index f below, so they are checked first, edge by edge.
    FEM_PRECONDITION(0 <= b && b < mesh.Nnodes() && 0 <= c && c < mesh.Nnodes());
    const double gb = end_values[2 * k];
    const double gc = end_values[2 * k + 1];
    // Written as the mean plus a linear part, so that a constant g adds
    // exactly L w g / 2 at both ends, as the convective load of the built-in run.
    const double lw = EdgeLength(mesh, b, c) * weight[k];
    // With lw = 1, gb = 6 and gc = 0, b gets 3 - 1 = 2 and c gets 0 + 1 = 1, together the mean 3.
    f[b] += lw * (gb / 2.0 - (gb - gc) / 6.0);
    f[c] += lw * (gc / 2.0 + (gb - gc) / 6.0);
  }
}

void AddElementLoad(const Mesh &mesh, Geometry geometry, const std::vector<double> &element_source,
                    std::vector<double> &f)
{
  if (geometry == Geometry::planar) {
    AddElementLoad(mesh, element_source, f);
    return;
  }
  FEM_PRECONDITION(static_cast<int>(element_source.size()) == mesh.Nelems());
  FEM_PRECONDITION(static_cast<int>(f.size()) == mesh.Nnodes());
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  const std::vector<double> areas = ElementAreas(mesh);
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int *const node = &ia[3 * e];
    // The even entries of the coordinates serve as radii. Adding a node's own radius to this sum
    // counts it twice; with all radii 1 each node gets 4 of the 12 parts.
    const double r_sum = xc[2 * node[0]] + xc[2 * node[1]] + xc[2 * node[2]];
    const double scale = 2.0 * M_PI * element_source[e] * areas[e] / 12.0;
    for (int m = 0; m < 3; ++m) f[node[m]] += scale * (r_sum + xc[2 * node[m]]);
  }
}

void AddEdgeLoad(const Mesh &mesh, Geometry geometry, const std::vector<int> &edge_nodes,
                 const std::vector<double> &weight, const std::vector<double> &end_values,
                 std::vector<double> &f)
{
  if (geometry == Geometry::planar) {
    AddEdgeLoad(mesh, edge_nodes, weight, end_values, f);
    return;
  }
  FEM_PRECONDITION(edge_nodes.size() == 2 * weight.size());
  FEM_PRECONDITION(end_values.size() == edge_nodes.size());
  FEM_PRECONDITION(static_cast<int>(f.size()) == mesh.Nnodes());
  const std::vector<double> &xc = mesh.GetCoords();
  for (std::size_t k = 0; k < weight.size(); ++k) {
    const int b = edge_nodes[2 * k];
    const int c = edge_nodes[2 * k + 1];
    FEM_PRECONDITION(0 <= b && b < mesh.Nnodes() && 0 <= c && c < mesh.Nnodes());
    const double gb = end_values[2 * k], gc = end_values[2 * k + 1];
    const double rb = xc[2 * b], rc = xc[2 * c];
    const double scale = 2.0 * M_PI * EdgeLength(mesh, b, c) * weight[k] / 12.0;
    // For g = 1, rb = 0 and rc = 1, the brackets give 2 at b and 4 at c: 6/12, the mean radius.
    f[b] += scale * (gb * (3.0 * rb + rc) + gc * (rb + rc));
    f[c] += scale * (gb * (rb + rc) + gc * (rb + 3.0 * rc));
  }
}

} // namespace fem
