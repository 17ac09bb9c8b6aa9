/*
 * Imposes prescribed nodal values on an assembled system. The constructor clears the couplings
 * inside K but stores them, so Apply can correct each new right-hand side and Residuals can
 * multiply the original rows by a solution, both without K.
 */
#include "dirichlet.h"

#include "precondition.h"

#include <algorithm>

namespace fem {

DirichletConstraint::DirichletConstraint(CRS_Matrix &K, std::vector<int> nodes)
    : _nodes(std::move(nodes))
{
  FEM_PRECONDITION(K.Nrows() == K.Ncols());
  // Sorted order lets adjacent_find catch every repetition, and the first and last entries then
  // bound the whole range.
  FEM_PRECONDITION(std::is_sorted(_nodes.begin(), _nodes.end()));
  FEM_PRECONDITION(std::adjacent_find(_nodes.begin(), _nodes.end()) == _nodes.end());
  FEM_PRECONDITION(_nodes.empty() || (_nodes.front() >= 0 && _nodes.back() < K.Nrows()));
  const int n = K.Nrows();
  std::vector<char> prescribed(n, 0);
  for (const int r : _nodes) prescribed[r] = 1;

  // Keep the rows of the prescribed nodes as they were.
  _row_start.push_back(0);
  for (const int r : _nodes) {
    for (int j = K._id[r]; j < K._id[r + 1]; ++j) {
      _row_col.push_back(K._col[j]);
      _row_val.push_back(K._val[j]);
    }
    _row_start.push_back(static_cast<int>(_row_col.size()));
  }
  // Clear the prescribed columns of the free rows, keeping what they held,
  // then make the prescribed rows unit rows.
  for (int i = 0; i < n; ++i) {
    if (prescribed[i]) continue;
    for (int j = K._id[i]; j < K._id[i + 1]; ++j) {
      const int c = K._col[j];
      if (!prescribed[c]) continue;
      _free_row.push_back(i);
      _free_col.push_back(c);
      _free_val.push_back(K._val[j]);
      K._val[j] = 0.0;
    }
  }
  // Only values change, not the pattern, so a row gets its 1 through a stored diagonal entry (r,
  // r).
  for (const int r : _nodes)
    for (int j = K._id[r]; j < K._id[r + 1]; ++j) K._val[j] = (K._col[j] == r) ? 1.0 : 0.0;
  K.InvalidateDiag();
}

void DirichletConstraint::Apply(const std::vector<double> &g, std::vector<double> &b) const
{
  FEM_PRECONDITION(g.size() == b.size());
  FEM_PRECONDITION(_nodes.empty() || _nodes.back() < static_cast<int>(b.size()));
  // With a_ir = -2, g_r = 3 and b_i = 1, the free row gets 1 + 6 = 7. Give it a fresh b each time,
  // since a second call would subtract the couplings again.
  for (std::size_t k = 0; k < _free_row.size(); ++k) b[_free_row[k]] -= _free_val[k] * g[_free_col[k]];
  for (const int r : _nodes) b[r] = g[r];
}

std::vector<double> DirichletConstraint::Residuals(const std::vector<double> &u,
                                                   const std::vector<double> &b) const
{
  FEM_PRECONDITION(u.size() == b.size());
  FEM_PRECONDITION(_nodes.empty() || _nodes.back() < static_cast<int>(b.size()));
  std::vector<double> residuals(_nodes.size());
  for (std::size_t k = 0; k < _nodes.size(); ++k) {
    double sum = -b[_nodes[k]];
    // Row k here is the k-th prescribed node, not node number k.
    for (int j = _row_start[k]; j < _row_start[k + 1]; ++j) sum += _row_val[j] * u[_row_col[j]];
    residuals[k] = sum;
  }
  return residuals;
}

} // namespace fem
