#include "cuthill_mckee_ordering.h"

#include "console.h"
#include "precondition.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/bandwidth.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/cuthill_mckee_ordering.hpp>
#include <boost/graph/properties.hpp>

#include <algorithm>
#include <iostream>

namespace fem {

namespace {

// The colour marks the vertices the search has visited; the degree is stored
// once so that the ordering reads it instead of recounting.
using Graph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::undirectedS,
    boost::property<boost::vertex_color_t, boost::default_color_type,
                    boost::property<boost::vertex_degree_t, int>>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// A node number that occurs in no edge would be an isolated vertex without a new number.
bool every_node_in_some_edge(const Graph &g)
{
  for (Vertex v = 0; v < boost::num_vertices(g); ++v)
    if (boost::degree(v, g) == 0) return false;
  return true;
}

// The search from one start vertex numbers only that vertex's component.
int connected_component_count(const Graph &g)
{
  std::vector<int> component(boost::num_vertices(g));
  return boost::connected_components(
      g, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, g)));
}

} // namespace

std::vector<int> cuthill_mckee_reordering(const std::vector<int> &edges)
{
  FEM_PRECONDITION(!edges.empty());
  FEM_PRECONDITION(edges.size() % 2 == 0);
  FEM_PRECONDITION(*std::min_element(edges.begin(), edges.end()) >= 0);
  const int nnodes = *std::max_element(edges.begin(), edges.end()) + 1;

  Graph g(nnodes);
  for (std::size_t k = 0; k < edges.size(); k += 2) boost::add_edge(edges[k], edges[k + 1], g);
  FEM_PRECONDITION(every_node_in_some_edge(g));
  FEM_PRECONDITION(connected_component_count(g) == 1);

  console() << "NNODES = " << nnodes << std::endl;

  auto degree = boost::get(boost::vertex_degree, g);
  for (Vertex v = 0; v < boost::num_vertices(g); ++v)
    boost::put(degree, v, static_cast<int>(boost::degree(v, g)));

  const auto index = boost::get(boost::vertex_index, g);
  console() << "original bandwidth: " << boost::bandwidth(g) << std::endl;

  // Written through a reverse iterator: the start vertex lands last, so the
  // vector holds the reverse Cuthill-McKee order (position -> old node).
  std::vector<Vertex> order(nnodes);
  const Vertex start = nnodes / 2;
  boost::cuthill_mckee_ordering(g, start, order.rbegin(), boost::get(boost::vertex_color, g), degree);

  std::vector<int> old2new(nnodes);
  for (int i = 0; i < nnodes; ++i) old2new[index[order[i]]] = i;

  console() << "improved bandwidth: "
            << boost::bandwidth(g, boost::make_iterator_property_map(old2new.begin(), index))
            << std::endl;
  return old2new;
}

} // namespace fem
