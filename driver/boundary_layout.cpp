/*
 * Assigns the outer edges of a mesh to boundary entries and derives the nodes with prescribed
 * values from that. DivideBoundary first walks the edges, asking selects about the entries in
 * their given order, then passes the Dirichlet entries on to the edges' end nodes. Edge k has its
 * nodes at 2k and 2k+1 of edge_nodes and its entry at edge_entry[k]. Entries are stored as
 * indices, so EdgesOfType needs the same vector of entries.
 */
#include "boundary_layout.h"

#include <algorithm>
#include <set>

std::vector<int> BoundaryLayout::EdgesOfType(const std::vector<BoundarySettings> &entries,
                                             BoundaryType type) const
{
  std::vector<int> edges;
  for (int k = 0; k < Nedges(); ++k)
    if (edge_entry[k] >= 0 && entries[edge_entry[k]].type == type) edges.push_back(k);
  return edges;
}

namespace {

bool selects(const BoundarySettings &entry, const std::vector<double> &xc, int b, int c)
{
  // Groups take precedence over an expression. The search needs group_edges sorted, with the
  // smaller node first in each pair: edge (7, 3) is looked up as (3, 7).
  if (!entry.groups.empty())
    return std::binary_search(entry.group_edges.begin(), entry.group_edges.end(),
                              std::make_pair(std::min(b, c), std::max(b, c)));
  if (!entry.where) return true;
  return (*entry.where)(xc[2 * b], xc[2 * b + 1]) != 0.0 &&
         (*entry.where)(xc[2 * c], xc[2 * c + 1]) != 0.0;
}

} // namespace

BoundaryLayout DivideBoundary(const Mesh &mesh, const std::vector<BoundarySettings> &entries,
                              fem::Geometry geometry)
{
  BoundaryLayout layout;
  layout.entry_edges.assign(entries.size(), 0);
  layout.entry_axis_edges.assign(entries.size(), 0);
  const std::vector<int> edges = mesh.OuterEdges();
  const std::vector<int> nodes = mesh.OuterEdgesNodes();
  const std::vector<double> &xc = mesh.GetCoords();
  const bool revolution = geometry == fem::Geometry::axisymmetric;

  std::set<int> seen;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    // An edge with the outside on both sides is listed twice; it is one edge.
    if (!seen.insert(edges[k]).second) continue;
    const int b = nodes[2 * k], c = nodes[2 * k + 1];
    int entry = -1;
    for (std::size_t m = 0; m < entries.size() && entry < 0; ++m)
      if (selects(entries[m], xc, b, c)) entry = static_cast<int>(m);
    // Both ends must lie exactly at x = 0; an edge that only touches the axis with one node keeps
    // its entry.
    if (revolution && xc[2 * b] == 0.0 && xc[2 * c] == 0.0 && entry >= 0) {
      ++layout.entry_axis_edges[entry];
      entry = -1;
    }
    layout.edge_nodes.push_back(b);
    layout.edge_nodes.push_back(c);
    layout.edge_entry.push_back(entry);
    if (entry >= 0) ++layout.entry_edges[entry];
  }

  // A node between edges of two Dirichlet entries takes the first entry's value.
  std::vector<int> node_entry(mesh.Nnodes(), -1);
  for (int k = 0; k < layout.Nedges(); ++k) {
    const int entry = layout.edge_entry[k];
    if (entry < 0 || entries[entry].type != BoundaryType::Dirichlet) continue;
    for (int end = 0; end < 2; ++end) {
      // The smaller index wins whatever the order of the edges: entries 2 and 0 meeting at a node
      // give 0.
      int &current = node_entry[layout.edge_nodes[2 * k + end]];
      if (current < 0 || entry < current) current = entry;
    }
  }
  for (int n = 0; n < mesh.Nnodes(); ++n) {
    if (node_entry[n] < 0) continue;
    layout.dirichlet_nodes.push_back(n);
    layout.dirichlet_entry.push_back(node_entry[n]);
  }
  return layout;
}
