// Grid transfer between the levels of a uniformly refined mesh hierarchy:
// bisection interpolation, its Dirichlet-aware restriction, and the fused
// defect restriction.
#include "getmatrix.h"

#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace fem {

// Moves vectors between a coarse and a fine node set in which each fine node has two coarse
// fathers, kept as pairs in _iv with their weights in _vv. Interpolation reads the pairs by fine
// row; restriction reads the same entries by coarse node, through the index in _tstart and
// _tentry. The Dirichlet variant restricts the same way and then zeroes its listed coarse entries.
// The fused routine computes the fine defect row by row and scatters each value at once, so it
// needs no vector for the defect.
BisectInterpolation::BisectInterpolation() : Matrix(0, 0), _iv(), _vv(), _tstart(1, 0), _tentry()
{
}

// Entries 2i and 2i + 1 of fathers belong to fine node i. A node with the same father twice gets
// that father's value unchanged, as its weights 0.5 and 0.5 add to 1.
BisectInterpolation::BisectInterpolation(const std::vector<int> &fathers)
    : Matrix(static_cast<int>(fathers.size() / 2),
             fathers.empty() ? 0 : *std::max_element(fathers.begin(), fathers.end()) + 1),
      _iv(fathers), _vv(fathers.size(), 0.5), _tstart(_ncols + 1, 0), _tentry(fathers.size())
{
  for (const int father : fathers) FEM_PRECONDITION(father >= 0);
  // A counting sort by coarse node keeps the positions ascending within each.
  for (const int father : fathers) ++_tstart[father + 1];
  // The counts become start positions. Fathers (0,0, 1,1, 0,1) give _tstart 0, 3, 6, and then
  // _tentry 0, 1, 4 for coarse node 0 and 2, 3, 5 for coarse node 1.
  for (int k = 0; k < _ncols; ++k) _tstart[k + 1] += _tstart[k];
  // The cursors advance in a copy, because _tstart must keep the group bounds for MultT.
  std::vector<int> next(_tstart.begin(), _tstart.end() - 1);
  for (std::size_t p = 0; p < fathers.size(); ++p) _tentry[next[fathers[p]]++] = static_cast<int>(p);
}

BisectInterpolation::~BisectInterpolation() = default;

void BisectInterpolation::Debug() const
{
  for (int i = 0; i < _nrows; ++i)
    std::cout << i << " : fathers(" << _iv[2 * i] << "," << _iv[2 * i + 1] << ")    weights("
              << _vv[2 * i] << "," << _vv[2 * i + 1] << ")" << std::endl;
  std::cout << std::endl;
}

void BisectInterpolation::GetDiag(std::vector<double> &d) const
{
  FEM_PRECONDITION(static_cast<int>(d.size()) == _nrows);
  for (int i = 0; i < _nrows; ++i) d[i] = (_iv[2 * i] == _iv[2 * i + 1]) ? 1.0 : 0.0;
}

void BisectInterpolation::Mult(std::vector<double> &wf, const std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
  // Each pass writes only its own wf[i], so rows can run in parallel without guarding the sums.
  collective_for(_nrows, [&](int i) {
    wf[i] = _vv[2 * i] * uc[_iv[2 * i]] + _vv[2 * i + 1] * uc[_iv[2 * i + 1]];
  });
}

void BisectInterpolation::Defect(std::vector<double> &w, const std::vector<double> &f,
                                 const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(f.size() == w.size());
  for (int i = 0; i < _nrows; ++i)
    w[i] = f[i] - _vv[2 * i] * u[_iv[2 * i]] - _vv[2 * i + 1] * u[_iv[2 * i + 1]];
}

// Returns a position in _iv and _vv, not a weight. If both fathers equal col the second position
// wins: row 3 with fathers (5, 5) gives 7.
int BisectInterpolation::fetch(int row, int col) const
{
  FEM_PRECONDITION(0 <= row && row < _nrows);
  int position = -1;
  if (col == _iv[2 * row]) position = 2 * row;
  if (col == _iv[2 * row + 1]) position = 2 * row + 1;
  const bool col_is_father_of_row = position >= 0;
  FEM_PRECONDITION(col_is_father_of_row);
  return position;
}

