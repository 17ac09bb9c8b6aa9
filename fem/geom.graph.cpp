// The node graph of a mesh: per node, the nodes that share an element with it.
#include "geom.h"

#include "omp_policy.h"
#include "precondition.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace fem {

namespace {

void sort_rows(std::vector<std::vector<int>> &graph)
{
  for (std::vector<int> &row : graph) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
}

} // namespace

NodeGraphRows Node2NodeGraphRows(int nelem, int ndof_e, const std::vector<int> &ia)
{
  FEM_PRECONDITION(static_cast<long long>(nelem) * ndof_e == static_cast<long long>(ia.size()));
  NodeGraphRows graph;
  if (ia.empty()) {
    graph.row_start.assign(1, 0);
    return graph;
  }
  const auto [smallest, largest] = std::minmax_element(ia.begin(), ia.end());
  FEM_PRECONDITION(*smallest >= 0);
  const int nnode = *largest + 1;

  // Each element stores its other nodes at each of its nodes: the elements
  // of node k, counted, are the places incidence_start[k] ..
  // incidence_start[k + 1] - 1, in no particular order, each with the
  // element's ndof_e - 1 other nodes in neighbours. A row is then gathered
  // from consecutive memory instead of from its elements all over the
  // connectivity.
  const int others = ndof_e - 1;
  std::vector<int> incidence_start(static_cast<std::size_t>(nnode) + 1, 0);
  std::vector<int> fill(nnode);
  // Written in full before it is read, so it is not cleared first.
  const std::unique_ptr<int[]> neighbours(new int[ia.size() * others]);
  graph.row_start.assign(static_cast<std::size_t>(nnode) + 1, 0);
  run_on_team(team_size_for(nelem, min_elements_per_thread), [&] {
    const bool alone = works_alone();
    collective_for(nelem, [&](int e) {
      for (int m = 0; m < ndof_e; ++m) {
        int &count = incidence_start[ia[static_cast<std::size_t>(e) * ndof_e + m] + 1];
        if (alone) ++count;
        else {
#pragma omp atomic update
          ++count;
        }
      }
    });
    on_one_thread([&] {
      for (int k = 0; k < nnode; ++k) incidence_start[k + 1] += incidence_start[k];
      std::copy(incidence_start.begin(), incidence_start.end() - 1, fill.begin());
    });
    collective_for(nelem, [&](int e) {
      const int *const element = &ia[static_cast<std::size_t>(e) * ndof_e];
      for (int m = 0; m < ndof_e; ++m) {
        int &next = fill[element[m]];
        int place;
        if (alone) place = next++;
        else {
#pragma omp atomic capture
          place = next++;
        }
        int *const slot = &neighbours[static_cast<std::size_t>(place) * others];
        for (int l = 0, j = 0; l < ndof_e; ++l)
          if (l != m) slot[j++] = element[l];
      }
    });

    // Each row on its own, in its own part of neighbours: its nodes are
    // gathered once, every node once (each thread marks the nodes already
    // in its row with the row's number), to the front of the part they are
    // read from (the writing never overtakes the reading), and counted; the
    // node itself (when it has an element) joins the sorted neighbours when
    // the row is copied into place. One gather instead of one to count and
    // one to fill: the pattern at 10^6 rows in a fifth less time.
    std::vector<int> in_row(nnode, -1);
    const auto part_of = [&](int k) {
      return neighbours.get() + static_cast<std::size_t>(incidence_start[k]) * others;
    };
    collective_for(nnode, [&](int k) {
      int *const part = part_of(k);
      const std::ptrdiff_t size = part_of(k + 1) - part;
      in_row[k] = k;
      int length = 0;
      for (std::ptrdiff_t q = 0; q < size; ++q) {
        const int node = part[q];
        part[length] = node;
        length += in_row[node] != k;
        in_row[node] = k;
      }
      graph.row_start[k + 1] = incidence_start[k] == incidence_start[k + 1] ? 0 : length + 1;
    });
    on_one_thread([&] {
      for (int k = 0; k < nnode; ++k) graph.row_start[k + 1] += graph.row_start[k];
      graph.column.resize(graph.row_start[nnode]);
    });
    collective_for(nnode, [&](int k) {
      if (graph.row_start[k] == graph.row_start[k + 1]) return;
      int *const part = part_of(k);
      int *const last = part + (graph.row_start[k + 1] - graph.row_start[k] - 1);
      std::sort(part, last);
      int *const below = std::lower_bound(part, last, k);
      int *const row = graph.column.data() + graph.row_start[k];
      std::copy(below, last, std::copy(part, below, row) + 1);
      row[below - part] = k;
    });
  });
  return graph;
}

std::vector<std::vector<int>> Node2NodeGraph(int nelem, int ndof_e, const std::vector<int> &ia)
{
  FEM_PRECONDITION(static_cast<long long>(nelem) * ndof_e == static_cast<long long>(ia.size()));
  const NodeGraphRows rows = Node2NodeGraphRows(nelem, ndof_e, ia);
  std::vector<std::vector<int>> graph(rows.row_start.size() - 1);
  for (std::size_t k = 0; k < graph.size(); ++k)
    graph[k].assign(rows.column.begin() + rows.row_start[k],
                    rows.column.begin() + rows.row_start[k + 1]);
  return graph;
}

std::vector<std::vector<int>> Mesh::Node2NodeGraph() const { return Node2NodeGraph_2(); }

NodeGraphRows Mesh::Node2NodeGraphRows() const
{
  return fem::Node2NodeGraphRows(Nelems(), NdofsElement(), GetConnectivity());
}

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
  return fem::Node2NodeGraph(Nelems(), NdofsElement(), GetConnectivity());
}

} // namespace fem
