#pragma once
// Finite element types independent of a mesh: the mapping of connectivity
// tables to global DOF tables, shape-function tables on the reference
// tetrahedron and element Laplace matrices.
//
// Tables are flat, row-major vectors of int: row e of a table with c columns
// occupies entries e*c ... e*c+c-1.
#include <array>
#include <functional>
#include <vector>

namespace fem {

// Abstract element type: space dimension, nodes read per element and local DOFs.
class Element {
public:
  virtual ~Element() = default;

  // Global DOF numbers of all elements of a connectivity table, row by row.
  virtual std::vector<int> getGlobalDOFIndices(const std::vector<int> &connectivity) const = 0;

  // Space dimension.
  int nDim_loc() const { return _ndim_loc; }
  // Nodes per element in the connectivity table the type reads.
  int nVertices_loc() const { return _nvertices_loc; }
  // Local DOFs per element.
  int nDOFs_loc() const { return _ndofs_loc; }

protected:
  Element(int ndim, int nvertices, int ndofs)
      : _ndim_loc(ndim), _nvertices_loc(nvertices), _ndofs_loc(ndofs) {}

private:
  const int _ndim_loc;
  const int _nvertices_loc;
  const int _ndofs_loc;
};

// Linear triangle: one DOF per vertex.
class P1_2d : public Element {
public:
  P1_2d() : Element(2, 3, 3) {}
  ~P1_2d() override = default;

  // The connectivity table itself: DOF number = node number.
  std::vector<int> getGlobalDOFIndices(const std::vector<int> &connectivity) const override;

  // Stiffness matrix and centroid-rule load of -Laplace(u) = f on triangle ial of xc (2 per node).
  void CalcLaplace(const int ial[], const std::vector<double> &xc,
                   std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                   const std::function<double(double, double)> &f) const;
  // The same with f = rhs_lap2.
  void CalcLaplace(const int ial[], const std::vector<double> &xc,
                   std::vector<std::vector<double>> &ske, std::vector<double> &fe) const;
};

// Linear tetrahedron: one DOF per vertex.
class P1_3d : public Element {
public:
  P1_3d() : Element(3, 4, 4) {}
  ~P1_3d() override = default;

  // The connectivity table itself: DOF number = node number.
  std::vector<int> getGlobalDOFIndices(const std::vector<int> &connectivity) const override;

  // Stiffness matrix and centroid-rule load on tetrahedron ial of xc (3 per node);
  // scaled by the signed volume, so a negatively oriented element gives both negated.
  void CalcLaplace(const int ial[], const std::vector<double> &xc,
                   std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                   const std::function<double(double, double, double)> &f) const;
  // The same with f = rhs_lap3.
  void CalcLaplace(const int ial[], const std::vector<double> &xc,
                   std::vector<std::vector<double>> &ske, std::vector<double> &fe) const;
};

// Quadratic tetrahedron: 4 corner DOFs, then the 6 edge midpoints in phi_P2_3d order.
class P2_3d : public Element {
public:
  P2_3d() : Element(3, 10, 10) {}
  ~P2_3d() override = default;

  // The connectivity table itself: DOF number = node number.
  std::vector<int> getGlobalDOFIndices(const std::vector<int> &connectivity) const override;
};

// Mixed element on the 10-node tetrahedron: a scalar DOF per corner, then
// three vector components per node (node by node).
class P1_2vec_3d : public Element {
public:
  P1_2vec_3d() : Element(3, 10, 34) {}
  ~P1_2vec_3d() override = default;

  // Scalar DOFs are the corner numbers 0..M; node n carries M+1+3n, M+2+3n, M+3+3n.
  // The whole table must be passed at once, since M is its largest corner number.
  std::vector<int> getGlobalDOFIndices(const std::vector<int> &connectivity) const override;

  // Fixed, strictly diagonally dominant placeholder matrix and load; xc and f are not read.
  void CalcLaplace(const int ial[], const std::vector<double> &xc,
                   std::vector<std::vector<double>> &ske, std::vector<double> &fe,
                   const std::function<double(double, double, double)> &f) const;
};

// Each entry i of v becomes the k entries k*v[i]+offset+j, j = 0..k-1.
std::vector<int> indexVectorBlowUp(const std::vector<int> &v, int k, int offset);

// Rows of c2 columns cut to their first c1 columns.
std::vector<int> shrinkColumns(const std::vector<int> &table, int c2, int c1);

// Rows of c1+c2 columns: row r of t1 (c1 columns) followed by row r of t2 (c2 columns).
std::vector<int> mergeColumns(const std::vector<int> &t1, int c1, const std::vector<int> &t2, int c2);

// Linear barycentric functions on the reference tetrahedron, lambda_k(xi, eta, zeta).
extern const std::array<std::function<double(double, double, double)>, 4> phi_P1_3d;

// Their constant gradients: entry 3*i+d is component d of grad lambda_i.
extern const std::array<std::function<double(double, double, double)>, 12> dphi_P1_3d;

// Quadratic functions of the 10-node tetrahedron: corners 0-3, then the midpoints
// of the vertex pairs (0,1), (1,2), (0,2), (0,3), (1,3), (2,3).
extern const std::array<std::function<double(double, double, double)>, 10> phi_P2_3d;

// -Laplace of u = x^2 sin(2.5 pi y).
double rhs_lap2(double x, double y);

// -Laplace of u = (2x^3 - 3x^2) cos(pi y) cos(pi z).
double rhs_lap3(double x, double y, double z);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::Element;
using fem::P1_2d;
using fem::P1_3d;
using fem::P2_3d;
using fem::P1_2vec_3d;
using fem::indexVectorBlowUp;
using fem::shrinkColumns;
using fem::mergeColumns;
using fem::phi_P1_3d;
using fem::dphi_P1_3d;
using fem::phi_P2_3d;
using fem::rhs_lap2;
using fem::rhs_lap3;
#endif
