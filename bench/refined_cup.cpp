#include "refined_cup.h"

RefinedCup::RefinedCup(const Mesh &coarser, const Mesh &cup, int nref) : RefinedMesh(coarser)
{
  // Element e of a father has the children 4e ... 4e+3 and boundary edge l
  // the children 2l and 2l+1, so nref steps divide by 4^nref and 2^nref.
  const std::vector<int> cup_elements = cup.ElementSubdomains();
  _elementSubdomains.resize(_nelem);
  for (int e = 0; e < _nelem; ++e) _elementSubdomains[e] = cup_elements[e >> (2 * nref)];

  const std::vector<int> cup_edges = cup.EdgeSubdomains();
  _edgeSubdomains.resize(2 * _ebedges.size());
  for (std::size_t b = 0; b < _ebedges.size(); ++b)
    for (int side = 0; side < 2; ++side)
      _edgeSubdomains[2 * b + side] = cup_edges[2 * (b >> nref) + side];

  _outerEdges.clear();
  _outerEdgesSubdomains.clear();
  _outerEdgesNodes.clear();
  InitializeOuterEdges();
}

long RefinedNodeCount(const Mesh &cup, int nref)
{
  // A step adds one node per edge; the edges double and gain three per element.
  long nodes = cup.Nnodes(), edges = cup.Nedges(), elements = cup.Nelems();
  for (int step = 0; step < nref; ++step) {
    nodes += edges;
    edges = 2 * edges + 3 * elements;
    elements *= 4;
  }
  return nodes;
}
