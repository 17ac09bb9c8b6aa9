// Uniform refinement of triangle meshes with the fathers of every node, and
// the hierarchy of successively refined meshes.
#include "geom.h"

#include "console.h"
#include "cuthill_mckee_ordering.h"
#include "precondition.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

namespace fem {

namespace {

// Node sets joined by the elements; find() follows the links to the set's root.
class NodeSets
{
public:
  explicit NodeSets(int n) : _parent(n) { std::iota(_parent.begin(), _parent.end(), 0); }
  int find(int v)
  {
    while (_parent[v] != v) v = _parent[v] = _parent[_parent[v]];
    return v;
  }
  void join(int a, int b) { _parent[find(a)] = find(b); }

private:
  std::vector<int> _parent;
};

// Every node lies in an element and all elements hang together, so the edge
// graph is the connected graph the bandwidth reduction needs.
bool elements_connect_all_nodes(int nnode, const std::vector<int> &ia)
{
  std::vector<bool> used(nnode, false);
  NodeSets sets(nnode);
  for (std::size_t k = 0; k < ia.size(); k += 3) {
    for (int j = 0; j < 3; ++j) used[ia[k + j]] = true;
    sets.join(ia[k], ia[k + 1]);
    sets.join(ia[k], ia[k + 2]);
  }
  const int root = sets.find(0);
  for (int v = 0; v < nnode; ++v)
    if (!used[v] || sets.find(v) != root) return false;
  return true;
}

// The refinement splits every boundary pair through the edge it names.
bool boundary_pairs_are_element_sides(const std::vector<int> &ia, const std::vector<int> &bedges)
{
  std::vector<std::pair<int, int>> sides;
  sides.reserve(ia.size());
  for (std::size_t k = 0; k < ia.size(); k += 3)
    for (int j = 0; j < 3; ++j) {
      const int a = ia[k + j];
      const int b = ia[k + (j + 1) % 3];
      sides.emplace_back(std::min(a, b), std::max(a, b));
    }
  std::sort(sides.begin(), sides.end());
  for (std::size_t b = 0; b + 1 < bedges.size(); b += 2) {
    const std::pair<int, int> pair(std::min(bedges[b], bedges[b + 1]),
                                   std::max(bedges[b], bedges[b + 1]));
    if (!std::binary_search(sides.begin(), sides.end(), pair)) return false;
  }
  return true;
}

// One child edge of an element as (smaller end node, larger end node, edge number).
struct ChildEdge
{
  int lo, hi, edge;
  bool operator<(const ChildEdge &other) const
  {
    return std::tie(lo, hi, edge) < std::tie(other.lo, other.hi, other.edge);
  }
};

// The midpoints of a refinement step: node nnode + k at the middle of old edge
// k, whose ends are its fathers (an old node is twice its own father), and the
// child edges 2k and 2k+1 halving that edge, in the first entries of edges.
void split_edges(int nnode, const std::vector<int> &old_edges, std::vector<double> &xc,
                 std::vector<int> &fathers, std::vector<int> &edges)
{
  const int nedge = static_cast<int>(old_edges.size() / 2);
  xc.reserve(2 * static_cast<std::size_t>(nnode + nedge));
  fathers.resize(2 * static_cast<std::size_t>(nnode));
  for (int j = 0; j < nnode; ++j) fathers[2 * j] = fathers[2 * j + 1] = j;
  fathers.reserve(2 * static_cast<std::size_t>(nnode + nedge));
  for (int k = 0; k < nedge; ++k) {
    const int a = old_edges[2 * k];
    const int b = old_edges[2 * k + 1];
    const int m = nnode + k;
    xc.push_back(0.5 * (xc[2 * a] + xc[2 * b]));
    xc.push_back(0.5 * (xc[2 * a + 1] + xc[2 * b + 1]));
    fathers.push_back(a);
    fathers.push_back(b);
    edges[4 * k] = a;
    edges[4 * k + 1] = m;
    edges[4 * k + 2] = m;
    edges[4 * k + 3] = b;
  }
  xc.shrink_to_fit();
  fathers.shrink_to_fit();
}

// The children of a refinement step: old element e (its edges in old_ea)
// becomes the elements 4e ... 4e+3 of ea, a child at each corner and the
// inner one, cut apart by the new inner edges 2 * nedge + 3e + c. The child
// edges of the old edges must be in edges already.
void cut_elements(int nedge, const std::vector<int> &old_ea, std::vector<int> &edges,
                  std::vector<int> &ea)
{
  const int nelem = static_cast<int>(old_ea.size() / 3);
  for (int e = 0; e < nelem; ++e) {
    // Sorted, the six half edges come in pairs at the smallest, middle and
    // largest old vertex, since every midpoint outnumbers every old node.
    std::array<ChildEdge, 6> halves;
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 2; ++c) {
        const int child = 2 * old_ea[3 * e + j] + c;
        const int p = edges[2 * child];
        const int q = edges[2 * child + 1];
        halves[2 * j + c] = {std::min(p, q), std::max(p, q), child};
      }
    std::sort(halves.begin(), halves.end());

    int inner[3];
    for (int c = 0; c < 3; ++c) {
      inner[c] = 2 * nedge + 3 * e + c;
      edges[2 * inner[c]] = halves[2 * c].hi;
      edges[2 * inner[c] + 1] = halves[2 * c + 1].hi;
    }
    int *const children = &ea[12 * static_cast<std::size_t>(e)];
    for (int c = 0; c < 3; ++c) {
      children[3 * c] = halves[2 * c].edge;
      children[3 * c + 1] = halves[2 * c + 1].edge;
      children[3 * c + 2] = inner[c];
    }
    children[9] = inner[0];
    children[10] = inner[1];
    children[11] = inner[2];
  }
}

// The boundary of a refinement step: old boundary edge l becomes the boundary
// edges 2l and 2l+1, the two children of its edge.
std::vector<int> halved_boundary_edges(const std::vector<int> &old_ebedges)
{
  std::vector<int> ebedges(2 * old_ebedges.size());
  for (std::size_t l = 0; l < old_ebedges.size(); ++l) {
    ebedges[2 * l] = 2 * old_ebedges[l];
    ebedges[2 * l + 1] = 2 * old_ebedges[l] + 1;
  }
  return ebedges;
}

// The element subdomains of a refinement step: the children 4e ... 4e+3 of
// element e lie in its subdomain.
std::vector<int> children_subdomains(const std::vector<int> &subdomains)
{
  std::vector<int> children;
  children.reserve(4 * subdomains.size());
  for (const int sd : subdomains) children.insert(children.end(), 4, sd);
  return children;
}

// Per-edge data of a refinement step, `width` entries per edge: the two halves
// of an edge carry what the edge carried, in the order of halved_boundary_edges.
std::vector<int> halved_edge_data(const std::vector<int> &data, std::size_t width)
{
  std::vector<int> halves;
  halves.reserve(2 * data.size());
  for (std::size_t l = 0; l < data.size(); l += width)
    for (int half = 0; half < 2; ++half)
      halves.insert(halves.end(), data.begin() + l, data.begin() + l + width);
  return halves;
}

// The edge numbers of the outer edges after the edges were derived anew:
// each outer edge is the boundary edge with its two nodes.
std::vector<int> outer_edge_numbers(const std::vector<int> &outer_nodes, const std::vector<int> &bedges,
                                    const std::vector<int> &ebedges)
{
  std::map<std::pair<int, int>, int> edge_of;
  for (std::size_t b = 0; b < ebedges.size(); ++b)
    edge_of[std::minmax(bedges[2 * b], bedges[2 * b + 1])] = ebedges[b];
  std::vector<int> numbers;
  for (std::size_t k = 0; k < outer_nodes.size(); k += 2) {
    const auto edge = edge_of.find(std::minmax(outer_nodes[k], outer_nodes[k + 1]));
    FEM_PRECONDITION(edge != edge_of.end());
    numbers.push_back(edge->second);
  }
  return numbers;
}

} // namespace

