// Queries on a mesh: angles, boundary and interface nodes, nodal values from
// functions, and averages and shares over a subdomain.
#include "geom.h"

#include "console.h"
#include "precondition.h"
#include "utils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <vector>

namespace fem {

namespace {

// Pi/2 as a double. The comparisons with it are strict, so an angle equal to this value does not
// count as obtuse.
constexpr double right_angle = 1.5707963267948966;

// Mean of v over the vertices of element e.
double element_mean(const std::vector<int> &ia, int nvert_e, int e, const std::vector<double> &v)
{
  // The vertices of element e start at e * nvert_e: with three per element, element 2 reads ia[6]
  // to ia[8]. All vertices weigh the same.
  double sum = 0.0;
  for (int j = 0; j < nvert_e; ++j) sum += v[ia[e * nvert_e + j]];
  return sum / nvert_e;
}

} // namespace

// Returns the largest inner angle of triangle idx in radians. The cosine falls as an angle grows
// from 0 to pi, so the smallest of the three cosines belongs to the largest angle and one acos is
// enough. For corners (0,0), (1,0), (0,1) the cosines are 0, 0.71 and 0.71, which gives pi/2.
double Mesh::largestAngle(int idx) const
{
  FEM_PRECONDITION(0 <= idx && idx < Nelems());
  FEM_PRECONDITION(Ndims() == 2);
  // The fixed stride of 3 relies on linear triangles.
  const int *const vertex = &_ia[3 * idx];
  double smallest_cosine = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const int p = vertex[i];
    // The modulo walks around the triangle: for i = 2 the neighbours are 0 and 1.
    const int next = vertex[(i + 1) % 3];
    const int prev = vertex[(i + 2) % 3];
    const double ax = _xc[2 * prev] - _xc[2 * p];
    const double ay = _xc[2 * prev + 1] - _xc[2 * p + 1];
    const double bx = _xc[2 * next] - _xc[2 * p];
    const double by = _xc[2 * next + 1] - _xc[2 * p + 1];
    const double cosine = (ax * bx + ay * by) / std::hypot(ax, ay) / std::hypot(bx, by);
    smallest_cosine = std::min(smallest_cosine, cosine);
  }
  return std::acos(smallest_cosine);
}

std::vector<double> Mesh::getLargestAngles() const
{
  std::vector<double> angles(Nelems());
  for (int e = 0; e < Nelems(); ++e) angles[e] = largestAngle(e);
  return angles;
}

// Returns whether at least one triangle is obtuse and, if so, lists the worst of them on the
// console. The answer rests on all elements, the list on ten at most.
bool Mesh::checkObtuseAngles() const
{
  const std::vector<double> angles = getLargestAngles();
  const bool obtuse =
      std::any_of(angles.begin(), angles.end(), [](double angle) { return angle > right_angle; });
  if (!obtuse) return false;

  console() << "!!  Those elements with largest inner angle > pi/2  !!\n";
  const std::vector<int> most_obtuse_first = sort_indexes_desc(angles);
  // Keeps the loop inside the index list when the mesh has fewer than ten elements.
  const int reported = std::min(10, Nelems());
  for (int k = 0; k < reported; ++k) {
    const int e = most_obtuse_first[k];
    // The first ten may include elements that are not obtuse: with 3 obtuse ones among 50, ten are
    // looked at and three printed.
    if (angles[e] > right_angle) console() << "elem [" << e << "] : " << angles[e] << std::endl;
  }
  return true;
}

