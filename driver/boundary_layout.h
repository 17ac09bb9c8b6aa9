#pragma once
// Which boundary entry of a case file applies to which outer edge of the mesh.
#include "case_file.h"

#include <fem/geom.h>
#include <fem/geometry.h>

#include <vector>

// The outer edges of a mesh (edges with the outside on one side), each with
// the first boundary entry that selects it, and the nodes whose value a
// Dirichlet entry prescribes.
struct BoundaryLayout {
  std::vector<int> edge_nodes;       // two nodes per outer edge, in the mesh's outer-edge order
  std::vector<int> edge_entry;       // per outer edge: index of its boundary entry, -1 when insulated
  std::vector<int> entry_edges;      // per boundary entry: number of edges it applies to
  std::vector<int> entry_axis_edges; // per boundary entry: edges on the axis it selects, which stay insulated
  std::vector<int> dirichlet_nodes;  // ascending
  std::vector<int> dirichlet_entry;  // per Dirichlet node: the first Dirichlet entry among its edges

  // Number of outer edges.
  int Nedges() const { return static_cast<int>(edge_entry.size()); }
  // The outer edges whose entry is of the given type, as indices into the outer-edge lists.
  std::vector<int> EdgesOfType(const std::vector<BoundarySettings> &entries, BoundaryType type) const;
};

// Assigns every outer edge of the mesh to the first entry that selects it:
// "outer" selects every outer edge, an expression the edges whose two end
// nodes both satisfy it (a nonzero value), groups the edges of their physical
// curves. An edge listed twice by the mesh counts once. In a body of
// revolution the edges on the axis (x = 0) are lines of symmetry: no entry
// applies to them, they stay insulated.
BoundaryLayout DivideBoundary(const fem::Mesh &mesh, const std::vector<BoundarySettings> &entries,
                              fem::Geometry geometry = fem::Geometry::planar);