RefinedMesh::RefinedMesh(const Mesh &cmesh, std::vector<bool> ibref)
    : Mesh(cmesh), _ibref(std::move(ibref)), _nref(0), _vfathers()
{
  if (_ibref.empty()) {
    RefineAllElements(1);
  } else {
    std::cout << std::endl << "  Adaptive Refinement not implemented yet." << std::endl;
  }
}

RefinedMesh::RefinedMesh(const Mesh &cmesh) : RefinedMesh(cmesh, std::vector<bool>()) {}

RefinedMesh::~RefinedMesh() = default;

bool RefinedMesh::Check_array_dimensions() const
{
  const bool mesh_fits = Mesh::Check_array_dimensions();
  const bool fathers_fit = static_cast<int>(_vfathers.size() / 2) == Nnodes();
  return mesh_fits && fathers_fit;
}

void RefinedMesh::PermuteVertices_EdgeBased(const std::vector<int> &old2new)
{
  FEM_PRECONDITION(_vfathers.empty() || static_cast<int>(_vfathers.size()) == 2 * Nnodes());
  Mesh::PermuteVertices_EdgeBased(old2new);
  if (_vfathers.empty()) return;
  const std::vector<int> old_fathers(_vfathers);
  for (int i = 0; i < Nnodes(); ++i) {
    _vfathers[2 * old2new[i]] = old_fathers[2 * i];
    _vfathers[2 * old2new[i] + 1] = old_fathers[2 * i + 1];
  }
}

