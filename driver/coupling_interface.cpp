/*
 * Gathers the coupling edges of a mesh into an interface with its own node numbering, and derives
 * the lengths, shares and conductances needed on it. Entry k of the edge arrays belongs to edge k,
 * with its two ends at 2k and 2k + 1, while the node arrays follow the ascending node list.
 * InterfaceConductance relies on this layout and needs the mesh the interface was built from.
 */
#include "coupling_interface.h"

#include <fem/loads.h>
#include <fem/precondition.h>

#include <algorithm>
#include <limits>

CouplingInterface InterfaceOf(const Mesh &mesh, fem::Geometry geometry,
                              const BoundaryLayout &layout, const std::vector<BoundarySettings> &entries)
{
  CouplingInterface interface;
  interface.edges = layout.EdgesOfType(entries, BoundaryType::Coupling);
  for (const int k : interface.edges) {
    interface.nodes.push_back(layout.edge_nodes[2 * k]);
    interface.nodes.push_back(layout.edge_nodes[2 * k + 1]);
  }
  // Edges 7-3 and 3-5 give 7, 3, 3, 5, which become 3, 5, 7. Sorting has to come first: unique
  // drops only neighbouring repeats, and position finds a node by binary search.
  std::sort(interface.nodes.begin(), interface.nodes.end());
  interface.nodes.erase(std::unique(interface.nodes.begin(), interface.nodes.end()),
                        interface.nodes.end());

  interface.node_share.assign(interface.nodes.size(), 0.0);
  const auto position = [&](int node) {
    return static_cast<int>(std::lower_bound(interface.nodes.begin(), interface.nodes.end(), node) -
                            interface.nodes.begin());
  };
  for (const int k : interface.edges) {
    const int b = layout.edge_nodes[2 * k], c = layout.edge_nodes[2 * k + 1];
    const double length = EdgeLength(mesh, b, c);
    interface.edge_nodes.push_back(b);
    interface.edge_nodes.push_back(c);
    interface.edge_ends.push_back(position(b));
    interface.edge_ends.push_back(position(c));
    interface.edge_length.push_back(length);
    const auto [share_b, share_c] = fem::EdgeEndShares(mesh, geometry, b, c);
    interface.end_share.push_back(share_b);
    interface.end_share.push_back(share_c);
    interface.node_share[position(b)] += share_b;
    interface.node_share[position(c)] += share_c;
  }
  return interface;
}

std::vector<double> InterfaceConductance(const Mesh &mesh, const CouplingInterface &interface,
                                         const std::vector<double> &conductivity)
{
  FEM_PRECONDITION(static_cast<int>(conductivity.size()) == mesh.Nelems());
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> areas = ElementAreas(mesh);
  // The element of each interface edge: the one holding both its nodes.
  std::vector<std::vector<int>> elements_of(mesh.Nnodes());
  for (int e = 0; e < mesh.Nelems(); ++e)
    for (int m = 0; m < 3; ++m) elements_of[ia[3 * e + m]].push_back(e);

  // Starting from infinity lets the first edge at a node set its values.
  std::vector<double> delta(interface.nodes.size(), std::numeric_limits<double>::infinity());
  std::vector<double> conductance(interface.nodes.size(), 0.0);
  for (std::size_t k = 0; k < interface.edge_length.size(); ++k) {
    const int pb = interface.edge_ends[2 * k], pc = interface.edge_ends[2 * k + 1];
    const int b = interface.nodes[pb], c = interface.nodes[pc];
    int element = -1;
    for (const int e : elements_of[b])
      if (std::find(elements_of[c].begin(), elements_of[c].end(), e) != elements_of[c].end())
        element = e;
    FEM_PRECONDITION(element >= 0);
    const double height = 2.0 * areas[element] / interface.edge_length[k];
    const double k_element = conductivity[element];
    for (const int p : {pb, pc}) {
      // Keeps the smaller height, and on a tie the earlier edge. An element of area 0.02 on an
      // edge of length 0.2 has height 0.2, so conductivity 1 gives 5; a later edge with height 0.1
      // would replace that.
      if (height >= delta[p]) continue;
      delta[p] = height;
      conductance[p] = k_element / height;
    }
  }
  return conductance;
}
