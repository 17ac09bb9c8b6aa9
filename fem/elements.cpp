/*
 * Turns connectivity tables into DOF tables and computes element stiffness matrices and loads. The
 * DOF methods are built from three table helpers that repeat, cut and join columns. The linear
 * CalcLaplace methods fetch corner coordinates through ial, form edge or cofactor vectors whose
 * dot products give ske, and weight f at the centroid for fe; their short overloads pass in a
 * manufactured right-hand side. The caller sizes ske and fe beforehand, and the results overwrite
 * what they held.
 */
#include "elements.h"

#include "console.h"
#include "precondition.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace fem {

namespace {

// True when every node of element ial has its dim coordinates inside xc.
bool nodes_inside(const int ial[], int nnodes, int dim, const std::vector<double> &xc)
{
  // The sign is tested first because a negative number would wrap around in the unsigned product.
  // With dim = 3, node 4 occupies entries 12 to 14, so xc needs at least 15.
  for (int i = 0; i < nnodes; ++i)
    if (ial[i] < 0 || static_cast<std::size_t>(dim) * ial[i] + dim > xc.size()) return false;
  return true;
}

// True when ske is n rows of n entries.
bool is_square_of(const std::vector<std::vector<double>> &ske, int n)
{
  // Only the row lengths are compared here; the callers check the number of rows themselves.
  return std::all_of(ske.begin(), ske.end(), [n](const std::vector<double> &row) {
    return row.size() == static_cast<std::size_t>(n);
  });
}

} // namespace

// ---------------------------------------------------------------- DOF tables