Mesh RefinedMesh::RefineElements(const std::vector<bool> &) const
{
  std::cout << " NOT IMPLEMENTED: Mesh::RefineElements" << std::endl;
  return Mesh(Ndims(), NverticesElement(), NdofsElement(), NedgesElements());
}

void RefinedMesh::RefineAllElements(int nref)
{
  FEM_PRECONDITION(nref >= 0);
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(NverticesElement() == 3 && NdofsElement() == 3 && NedgesElements() == 3);
  FEM_PRECONDITION(Nelems() > 0);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * Nelems());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < Nnodes());
  for (int e = 0; e < Nelems(); ++e)
    FEM_PRECONDITION(_ia[3 * e] != _ia[3 * e + 1] && _ia[3 * e] != _ia[3 * e + 2] &&
                     _ia[3 * e + 1] != _ia[3 * e + 2]);
  FEM_PRECONDITION(_bedges.size() % 2 == 0);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < Nnodes());
  FEM_PRECONDITION(boundary_pairs_are_element_sides(_ia, _bedges));
  FEM_PRECONDITION(_elementSubdomains.empty() || static_cast<int>(_elementSubdomains.size()) == Nelems());
  FEM_PRECONDITION(_edgeSubdomains.empty() || _edgeSubdomains.size() == _bedges.size());
  FEM_PRECONDITION(_outerEdgesSubdomains.size() == _outerEdges.size());
  FEM_PRECONDITION(elements_connect_all_nodes(Nnodes(), _ia));

  console() << "\n############   Refine Mesh " << nref << " times ";
  const std::clock_t start = std::clock();
  DeriveEdgeFromVertexBased();
  // The derivation numbers the edges afresh (a refined mesh had its own numbers).
  _outerEdges = outer_edge_numbers(_outerEdgesNodes, _bedges, _ebedges);

  for (int step = 0; step < nref; ++step) {
    const int nnode = Nnodes();
    const int nedge = Nedges();
    const int nelem = Nelems();
    const std::vector<int> old_ea(_ea);
    const std::vector<int> old_edges(_edges);
    const std::vector<int> old_ebedges(_ebedges);
    _ia.clear();
    _ea.assign(3 * 4 * static_cast<std::size_t>(nelem), 0);
    _edges.assign(2 * static_cast<std::size_t>(2 * nedge + 3 * nelem), 0);

    split_edges(nnode, old_edges, _xc, _vfathers, _edges);
    cut_elements(nedge, old_ea, _edges, _ea);
    _ebedges = halved_boundary_edges(old_ebedges);
    // The subdomains go with the elements and edges they belong to, so the
    // per-subdomain assembly and the outer boundary stay right on every level.
    _elementSubdomains = children_subdomains(_elementSubdomains);
    _edgeSubdomains = halved_edge_data(_edgeSubdomains, 2);
    _outerEdges = halved_boundary_edges(_outerEdges);
    _outerEdgesSubdomains = halved_edge_data(_outerEdgesSubdomains, 1);
    _nelem = 4 * nelem;
    _nnode = nnode + nedge;
    _nedge = 2 * nedge + 3 * nelem;

    // A small bandwidth for the refined mesh, then its vertex data from the edges.
    PermuteVertices_EdgeBased(cuthill_mckee_reordering(_edges));
    DeriveVertexFromEdgeBased();
    _outerEdgesNodes.clear();
    for (const int edge : _outerEdges) {
      _outerEdgesNodes.push_back(_edges[2 * edge]);
      _outerEdgesNodes.push_back(_edges[2 * edge + 1]);
    }
    FEM_PRECONDITION(RefinedMesh::Check_array_dimensions());
    ++_nref;
  }

  console() << "finished in  " << (std::clock() - start) / 1000000.0 << " sec.    ########\n";
}

gMesh_Hierarchy::gMesh_Hierarchy(const Mesh &cmesh, int nlevel)
    : _gmesh(std::max(1, nlevel))
{
  _gmesh[0] = std::make_shared<Mesh>(cmesh);
  for (std::size_t k = 1; k < _gmesh.size(); ++k)
    _gmesh[k] = std::make_shared<RefinedMesh>(*_gmesh[k - 1]);
  for (const std::shared_ptr<Mesh> &level : _gmesh) level->Del_EdgeConnectivity();
}

const Mesh &gMesh_Hierarchy::operator[](int lev) const
{
  FEM_PRECONDITION(0 <= lev && lev < size());
  return *_gmesh[lev];
}

} // namespace fem
