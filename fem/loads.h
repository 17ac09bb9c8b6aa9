#pragma once
// Load vectors of the heat problem that change from step to step: volume
// sources per element and boundary terms along straight edges, added to a
// nodal vector in a fixed order, so a load is the same from run to run.
#include "geom.h"
#include "geometry.h"

#include <vector>

namespace fem {

// f_n += s_e |T_e| / 3 at the three nodes n of every element e (the centroid
// rule with the element's source value s_e).
void AddElementLoad(const Mesh &mesh, const std::vector<double> &element_source,
                    std::vector<double> &f);

// f_n += the integral of s_e phi_n weighted by the body (geometry.h) over
// every element e, exact for a source constant on each element: the planar
// rule above, or 2 pi s_e |T_e| (2 r_n + r_m + r_l) / 12 for a body of revolution.
void AddElementLoad(const Mesh &mesh, Geometry geometry, const std::vector<double> &element_source,
                    std::vector<double> &f);

// f += the integral of w g phi_n along every edge: per edge its two nodes
// (b, c) in edge_nodes, one weight w in weight and the values g_b, g_c of a
// linear g at its ends in end_values (two per edge); with the edge length L,
// f_b += L w (2 g_b + g_c) / 6 and f_c += L w (g_b + 2 g_c) / 6.
void AddEdgeLoad(const Mesh &mesh, const std::vector<int> &edge_nodes,
                 const std::vector<double> &weight, const std::vector<double> &end_values,
                 std::vector<double> &f);

// The same integral weighted by the body, exact for linear g: the planar rule
// above, or 2 pi L w (g_b (3 r_b + r_c) + g_c (r_b + r_c)) / 12 at b (and
// likewise at c) for a body of revolution.
void AddEdgeLoad(const Mesh &mesh, Geometry geometry, const std::vector<int> &edge_nodes,
                 const std::vector<double> &weight, const std::vector<double> &end_values,
                 std::vector<double> &f);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::AddElementLoad;
using fem::AddEdgeLoad;
#endif
