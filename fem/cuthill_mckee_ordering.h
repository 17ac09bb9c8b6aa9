#pragma once
// Bandwidth-reducing renumbering of the nodes of a mesh (reverse Cuthill-McKee).
#include <vector>

namespace fem {

// Renumbering old -> new (entry v is the new number of node v) of the connected
// graph given as node pairs; the search starts at node nnodes/2, which becomes
// number nnodes-1. Prints the node count and the bandwidth before and after.
std::vector<int> cuthill_mckee_reordering(const std::vector<int> &edges);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::cuthill_mckee_reordering;
#endif
