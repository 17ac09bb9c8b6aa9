// The mesh itself: empty construction, the fit of its arrays to their counts,
// resizing, dropping the edge data, and renumbering of the nodes.
#include "geom.h"

#include "precondition.h"
#include "utils.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace fem {

namespace {

// Exact when per_item is positive; an empty table is the only fit for zero per item.
bool fits(std::size_t size, int per_item, int count)
{
  if (per_item <= 0) return size == 0 && count == 0;
  return count >= 0 && size / per_item == static_cast<std::size_t>(count);
}

} // namespace

// The bound is strict, so an eps of 0 makes even identical values unequal; a NaN operand also
// gives false.
bool equal(double a, double b, double eps) { return std::abs(b - a) < eps; }

// ---------------------------------------------------------------- construction

Mesh::Mesh(int ndim, int nvert_e, int ndof_e, int nedge_e)
    : _nelem(0), _nvert_e(nvert_e), _ndof_e(ndof_e), _nnode(0), _ndim(ndim), _nedge(0),
      _nedge_e(nedge_e)
{
}

Mesh::Mesh() : Mesh(0, 0, 0, 0) {}

Mesh::Mesh(std::vector<double> xy, std::vector<int> triangles, std::vector<int> subdomains,
           std::vector<int> boundary_nodes, std::vector<int> boundary_sides)
    : Mesh(2, 3, 3, 3)
{
  // Halving rounds down, so the check on xy.size() catches an odd length: 7 values give nnode 3,
  // and 2 * 3 is not 7.
  const int nnode = static_cast<int>(xy.size() / 2);
  const int nelem = static_cast<int>(subdomains.size());
  FEM_PRECONDITION(xy.size() == 2 * static_cast<std::size_t>(nnode));
  FEM_PRECONDITION(triangles.size() == 3 * static_cast<std::size_t>(nelem) && nelem > 0);
  FEM_PRECONDITION(boundary_nodes.size() % 2 == 0 && boundary_sides.size() == boundary_nodes.size());
  // Every node must belong to some triangle; a node that none refers to fails the precondition
  // after the loop.
  std::vector<bool> used(nnode, false);
  for (const int node : triangles) {
    FEM_PRECONDITION(0 <= node && node < nnode);
    used[node] = true;
  }
  FEM_PRECONDITION(std::find(used.begin(), used.end(), false) == used.end());
  for (const int sd : subdomains) FEM_PRECONDITION(sd >= 0);
  for (const int sd : boundary_sides) FEM_PRECONDITION(sd >= -1);

  // The derivation below reads _nnode, _nelem, _ia and _bedges, so they are all set before it is
  // called.
  _nnode = nnode;
  _xc = std::move(xy);
  _nelem = nelem;
  _ia = std::move(triangles);
  _bedges = std::move(boundary_nodes);
  _edgeSubdomains = std::move(boundary_sides);
  DeriveEdgeFromVertexBased();
  // The derivation leaves -1 for a boundary pair that is no triangle side, and also for the second
  // of two equal pairs, since its search stops at the first match.
  const bool boundary_pairs_are_sides =
      std::find(_ebedges.begin(), _ebedges.end(), -1) == _ebedges.end();
  FEM_PRECONDITION(boundary_pairs_are_sides);
  SetElementSubdomains(std::move(subdomains));
}

Mesh::~Mesh() = default;

// ---------------------------------------------------------------- arrays and their counts

bool Mesh::Check_array_dimensions() const
{
  // No early return, so one call reports every misfit.
  bool ok = true;
  if (!fits(_ia.size(), _nvert_e, _nelem)) {
    std::cerr << "misfit: _nelem vs. _ia" << std::endl;
    ok = false;
  }
  if (!fits(_xc.size(), _ndim, _nnode)) {
    std::cerr << "misfit: _nnode vs. _xc" << std::endl;
    ok = false;
  }
  if (!fits(_ea.size(), _nedge_e, _nelem)) {
    std::cerr << "misfit: _nelem vs. _ea" << std::endl;
    ok = false;
  }
  if (!fits(_edges.size(), 2, _nedge)) {
    std::cerr << "misfit: _nedge vs. _edges" << std::endl;
    ok = false;
  }
  return ok;
}

void Mesh::Resize_Connectivity(int nelem, int nvert_e)
{
  FEM_PRECONDITION(nelem >= 0 && nvert_e >= 0);
  _nelem = nelem;
  _nvert_e = nvert_e;
  // Entries keep their flat position: going from 3 to 4 vertices per element, the old first vertex
  // of element 1 (index 3) becomes the last of element 0. The cast widens the product before it
  // can overflow an int.
  _ia.resize(static_cast<std::size_t>(nelem) * nvert_e);
}

void Mesh::Resize_Coords(int nnode, int ndim)
{
  FEM_PRECONDITION(nnode >= 0 && ndim >= 0);
  _nnode = nnode;
  _ndim = ndim;
  _xc.resize(static_cast<std::size_t>(nnode) * ndim);
}

void Mesh::Del_EdgeConnectivity()
{
  // The count goes to zero together with _edges so that the two still fit. Swapping with a
  // temporary gives the memory back, which clear() need not do. _ia and _bedges stay, so the edge
  // data can be derived again.
  _nedge = 0;
  std::vector<int>().swap(_edges);
  std::vector<int>().swap(_ea);
  std::vector<int>().swap(_ebedges);
}

// ---------------------------------------------------------------- renumbering

void Mesh::PermuteVertices(const std::vector<int> &perm)
{
  FEM_PRECONDITION(static_cast<int>(perm.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int old_node : perm) FEM_PRECONDITION(0 <= old_node && old_node < Nnodes());
  permute_2(perm, _xc);
  reNumberEntries(perm, _ia);
  reNumberEntries(perm, _bedges);
  reNumberEntries(perm, _edges);
  // New numbers can put an edge's higher node first, whereas the derivations store the lower one
  // first.
  sortAscending_2(_edges);
  // The outer-edge nodes feed the boundary assembly and must name the same nodes as _bedges.
  reNumberEntries(perm, _outerEdgesNodes);
}

void Mesh::PermuteVertices_EdgeBased(const std::vector<int> &old2new)
{
  // Here the map runs from old to new and must be one-to-one, or two nodes would write to one
  // place. _ia and _bedges keep the old numbers until DeriveVertexFromEdgeBased rebuilds them from
  // _edges.
  FEM_PRECONDITION(static_cast<int>(old2new.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int new_node : old2new) FEM_PRECONDITION(0 <= new_node && new_node < Nnodes());
  for (int &node : _edges) {
    FEM_PRECONDITION(0 <= node && node < Nnodes());
    node = old2new[node];
  }
  sortAscending_2(_edges);
  // Reading from a copy is needed: with old2new {1, 0}, node 0 would overwrite node 1's
  // coordinates before they are moved.
  const std::vector<double> old_xc(_xc);
  for (int i = 0; i < Nnodes(); ++i) {
    // With old2new[0] = 2, the values at 0 and 1 move to 4 and 5.
    _xc[2 * old2new[i]] = old_xc[2 * i];
    _xc[2 * old2new[i] + 1] = old_xc[2 * i + 1];
  }
}

} // namespace fem
