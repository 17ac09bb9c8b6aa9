// Edge data derived from the element vertices (edges, element-to-edge table,
// boundary edge numbers), the vertex data derived back from them, and the
// outer boundary edges.
#include "geom.h"

#include "console.h"
#include "precondition.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <vector>

namespace fem {

namespace {

// Items grouped by key: group g is items[start[g]] ... items[start[g+1]-1].
struct Groups
{
  std::vector<int> start;
  std::vector<int> items;

  // Size of the largest group.
  int Largest() const
  {
    int largest = 0;
    for (std::size_t g = 0; g + 1 < start.size(); ++g)
      largest = std::max(largest, start[g + 1] - start[g]);
    return largest;
  }
};

// The items that for_each_entry(visit) hands to visit(key, item), grouped by
// key (0 ... ngroups-1), each group in the order they came; nentries of them.
template <class ForEachEntry>
Groups group_entries(int ngroups, int nentries, const ForEachEntry &for_each_entry)
{
  Groups groups;
  groups.start.assign(ngroups + 1, 0);
  for_each_entry([&](int key, int) { ++groups.start[key + 1]; });
  for (int g = 0; g < ngroups; ++g) groups.start[g + 1] += groups.start[g];
  groups.items.resize(nentries);
  std::vector<int> next(groups.start.begin(), groups.start.end() - 1);
  for_each_entry([&](int key, int item) { groups.items[next[key]++] = item; });
  return groups;
}

} // namespace

void Mesh::DeriveEdgeFromVertexBased()
{
  if (_ndim == 2) {
    DeriveEdgeFromVertexBased_fast_2();
    return;
  }
  console() << std::endl << "ToDo:  DeriveEdgeFromVertexBased for 3D!" << std::endl;
}

void Mesh::DeriveEdgeFromVertexBased_fast_2()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * _nelem);
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < _nnode);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Elements at each node, ascending; boundary pairs by their lower node, each
  // group in ascending pair order, so the first match of an edge is the first
  // such pair in the file.
  const Groups node_elements = group_entries(_nnode, 3 * _nelem, [&](const auto &visit) {
    for (int e = 0; e < _nelem; ++e)
      for (int j = 0; j < 3; ++j) visit(_ia[3 * e + j], e);
  });
  const int nb = static_cast<int>(_bedges.size() / 2);
  const Groups node_pairs = group_entries(_nnode, nb, [&](const auto &visit) {
    for (int b = 0; b < nb; ++b) visit(std::min(_bedges[2 * b], _bedges[2 * b + 1]), b);
  });

  _ea.assign(_nedge_e * _nelem, -1);
  _edges.clear();
  _edges.reserve(2 * (_nnode + _nelem));
  _nedge = 0;
  _ebedges.assign(nb, -1);

  // Higher end nodes of the edges opened from the current node, in creation order.
  std::vector<int> neighbours;
  neighbours.reserve(node_elements.Largest());
  for (int i = 0; i < _nnode; ++i) {
    neighbours.clear();
    const int base = _nedge;
    for (int p = node_elements.start[i]; p < node_elements.start[i + 1]; ++p) {
      const int e = node_elements.items[p];
      for (int j = 0; j < 3; ++j) {
        const int v = _ia[3 * e + j];
        if (v <= i) continue;
        int edge;
        const auto known = std::find(neighbours.begin(), neighbours.end(), v);
        if (known == neighbours.end()) {
          neighbours.push_back(v);
          _edges.push_back(i);
          _edges.push_back(v);
          edge = _nedge++;
          for (int q = node_pairs.start[i]; q < node_pairs.start[i + 1]; ++q) {
            const int b = node_pairs.items[q];
            if (std::max(_bedges[2 * b], _bedges[2 * b + 1]) == v) {
              _ebedges[b] = edge;
              break;
            }
          }
        } else {
          edge = base + static_cast<int>(known - neighbours.begin());
        }
        int *const element_edges = &_ea[3 * e];
        int *const free_slot = std::find_if(element_edges, element_edges + 3,
                                            [](int slot) { return slot < 0; });
        const bool has_free_slot = free_slot != element_edges + 3;
        FEM_PRECONDITION(has_free_slot);
        *free_slot = edge;
      }
    }
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

void Mesh::DeriveVertexFromEdgeBased()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ea.size()) == 3 * _nelem);
  FEM_PRECONDITION(static_cast<int>(_edges.size()) == 2 * _nedge);

  _ia.resize(3 * _nelem);
  for (int e = 0; e < _nelem; ++e) {
    std::array<int, 6> nodes;
    for (int j = 0; j < 3; ++j) {
      const int edge = _ea[3 * e + j];
      FEM_PRECONDITION(0 <= edge && edge < _nedge);
      nodes[2 * j] = _edges[2 * edge];
      nodes[2 * j + 1] = _edges[2 * edge + 1];
    }
    std::sort(nodes.begin(), nodes.end());
    const int distinct = static_cast<int>(std::unique(nodes.begin(), nodes.end()) - nodes.begin());
    FEM_PRECONDITION(distinct == 3);
    std::copy(nodes.begin(), nodes.begin() + 3, _ia.begin() + 3 * e);
  }

  _bedges.resize(2 * _ebedges.size());
  for (std::size_t b = 0; b < _ebedges.size(); ++b) {
    const int edge = _ebedges[b];
    FEM_PRECONDITION(0 <= edge && edge < _nedge);
    _bedges[2 * b] = std::min(_edges[2 * edge], _edges[2 * edge + 1]);
    _bedges[2 * b + 1] = std::max(_edges[2 * edge], _edges[2 * edge + 1]);
  }
}

