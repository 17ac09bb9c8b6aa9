// Lifting of a linear mesh to quadratic elements by shared edge midpoints, and
// the node search by exact coordinates that the midpoints of tetrahedra use.
#include "geom.h"

#include "console.h"
#include "geom.internal.h"
#include "precondition.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace fem {

using geom_internal::NodeLocator;
using geom_internal::Point;

int getVertexIndex(const std::vector<double> &xm, const std::vector<double> &xc, int ndim)
{
  FEM_PRECONDITION(ndim > 0);
  FEM_PRECONDITION(static_cast<int>(xm.size()) == ndim);
  const int nnode = static_cast<int>(xc.size()) / ndim;
  for (int k = 0; k < nnode; ++k)
    if (std::equal(xm.begin(), xm.end(), xc.begin() + static_cast<std::size_t>(k) * ndim))
      return k;
  return -1;
}

int appendMidpoint(int a, int b, std::vector<double> &xc, int ndim)
{
  FEM_PRECONDITION(ndim == 3);
  const int nnode = static_cast<int>(xc.size() / 3);
  FEM_PRECONDITION(0 <= a && a < nnode && 0 <= b && b < nnode);
  std::vector<double> midpoint(3);
  for (int d = 0; d < 3; ++d) midpoint[d] = (xc[3 * b + d] + xc[3 * a + d]) / 2;
  const int existing = getVertexIndex(midpoint, xc, 3);
  if (existing >= 0) return existing;
  xc.insert(xc.end(), midpoint.begin(), midpoint.end());
  return static_cast<int>(xc.size() / 3) - 1;
}

void Mesh::liftToQuadratic()
{
  console() << "##  Mesh::liftToQuadratic  ##" << std::endl;
  const int nelem = Nelems();
  const int nnode = Nnodes();
  const int nv = NverticesElement();
  FEM_PRECONDITION(nv == NdofsElement());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Ndims() * nnode);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == nelem * nv);
  if (Ndims() != 2 && Ndims() != 3) {
    std::cout << "Mesh::liftToQuadratic(): Wrong space dimension :" << Ndims() << std::endl;
    FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
  }
  if (nv != Ndims() + 1) {
    std::cout << "Mesh::liftToQuadratic(): Mesh elements must be linear." << std::endl;
    return;
  }
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < nnode);

  // Local end vertices of the midpoint nodes, in their position order after
  // the vertices; triangles use the first three.
  constexpr int midpoint_ends[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  const int ndim = Ndims();
  const int nq = (ndim == 3) ? 10 : 6;
  std::vector<int> ia(static_cast<std::size_t>(nelem) * nq);

  // Midpoints are shared by exact coordinates, as a scan of all nodes would
  // share them (so a node that already lies at a midpoint is taken), but found
  // through a table. Inner edges belong to two or more elements, so half the
  // midpoint slots is a generous guess of the new nodes.
  const std::size_t slots = static_cast<std::size_t>(nelem) * (nq - nv);
  NodeLocator nodes(_xc, ndim, nnode + slots / 2);
  for (int e = 0; e < nelem; ++e) {
    const int *const vertex = &_ia[static_cast<std::size_t>(e) * nv];
    int *const lifted = &ia[static_cast<std::size_t>(e) * nq];
    std::copy(vertex, vertex + nv, lifted);
    for (int m = 0; m < nq - nv; ++m) {
      const int a = vertex[midpoint_ends[m][0]];
      const int b = vertex[midpoint_ends[m][1]];
      Point midpoint{0.0, 0.0, 0.0};
      for (int d = 0; d < ndim; ++d) midpoint[d] = (_xc[b * ndim + d] + _xc[a * ndim + d]) / 2;
      int node = nodes.Find(midpoint);
      if (node < 0) {
        node = static_cast<int>(_xc.size()) / ndim;
        _xc.insert(_xc.end(), midpoint.begin(), midpoint.begin() + ndim);
        nodes.Add(midpoint, node);
      }
      lifted[nv + m] = node;
    }
  }
  _ia = std::move(ia);
  _xc.shrink_to_fit();
  _nnode = static_cast<int>(_xc.size()) / ndim;
  _nvert_e = nq;
  _ndof_e = nq;
  console() << Nnodes() << "  " << Ndims() << "  " << Nelems() << "  " << NverticesElement()
            << "  " << NdofsElement() << std::endl;
}

} // namespace fem