std::vector<int> indexVectorBlowUp(const std::vector<int> &v, int k, int offset)
{
  FEM_PRECONDITION(k > 0);
  // With k = 3 and offset = 10, the entries 2 and 5 become 16, 17, 18 and 25, 26, 27. Distinct
  // entries give disjoint blocks, so no two nodes share a number.
  std::vector<int> blown(k * v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    for (int j = 0; j < k; ++j) blown[k * i + j] = k * v[i] + offset + j;
  return blown;
}

std::vector<int> shrinkColumns(const std::vector<int> &table, int c2, int c1)
{
  FEM_PRECONDITION(c1 > 0 && c2 > 0);
  FEM_PRECONDITION(table.size() % c2 == 0);
  FEM_PRECONDITION(c1 <= c2);
  const std::size_t rows = table.size() / c2;
  // For c2 = 3 and c1 = 2, the table 1 2 3 4 5 6 becomes 1 2 4 5.
  std::vector<int> shrunk(rows * c1);
  for (std::size_t r = 0; r < rows; ++r)
    for (int j = 0; j < c1; ++j) shrunk.at(r * c1 + j) = table.at(r * c2 + j);
  return shrunk;
}

std::vector<int> mergeColumns(const std::vector<int> &t1, int c1, const std::vector<int> &t2, int c2)
{
  FEM_PRECONDITION(c1 > 0 && c2 > 0);
  FEM_PRECONDITION(t2.size() % c2 == 0);
  FEM_PRECONDITION(t1.size() % c1 == 0);
  FEM_PRECONDITION(t1.size() / c1 == t2.size() / c2);
  const std::size_t rows = t1.size() / c1;
  const std::size_t c = c1 + c2;
  // For c1 = 1 and c2 = 2, the tables 7 8 and 1 2 3 4 merge to 7 1 2 8 3 4. The equal row counts
  // checked above keep both reads in range.
  std::vector<int> merged(rows * c);
  for (std::size_t r = 0; r < rows; ++r) {
    for (int j = 0; j < c1; ++j) merged.at(r * c + j) = t1.at(r * c1 + j);
    for (int k = 0; k < c2; ++k) merged.at(r * c + c1 + k) = t2.at(r * c2 + k);
  }
  return merged;
}

std::vector<int> P1_2d::getGlobalDOFIndices(const std::vector<int> &connectivity) const
{
  FEM_PRECONDITION(nDOFs_loc() % nVertices_loc() == 0);
  FEM_PRECONDITION(connectivity.size() % nVertices_loc() == 0);
  // The factor is 3 / 3 = 1, so with offset 0 the blow-up is a plain copy.
  return indexVectorBlowUp(connectivity, nDOFs_loc() / nVertices_loc(), 0);
}

std::vector<int> P1_3d::getGlobalDOFIndices(const std::vector<int> &connectivity) const
{
  FEM_PRECONDITION(nDOFs_loc() % nVertices_loc() == 0);
  FEM_PRECONDITION(connectivity.size() % nVertices_loc() == 0);
  return indexVectorBlowUp(connectivity, nDOFs_loc() / nVertices_loc(), 0);
}

std::vector<int> P2_3d::getGlobalDOFIndices(const std::vector<int> &connectivity) const
{
  FEM_PRECONDITION(nDOFs_loc() % nVertices_loc() == 0);
  FEM_PRECONDITION(connectivity.size() % nVertices_loc() == 0);
  return indexVectorBlowUp(connectivity, nDOFs_loc() / nVertices_loc(), 0);
}

std::vector<int> P1_2vec_3d::getGlobalDOFIndices(const std::vector<int> &connectivity) const
{
  FEM_PRECONDITION(connectivity.size() % nVertices_loc() == 0);
  // The corners must be the first four of the ten columns, as the cut keeps leading columns only.
  const std::vector<int> corners = shrinkColumns(connectivity, 10, 4);
  const std::vector<int> scalar = indexVectorBlowUp(corners, 1, 0);
  // An empty table has no scalar DOFs; M = -1 keeps the result empty as well.
  const int M = scalar.empty() ? -1 : *std::max_element(scalar.begin(), scalar.end());
  // Vector DOFs start right after the largest scalar one, so the two kinds cannot collide. With M
  // = 7, node 2 gets 14, 15 and 16.
  const std::vector<int> components = indexVectorBlowUp(connectivity, 3, M + 1);
  return mergeColumns(scalar, 4, components, 30);
}

// ------------------------------------------------------ shape-function tables

// Defined in this order in one file, so phi_P1_3d is built before the quadratic
// functions that evaluate it.
const std::array<std::function<double(double, double, double)>, 4> phi_P1_3d = {
    [](double xi, double eta, double zeta) { return ((1.0 - xi) - eta) - zeta; },
    [](double xi, double, double) { return xi; },
    [](double, double eta, double) { return eta; },
    [](double, double, double zeta) { return zeta; },
};

// For each component the four gradients add up to zero, because the four functions add up to 1.
const std::array<std::function<double(double, double, double)>, 12> dphi_P1_3d = {
    [](double, double, double) { return -1.0; },
    [](double, double, double) { return -1.0; },
    [](double, double, double) { return -1.0; },
    [](double, double, double) { return 1.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 1.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 0.0; },
    [](double, double, double) { return 1.0; },
};

namespace {

// The product is 1 at corner k and vanishes at the other corners and wherever lambda_k = 1/2,
// which covers the midpoints of the edges meeting at k. The index is captured by value because the
// returned function outlives this call.
std::function<double(double, double, double)> corner_P2(int k)
{
  return [k](double xi, double eta, double zeta) {
    return phi_P1_3d[k](xi, eta, zeta) * (2.0 * phi_P1_3d[k](xi, eta, zeta) - 1.0);
  };
}

// At the midpoint of edge (a, b) both factors are 1/2, and 4 * 1/2 * 1/2 = 1. At each of the other
// nine nodes at least one factor is zero.
std::function<double(double, double, double)> midpoint_P2(int a, int b)
{
  return [a, b](double xi, double eta, double zeta) {
    return (phi_P1_3d[a](xi, eta, zeta) * 4.0) * phi_P1_3d[b](xi, eta, zeta);
  };
}

} // namespace

// The ten functions add up to 1 at every point, which is a quick check after changing an entry.
const std::array<std::function<double(double, double, double)>, 10> phi_P2_3d = {
    corner_P2(0),      corner_P2(1),      corner_P2(2),      corner_P2(3),
    midpoint_P2(0, 1), midpoint_P2(1, 2), midpoint_P2(0, 2), midpoint_P2(0, 3),
    midpoint_P2(1, 3), midpoint_P2(2, 3),
};

// ------------------------------------------------------- element matrices

void P1_2d::CalcLaplace(const int ial[], const std::vector<double> &xc,
                        std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                        const std::function<double(double, double)> &f) const
{
  FEM_PRECONDITION(nVertices_loc() == 3);
  FEM_PRECONDITION(nDOFs_loc() == 3);
  FEM_PRECONDITION(ske.size() == 3);
  FEM_PRECONDITION(is_square_of(ske, 3));
  FEM_PRECONDITION(fe.size() == 3);
  FEM_PRECONDITION(nodes_inside(ial, 3, 2, xc));

  const double x0 = xc[2 * ial[0]], y0 = xc[2 * ial[0] + 1];
  const double x1 = xc[2 * ial[1]], y1 = xc[2 * ial[1] + 1];
  const double x2 = xc[2 * ial[2]], y2 = xc[2 * ial[2] + 1];

  // Twice the area; its absolute value makes the result orientation-free.
  const double jac = std::fabs((x0 - x1) * (y2 - y0) - (x2 - x0) * (y0 - y1));
  // With jac twice the area, this is 1 / (4 * area), the factor common to all products of edge
  // vectors below. The triangle must not be degenerate, or jac is zero.
  const double g = 0.5 / jac;

  // Each diagonal entry uses the edge opposite its vertex. The triangle (0,0), (1,0), (0,1) has
  // jac = 1 and g = 0.5, giving a first row of 1, -0.5, -0.5.
  ske[0][0] = g * ((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
  ske[1][1] = g * ((x2 - x0) * (x2 - x0) + (y2 - y0) * (y2 - y0));
  ske[2][2] = g * ((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1));
  // The three edge vectors run round the triangle in one direction and add up to zero, so each row
  // of ske sums to zero, as constants require. Reversing one difference would break this.
  ske[0][1] = g * ((x2 - x0) * (x1 - x2) + (y2 - y0) * (y1 - y2));
  ske[0][2] = g * ((x0 - x1) * (x1 - x2) + (y0 - y1) * (y1 - y2));
  ske[1][2] = g * ((x0 - x1) * (x2 - x0) + (y0 - y1) * (y2 - y0));
  ske[1][0] = ske[0][1];
  ske[2][0] = ske[0][2];
  ske[2][1] = ske[1][2];

  const double xs = (x2 + (x0 + x1)) / 3.0;
  const double ys = (y2 + (y0 + y1)) / 3.0;
  // The area times f at the centroid, shared equally by the three vertices: f = 6 on an area of
  // 0.5 gives 1 each.
  const double load = f(xs, ys) * (jac * 0.5) / 3.0;
  for (double &entry : fe) entry = load;
}

void P1_2d::CalcLaplace(const int ial[], const std::vector<double> &xc,
                        std::vector<std::vector<double>> &ske, std::vector<double> &fe) const
{
  CalcLaplace(ial, xc, ske, fe, rhs_lap2);
}

void P1_3d::CalcLaplace(const int ial[], const std::vector<double> &xc,
                        std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                        const std::function<double(double, double, double)> &f) const
{
  FEM_PRECONDITION(nVertices_loc() == 4);
  FEM_PRECONDITION(nDOFs_loc() == 4);
  FEM_PRECONDITION(ske.size() == 4);
  FEM_PRECONDITION(nDim_loc() == 3);
  FEM_PRECONDITION(is_square_of(ske, 4));
  FEM_PRECONDITION(fe.size() == 4);
  FEM_PRECONDITION(nodes_inside(ial, 4, 3, xc));

  std::array<std::array<double, 3>, 4> p;
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) p[i][d] = xc[3 * ial[i] + d];

  std::array<double, 3> centroid;
  for (int d = 0; d < 3; ++d) centroid[d] = (p[0][d] + p[1][d] + p[2][d] + p[3][d]) / 4.0;

  std::array<std::array<double, 3>, 3> edge; // p1-p0, p2-p0, p3-p0
  for (int i = 0; i < 3; ++i)
    for (int d = 0; d < 3; ++d) edge[i][d] = p[i + 1][d] - p[0][d];

  const auto cross = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
  };
  // Cofactor vectors n_i = D * grad(lambda_i); n_0 closes the sum to zero.
  std::array<std::array<double, 3>, 4> n;
  // The cyclic order of the edges gives all three vectors the same sign convention: each is
  // orthogonal to the two edges it is built from, and its product with the remaining edge is det.
  n[1] = cross(edge[1], edge[2]);
  n[2] = cross(edge[2], edge[0]);
  n[3] = cross(edge[0], edge[1]);
  for (int d = 0; d < 3; ++d) n[0][d] = -(n[1][d] + n[2][d] + n[3][d]);

  // Six times the signed volume.
  const double det = edge[0][0] * n[1][0] + edge[0][1] * n[1][1] + edge[0][2] * n[1][2];

  // The gradients are n_i / det and the volume is det / 6, so their product leaves 6 * det in the
  // denominator. On the reference tetrahedron det = 1 and n_0 = (-1, -1, -1), so ske[0][0] = 0.5
  // and the rest of that row is -1/6 each. A flat element would divide by zero.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      ske[i][j] = (n[i][0] * n[j][0] + n[i][1] * n[j][1] + n[i][2] * n[j][2]) / (6.0 * det);

  // Each vertex takes a quarter of the signed volume times f, which is called anew for each vertex
  // at the same point.
  for (int i = 0; i < 4; ++i) fe[i] = f(centroid[0], centroid[1], centroid[2]) * (det / 6.0 / 4.0);
}

void P1_3d::CalcLaplace(const int ial[], const std::vector<double> &xc,
                        std::vector<std::vector<double>> &ske, std::vector<double> &fe) const
{
  CalcLaplace(ial, xc, ske, fe, rhs_lap3);
}

void P1_2vec_3d::CalcLaplace(const int[], const std::vector<double> &,
                             std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                             const std::function<double(double, double, double)> &) const
{
  console() << "P1_2vec_3d::CalcLaplace\n";
  FEM_PRECONDITION(nVertices_loc() == 10);
  FEM_PRECONDITION(nDOFs_loc() == 34);
  FEM_PRECONDITION(ske.size() == 34);
  FEM_PRECONDITION(is_square_of(ske, 34));
  FEM_PRECONDITION(fe.size() == 34);

  const std::size_t n = ske.size();
  // With n = 34 the diagonal is 34.5 against 33 off-diagonal entries of -1, so each row sums to
  // 1.5. The load entries add up to 1.
  for (std::size_t i = 0; i < n; ++i) {
    std::fill(ske[i].begin(), ske[i].end(), -1.0);
    ske[i][i] = n + 0.5;
    fe[i] = 1.0 / n;
  }
}

// ------------------------------------------------- manufactured right-hand sides

double rhs_lap2(double x, double y)
{
  // The constants are 2.5 pi and its square: the second y-derivative of u brings out the square
  // times x^2, and the second x-derivative gives the 2.
  return std::sin(7.853981633974483 * y) * (61.685027506808495 * x * x - 2.0);
}

double rhs_lap3(double x, double y, double z)
{
  const double pi = 3.141592653589793;
  // With p = 2x^3 - 3x^2, the result is (2 pi^2 p - p'') cos(pi y) cos(pi z), where p'' = 12x - 6.
  // Taking out -2 leaves the coefficients -2 pi^2, 3 pi^2, 6 and -3.
  return (-2.0 * std::cos(pi * z) * std::cos(pi * y)) *
         ((-19.739208802178716 * x * x * x + 29.608813203268074 * x * x + 6.0 * x) - 3.0);
}

} // namespace fem
