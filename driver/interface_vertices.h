#pragma once
// The vertices a participant places on a coupling mesh: nodes of its own mesh,
// with as many coordinates as the coupling mesh has, and the edges between them.
#include "coupling.h"

#include <string>
#include <vector>

// Registers the given nodes (coordinates in xc, point_dim per node) as vertices
// of the coupling mesh meshName, which has dim coordinates per vertex (the
// participant's getMeshDimensions); coordinates beyond point_dim are 0. Returns
// the vertex ids in the order of nodes. Throws CouplingError when the coupling
// mesh has fewer coordinates than the nodes.
std::vector<int> register_interface_vertices(Coupling &coupling, const std::string &meshName, int dim,
                                             const std::vector<double> &xc, int point_dim,
                                             const std::vector<int> &nodes);

// Registers the edges between registered vertices of meshName, two positions
// in vertex_ids per edge (edge_ends), so that mappings that project onto the
// mesh (nearest-projection) find its connectivity. Every edge is handed over;
// preCICE keeps them only where its configuration needs them.
void register_interface_edges(Coupling &coupling, const std::string &meshName,
                              const std::vector<int> &vertex_ids, const std::vector<int> &edge_ends);
