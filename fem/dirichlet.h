#pragma once
// Prescribed values at nodes of a CRS system, by symmetric elimination that
// keeps what it removes: the system matrix is assembled once, while the
// prescribed values (and so the right-hand side) change every time step, and
// the removed rows give the reactions, the discrete boundary fluxes.
#include "getmatrix.h"

#include <vector>

namespace fem {

class DirichletConstraint
{
public:
  // No prescribed nodes.
  DirichletConstraint() = default;
  // Turns the rows and columns of the nodes of K into unit rows and columns
  // (K stays symmetric and, if it was, positive definite) and keeps the
  // entries removed. nodes: ascending, without repetitions, rows of K.
  DirichletConstraint(CRS_Matrix &K, std::vector<int> nodes);

  // The prescribed nodes, ascending.
  const std::vector<int> &Nodes() const { return _nodes; }

  // Moves the prescribed values into the right-hand side of the eliminated
  // system: b_i -= a_ir g_r for every free row i coupled to a prescribed
  // node r, then b_r = g_r. g and b are nodal vectors (g is read at the
  // prescribed nodes only).
  void Apply(const std::vector<double> &g, std::vector<double> &b) const;

  // Per prescribed node (in Nodes() order), the defect (A u - b)_r of its row
  // of the matrix before the elimination; b is the right-hand side before Apply.
  std::vector<double> Residuals(const std::vector<double> &u, const std::vector<double> &b) const;

private:
  std::vector<int> _nodes;
  // The rows of the prescribed nodes before the elimination, in CRS form.
  std::vector<int> _row_start;
  std::vector<int> _row_col;
  std::vector<double> _row_val;
  // The removed entries of the free rows: row i, prescribed column r, value a_ir.
  std::vector<int> _free_row;
  std::vector<int> _free_col;
  std::vector<double> _free_val;
};

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::DirichletConstraint;
#endif
