#pragma once
// The bundled cup mesh refined uniformly, as benchmark cases of any size with
// the data the cooling run's assembly reads.
#include <fem/geom.h>

// One uniform refinement of coarser, which is the cup refined nref - 1 times,
// with the cup's element and boundary-edge subdomains handed down to the
// children (the refinement itself keeps the father's lists) and the outer
// edges derived anew from them.
class RefinedCup : public RefinedMesh {
public:
  RefinedCup(const Mesh &coarser, const Mesh &cup, int nref);
};

// Node count of the cup refined nref times, without refining it.
long RefinedNodeCount(const Mesh &cup, int nref);