void Mesh::InitializeOuterEdges()
{
  FEM_PRECONDITION(_edgeSubdomains.size() == 2 * _ebedges.size());
  FEM_PRECONDITION(_bedges.size() == 2 * _ebedges.size());
  const std::size_t nb = _ebedges.size();
  for (std::size_t b = 0; b < nb; ++b) {
    // An edge with the outside on both sides is taken once per side.
    for (int side = 0; side < 2; ++side) {
      if (_edgeSubdomains[2 * b + side] != -1) continue;
      _outerEdges.push_back(_ebedges[b]);
      _outerEdgesSubdomains.push_back(_edgeSubdomains[2 * b + 1 - side]);
      _outerEdgesNodes.push_back(_bedges[2 * b]);
      _outerEdgesNodes.push_back(_bedges[2 * b + 1]);
    }
  }
  console() << "All boundary edges: " << nb << std::endl;
  console() << "Outer boundary edges: " << _outerEdges.size() << std::endl;
}

void Mesh::DeriveEdgeFromVertexBased_fast()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Without boundary pairs the default sweep gives the same edges and element
  // slots and leaves every boundary edge to the pass below.
  std::vector<int> boundary_pairs;
  boundary_pairs.swap(_bedges);
  DeriveEdgeFromVertexBased_fast_2();
  _bedges.swap(boundary_pairs);

  const int nb = static_cast<int>(_bedges.size() / 2);
  _ebedges.assign(nb, -1);
  for (int j = 0; j < nb; ++j) {
    const int a = std::min(_bedges[2 * j], _bedges[2 * j + 1]);
    const int b = std::max(_bedges[2 * j], _bedges[2 * j + 1]);
    int edge = 0;
    while (edge < _nedge && !(_edges[2 * edge] == a && _edges[2 * edge + 1] == b)) ++edge;
    const bool boundary_pair_is_edge = edge < _nedge;
    FEM_PRECONDITION(boundary_pair_is_edge);
    _ebedges[j] = edge;
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

void Mesh::DeriveEdgeFromVertexBased_slow()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * _nelem);
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Position of the pair (a, b) in the list of node pairs, or -1.
  std::vector<int> pairs;
  const auto position = [&pairs](int a, int b) {
    for (std::size_t k = 0; k < pairs.size(); k += 2)
      if (pairs[k] == a && pairs[k + 1] == b) return static_cast<int>(k / 2);
    return -1;
  };

  _ea.resize(_nedge_e * _nelem);
  int counter = 0;
  for (int e = 0; e < _nelem; ++e) {
    for (int m = 0; m < 3; ++m) {
      const int a = _ia[3 * e + m];
      const int b = _ia[3 * e + (m + 1) % 3];
      const int lo = std::min(a, b);
      const int hi = std::max(a, b);
      int edge = position(lo, hi);
      if (edge < 0) {
        pairs.push_back(lo);
        pairs.push_back(hi);
        edge = counter++;
      }
      _ea[3 * e + m] = edge;
    }
  }
  FEM_PRECONDITION(counter == static_cast<int>(pairs.size() / 2));
  _nedge = counter;
  _edges = pairs;

  const int nb = static_cast<int>(_bedges.size() / 2);
  _ebedges.resize(nb);
  for (int j = 0; j < nb; ++j) {
    int edge = position(_bedges[2 * j], _bedges[2 * j + 1]);
    if (edge < 0) edge = position(_bedges[2 * j + 1], _bedges[2 * j]);
    const bool boundary_pair_is_edge = edge >= 0;
    FEM_PRECONDITION(boundary_pair_is_edge);
    _ebedges[j] = edge;
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

} // namespace fem
