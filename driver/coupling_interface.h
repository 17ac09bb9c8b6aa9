#pragma once
// The coupling interface of a case: the nodes of the outer edges that the
// case's "coupling" boundary entry takes, and the geometry the exchanged
// quantities need there.
#include "boundary_layout.h"

#include <fem/geom.h>
#include <fem/geometry.h>

#include <vector>

struct CouplingInterface {
  std::vector<int> nodes;          // mesh nodes, ascending: the coupling mesh's vertices in this order
  std::vector<int> edges;          // the interface edges, as outer-edge indices of the layout
  std::vector<int> edge_nodes;     // per interface edge: its two mesh nodes
  std::vector<int> edge_ends;      // per interface edge: its two ends as positions in nodes
  std::vector<double> edge_length; // per interface edge
  // Per interface edge end: the integral of the end's hat function over the
  // edge, weighted by the body (half the length in a slice).
  std::vector<double> end_share;
  // Per node: the sum of its ends' shares, the area a flux density at the
  // node stands for (half of each adjacent edge's length in a slice).
  std::vector<double> node_share;

  // Number of interface nodes.
  int Nnodes() const { return static_cast<int>(nodes.size()); }
  // Number of interface edges.
  int Nedges() const { return static_cast<int>(edges.size()); }
};

// The interface of the outer edges whose boundary entry is of type "coupling".
CouplingInterface InterfaceOf(const fem::Mesh &mesh, fem::Geometry geometry,
                              const BoundaryLayout &layout, const std::vector<BoundarySettings> &entries);

// Per interface node, the conductance k/delta of the solid next to it: delta
// is the distance from an interface edge to the opposite vertex of its
// element (the height of the triangle over that edge, 2 area / length), k the
// element's conductivity; of the edges at a node, the one with the smallest
// delta (the nearest interior node) counts. conductivity: per element.
std::vector<double> InterfaceConductance(const fem::Mesh &mesh, const CouplingInterface &interface,
                                         const std::vector<double> &conductivity);
