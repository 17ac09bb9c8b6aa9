#pragma once
// The vertices a participant places on a coupling mesh: nodes of its own mesh,
// with as many coordinates as the coupling mesh has.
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