// Neighbouring boundary edges share a node, so _bedges names nodes repeatedly. Sorting brings
// equal numbers together, which unique needs: 0 1 1 2 2 0 becomes 0 1 2. The copy leaves the edge
// pairs of the mesh intact.
std::vector<int> Mesh::Index_DirichletNodes() const
{
  FEM_PRECONDITION(Ndims() == 2);
  std::vector<int> nodes(_bedges);
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

// Tests all nodes by coordinates and does not use _bedges. One matching coordinate is enough, and
// a corner node that matches two is still added once. The result is in ascending order.
std::vector<int> Mesh::Index_DirichletNodes_Box(double xl, double xh, double yl, double yh) const
{
  FEM_PRECONDITION(Ndims() == 2);
  constexpr double eps = 1e-6;
  std::vector<int> nodes;
  for (int k = 0; k < Nnodes(); ++k) {
    const double x = _xc[2 * k];
    const double y = _xc[2 * k + 1];
    if (equal(x, xl, eps) || equal(x, xh, eps) || equal(y, yl, eps) || equal(y, yh, eps))
      nodes.push_back(k);
  }
  return nodes;
}

// The same test in space, against six planes instead of four lines.
std::vector<int> Mesh::Index_DirichletNodes_Box(double xl, double xh, double yl, double yh,
                                                double zl, double zh) const
{
  FEM_PRECONDITION(Ndims() == 3);
  constexpr double eps = 1e-6;
  std::vector<int> nodes;
  for (int k = 0; k < Nnodes(); ++k) {
    const double x = _xc[3 * k];
    const double y = _xc[3 * k + 1];
    const double z = _xc[3 * k + 2];
    if (equal(x, xl, eps) || equal(x, xh, eps) || equal(y, yl, eps) || equal(y, yh, eps) ||
        equal(z, zl, eps) || equal(z, zh, eps))
      nodes.push_back(k);
  }
  return nodes;
}

// Narrows the boundary nodes to those at height y, in ascending order. The 2D check sits in
// Index_DirichletNodes, and the index 2 * node + 1 depends on it.
std::vector<int> Mesh::BoundaryNodesOnLine(double y, double tolerance) const
{
  std::vector<int> on_line;
  for (const int node : Index_DirichletNodes())
    if (equal(_xc[2 * node + 1], y, tolerance)) on_line.push_back(node);
  return on_line;
}

// Overwrites v in place with f at each node; v must already have its full length, as it is not
// resized here.
void Mesh::SetValues(std::vector<double> &v, const std::function<double(double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  for (int i = 0; i < Nnodes(); ++i) v[i] = f(_xc[2 * i], _xc[2 * i + 1]);
}

void Mesh::SetValues(std::vector<double> &v,
                     const std::function<double(double, double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 3);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  for (int i = 0; i < Nnodes(); ++i) v[i] = f(_xc[3 * i], _xc[3 * i + 1], _xc[3 * i + 2]);
}

// Fills a vector field with the three components of a node side by side: node 2 takes entries 6, 7
// and 8.
void Mesh::SetValues(std::vector<double> &v,
                     const std::function<double(double, double, double)> &f1,
                     const std::function<double(double, double, double)> &f2,
                     const std::function<double(double, double, double)> &f3) const
{
  FEM_PRECONDITION(Ndims() == 3);
  FEM_PRECONDITION(static_cast<int>(v.size()) == 3 * Nnodes());
  for (int i = 0; i < Nnodes(); ++i) {
    const double x = _xc[3 * i];
    const double y = _xc[3 * i + 1];
    const double z = _xc[3 * i + 2];
    v[3 * i] = f1(x, y, z);
    v[3 * i + 1] = f2(x, y, z);
    v[3 * i + 2] = f3(x, y, z);
  }
}

// Sets only nodes of elements in subdomain sd and leaves the other entries of v as they were, so
// several calls can build up one start vector. A node on the border of two subdomains keeps the
// value of the later call.
void Mesh::Init_Solution_mult(std::vector<double> &v, int sd,
                              const std::function<double(double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    for (int j = 0; j < _nvert_e; ++j) {
      // A node shared by several elements is evaluated again for each of them, with the same
      // coordinates each time.
      const int n = _ia[e * _nvert_e + j];
      v[n] = f(_xc[2 * n], _xc[2 * n + 1]);
    }
  }
}

// Averages the element means, each element counting once whatever its area: means of 2 and 4 give
// 3. If no element lies in sd, the result is 0.0 / 0, a NaN.
double Mesh::AverageVectorFunction_perSubdomain(std::vector<double> &v, int sd) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  double sum = 0.0;
  int count = 0;
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    sum += element_mean(_ia, _nvert_e, e, v);
    ++count;
  }
  return sum / count;
}

// Returns the percentage of elements in sd whose mean lies strictly above the threshold; like the
// average above, it counts elements and not area.
double Mesh::CheckTemp_mult(std::vector<double> &v, int sd, double threshold) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  int count = 0;
  int hot = 0;
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    ++count;
    if (element_mean(_ia, _nvert_e, e, v) > threshold) ++hot;
  }
  // The factor 100.0 makes this a floating-point division: 1 of 8 elements gives 12.5. With no
  // element in sd the result is a NaN.
  return (100.0 * hot) / count;
}

} // namespace fem
