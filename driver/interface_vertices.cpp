/*
 * Translates mesh node numbers into what the coupling library works with. Vertices come first:
 * their ids, returned in node order, are what the edge function looks up by position, so the same
 * vector must be passed on unchanged.
 */
#include "interface_vertices.h"

#include <fem/precondition.h>

#include <cstddef>

std::vector<int> register_interface_vertices(Coupling &coupling, const std::string &meshName, int dim,
                                             const std::vector<double> &xc, int point_dim,
                                             const std::vector<int> &nodes)
{
  FEM_PRECONDITION(point_dim > 0);
  // With fewer coordinates per vertex, the copy below would run into the next vertex's slot.
  if (dim < point_dim)
    throw CouplingError("coupling mesh \"" + meshName + "\" has " + std::to_string(dim) +
                        " coordinates per vertex, fewer than the " + std::to_string(point_dim) +
                        " of the nodes placed on it");
  // Zero-filled, so coordinates past point_dim need no further step: with dim 3 and point_dim 2,
  // node 4 gives xc[8], xc[9], 0.
  std::vector<double> positions(nodes.size() * static_cast<std::size_t>(dim), 0.0);
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    // Widened so that the product in the bounds check is not computed in int.
    const long long node = nodes[j];
    FEM_PRECONDITION(0 <= node && (node + 1) * point_dim <= static_cast<long long>(xc.size()));
    for (int d = 0; d < point_dim; ++d)
      positions[j * dim + d] = xc[static_cast<std::size_t>(node * point_dim + d)];
  }
  std::vector<int> ids(nodes.size(), 0);
  coupling.setMeshVertices(meshName, positions, ids);
  return ids;
}

void register_interface_edges(Coupling &coupling, const std::string &meshName,
                              const std::vector<int> &vertex_ids, const std::vector<int> &edge_ends)
{
  FEM_PRECONDITION(edge_ends.size() % 2 == 0);
  std::vector<int> ids;
  ids.reserve(edge_ends.size());
  for (const int end : edge_ends) {
    FEM_PRECONDITION(0 <= end && end < static_cast<int>(vertex_ids.size()));
    // An end is a position in vertex_ids, not a mesh node number; ids {7, 9} and ends {0, 1} give
    // the edge 7, 9.
    ids.push_back(vertex_ids[end]);
  }
  coupling.setMeshEdges(meshName, ids);
}
