#pragma once
// The coupling interface of a case: the nodes of the outer edges that the
// case's "coupling" boundary entry takes, and the geometry the exchanged
// quantities need there.
#include "boundary_layout.h"
#include <fem/geom.h>

#include <vector>

struct CouplingInterface {
  std::vector<int> nodes;          // mesh nodes, ascending: the coupling mesh's vertices in this order
  std::vector<int> edges;          // the interface edges, as outer-edge indices of the layout
  std::vector<int> edge_ends;      // per interface edge: its two ends as positions in nodes
  std::vector<double> edge_length; // per interface edge
  std::vector<double> node_length; // per node: half the length of each adjacent interface edge

  // Number of interface nodes.
  int Nnodes() const { return static_cast<int>(nodes.size()); }
};

// The interface of the outer edges whose boundary entry is of type "coupling".
CouplingInterface InterfaceOf(const Mesh &mesh, const BoundaryLayout &layout,
                              const std::vector<BoundarySpec> &entries);

// Per interface node, the conductance k/delta of the solid next to it: delta
// is the distance from an interface edge to the opposite vertex of its
// element (the height of the triangle over that edge, 2 area / length), k the
// element's conductivity; of the edges at a node, the one with the smallest
// delta (the nearest interior node) counts. conductivity: by 0-based subdomain.
std::vector<double> InterfaceConductance(const Mesh &mesh, const CouplingInterface &interface,
                                         const std::vector<double> &conductivity);