void BisectInterpolation::MultT(const std::vector<double> &wf, std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(_iv.size()) == 2 * _nrows);
  FEM_PRECONDITION(static_cast<int>(_vv.size()) == 2 * _nrows);
  // Neighbouring fine nodes, and both entries of an old node, meet in one
  // coarse entry: each coarse entry gathers them, in ascending position.
  collective_for(_ncols, [&](int k) {
    double sum = 0.0;
    for (int q = _tstart[k]; q < _tstart[k + 1]; ++q) {
      // Entry p belongs to fine row p / 2: positions 6 and 7 are both of row 3.
      const int p = _tentry[q];
      sum += _vv[p] * wf[p / 2];
    }
    uc[k] = sum;
  });
}

void BisectInterpolation::MultT_Full(const std::vector<double> &wf,
                                     std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
  std::fill(uc.begin(), uc.end(), 0.0);
  // Dividing by the summed weights turns the restriction into a weighted mean, which keeps
  // constants. A coarse node with its own fine value 4 (weight 1) and midpoints 2 and 6 (weight
  // 0.5 each) gets (4 + 1 + 3) / 2 = 4.
  std::vector<double> weight_sum(uc.size(), 0.0);
  for (int j = 0; j < _nrows; ++j) {
    const int a = _iv[2 * j];
    const int b = _iv[2 * j + 1];
    const double x = wf[j];
    if (a != b) {
      uc[a] += _vv[2 * j] * x;
      uc[b] += _vv[2 * j + 1] * x;
      weight_sum[a] += _vv[2 * j];
      weight_sum[b] += _vv[2 * j + 1];
    } else {
      // Both positions name one coarse node, so the first weight is doubled to stand for the two,
      // which relies on their being equal.
      uc[a] += 2.0 * _vv[2 * j] * x;
      weight_sum[a] += 2.0 * _vv[2 * j];
    }
  }
  for (std::size_t k = 0; k < uc.size(); ++k) uc[k] /= weight_sum[k];
}

BisectIntDirichlet::BisectIntDirichlet(const std::vector<int> &fathers,
                                       std::vector<int> dirichletNodes)
    : BisectInterpolation(fathers), _dirichletNodes(std::move(dirichletNodes))
{
}

BisectIntDirichlet::~BisectIntDirichlet() = default;

void BisectIntDirichlet::MultT(const std::vector<double> &wf, std::vector<double> &uc) const
{
  // The full restriction must run first, as it writes every coarse entry and would overwrite the
  // zeros.
  BisectInterpolation::MultT(wf, uc);
  // In a team, the closing barrier makes the zeros visible before anyone reads uc.
  on_one_thread([&] {
    for (const int k : _dirichletNodes) {
      FEM_PRECONDITION(0 <= k && k < static_cast<int>(uc.size()));
      uc[k] = 0.0;
    }
  });
}

void DefectRestrict(const CRS_Matrix &SK, const BisectInterpolation &P, std::vector<double> &fc,
                    const std::vector<double> &ff, const std::vector<double> &uf)
{
  FEM_PRECONDITION(P.Nrows() == static_cast<int>(ff.size()));
  FEM_PRECONDITION(P.Ncols() == static_cast<int>(fc.size()));
  FEM_PRECONDITION(ff.size() == uf.size());
  FEM_PRECONDITION(P.Nrows() == SK.Nrows());
  FEM_PRECONDITION(SK.Ncols() == static_cast<int>(uf.size()));
  const int nf = SK.Nrows();
  const bool prefetch = SK.StreamsFromMemory();
  const auto fine_defect = [&](int j) {
    if (prefetch) SK.PrefetchAhead(j);
    double h = ff[j];
    for (int k = SK._id[j]; k < SK._id[j + 1]; ++k) h -= SK._val[k] * uf[SK._col[k]];
    return h;
  };
  const bool alone = works_alone();
  // The loop below only adds, so fc has to start from zero.
  vdzero(fc);
  collective_for(nf, [&](int j) {
    const double h = fine_defect(j);
    // Several fine rows can add to one coarse entry, so threads may meet here, unlike in MultT,
    // where each coarse entry has a single writer. With equal fathers both additions hit the same
    // entry.
    team_add(fc[P._iv[2 * j]], P._vv[2 * j] * h, alone);
    team_add(fc[P._iv[2 * j + 1]], P._vv[2 * j + 1] * h, alone);
  });
}

} // namespace fem
