// The node graph of a mesh: per node, the nodes that share an element with it.
#include "geom.h"

#include "precondition.h"

#include <algorithm>
#include <vector>

namespace {

void sort_rows(std::vector<std::vector<int>> &graph)
{
  for (std::vector<int> &row : graph) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
}

} // namespace

std::vector<std::vector<int>> Node2NodeGraph(int nelem, int ndof_e, const std::vector<int> &ia)
{
  FEM_PRECONDITION(static_cast<long long>(nelem) * ndof_e == static_cast<long long>(ia.size()));
  if (ia.empty()) return {};
  FEM_PRECONDITION(*std::min_element(ia.begin(), ia.end()) >= 0);
  const int nnode = *std::max_element(ia.begin(), ia.end()) + 1;

  std::vector<int> fill(nnode, 0);
  for (const int node : ia) ++fill[node];
  std::vector<std::vector<int>> graph(nnode);
  for (int k = 0; k < nnode; ++k) {
    graph[k].resize(static_cast<std::size_t>(fill[k]) * ndof_e);
    fill[k] = 0;
  }
  for (int e = 0; e < nelem; ++e) {
    const int *const element = &ia[static_cast<std::size_t>(e) * ndof_e];
    for (int m = 0; m < ndof_e; ++m) {
      const int s = element[m];
      for (int l = 0; l < ndof_e; ++l) graph[s][fill[s]++] = element[l];
    }
  }
  sort_rows(graph);
  return graph;
}

std::vector<std::vector<int>> Mesh::Node2NodeGraph() const { return Node2NodeGraph_2(); }

std::vector<std::vector<int>> Mesh::Node2NodeGraph_1() const
{
  const int nv = NverticesElement();
  FEM_PRECONDITION(static_cast<long long>(_ia.size()) == static_cast<long long>(Nelems()) * nv);
  std::vector<std::vector<int>> graph(Nnodes());
  for (int e = 0; e < Nelems(); ++e) {
    const int *const element = &_ia[static_cast<std::size_t>(e) * nv];
    for (int m = 0; m < nv; ++m) {
      const int s = element[m];
      FEM_PRECONDITION(0 <= s && s < Nnodes());
      graph[s].insert(graph[s].end(), element, element + nv);
    }
  }
  sort_rows(graph);
  return graph;
}

std::vector<std::vector<int>> Mesh::Node2NodeGraph_2() const
{
  return ::Node2NodeGraph(Nelems(), NdofsElement(), GetConnectivity());
}
