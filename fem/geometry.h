#pragma once
// How a 2-D triangle mesh stands for a body: a planar slice of unit depth, or
// the meridian half-plane of a body of revolution (x the radius r >= 0, y the
// axis). Every integral of the heat problem carries the body's weight, 1 for
// a slice and 2 pi r for a body of revolution; both are linear on an element
// or an edge, so the integrals of linear elements stay exact. Heat flows are
// then per metre of depth (W/m) or per full revolution (W).
#include "geom.h"

#include <utility>
#include <vector>

namespace fem {

enum class Geometry {
  planar,      // a slice of unit depth
  axisymmetric // a body of revolution about the y axis
};

// Length of the straight edge between nodes b and c.
double EdgeLength(const Mesh &mesh, int b, int c);

// Area of every element (triangles).
std::vector<double> ElementAreas(const Mesh &mesh);

// The weight of the body at radius x: 1, or 2 pi x.
double BodyWeight(Geometry geometry, double x);

// The volume each element stands for: its area, or the volume of the ring
// it sweeps, 2 pi r_c |T| with r_c the x of its centroid.
std::vector<double> ElementVolumes(const Mesh &mesh, Geometry geometry);

// Per element, the shares of its three nodes in the mean of a linear field
// over its volume: 1/3 each in a slice, (r_sum + r_n) / (4 r_sum) in a body of
// revolution (r_sum the sum of the three radii; 1/3 each on the axis).
std::vector<double> ElementMeanWeights(const Mesh &mesh, Geometry geometry);

// The area the straight edge between nodes b and c stands for: its length,
// or the area of the band it sweeps, 2 pi L (r_b + r_c) / 2.
double EdgeArea(const Mesh &mesh, Geometry geometry, int b, int c);

// The integrals of the hat functions of b and c over the straight edge
// between them, weighted by the body: L/2 each in a slice, 2 pi L (2 r_b + r_c) / 6
// and 2 pi L (r_b + 2 r_c) / 6 in a body of revolution.
std::pair<double, double> EdgeEndShares(const Mesh &mesh, Geometry geometry, int b, int c);

// Per node of the edges (two nodes per edge in edge_nodes), its share of their
// area: the integral of its hat function over them, half of each adjacent
// edge's length in a slice, 2 pi L (2 r_n + r_m) / 6 per edge in a body of
// revolution. A constant flux density q through the edges enters as q times
// the share at each node, exactly.
std::vector<double> NodeShares(const Mesh &mesh, Geometry geometry,
                               const std::vector<int> &edge_nodes, const std::vector<int> &nodes);

// The first node with x < 0, which a body of revolution cannot have; -1 when none.
int FirstNodeOffTheHalfPlane(const Mesh &mesh);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::EdgeLength;
using fem::ElementAreas;
#endif
