// Triangular solves with a supernodal factor, subtrees of the elimination
// tree shared out to a team.
#include "supernodal_solve.internal.h"

#include "omp_policy.h"
#include "precondition.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace fem {

namespace {

// At most so many subtrees: a few per thread of a large team, so that the
// dynamic share-out evens out their sizes, while the accumulators (one value
// per top row and subtree) stay a small fraction of the factor.
constexpr int max_subtrees = 64;

// Entries of the lower trapezoid of supernode s.
long supernode_entries(const SupernodalFactorView &f, int s)
{
  const long nscol = f.super[s + 1] - f.super[s];
  const long nsrow = f.pi[s + 1] - f.pi[s];
  return nscol * nsrow - nscol * (nscol - 1) / 2;
}

// sum of a[r] b[r] over r < n in four interleaved partial sums, which the
// compiler can keep in vector registers (a single sum is one chain of
// dependent additions); the order is fixed, so the result is too.
double dot(const double *a, const double *b, int n)
{
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int r = 0;
  for (; r + 4 <= n; r += 4) {
    s0 += a[r] * b[r];
    s1 += a[r + 1] * b[r + 1];
    s2 += a[r + 2] * b[r + 2];
    s3 += a[r + 3] * b[r + 3];
  }
  for (; r < n; ++r) s0 += a[r] * b[r];
  return (s0 + s1) + (s2 + s3);
}

} // namespace

SupernodalSolve::SupernodalSolve(const SupernodalFactorView &factor)
    : _factor(factor), _top_position(factor.n, -1), _y(factor.n)
{
  const SupernodalFactorView &f = _factor;
  const int nsuper = f.nsuper;
  // The supernodal elimination tree: the parent holds the first row below
  // the supernode's own columns.
  std::vector<int> supernode_of(f.n);
  for (int s = 0; s < nsuper; ++s)
    for (int j = f.super[s]; j < f.super[s + 1]; ++j) supernode_of[j] = s;
  std::vector<int> parent(nsuper, -1), first(nsuper);
  std::vector<long> work(nsuper);
  std::vector<std::vector<int>> children(nsuper);
  std::vector<int> roots;
  for (int s = 0; s < nsuper; ++s) {
    const int nscol = f.super[s + 1] - f.super[s];
    FEM_PRECONDITION(nscol > 0 && f.pi[s + 1] - f.pi[s] >= nscol);
    if (f.pi[s + 1] - f.pi[s] > nscol) {
      parent[s] = supernode_of[f.s_index[f.pi[s] + nscol]];
      FEM_PRECONDITION(parent[s] > s);
      children[parent[s]].push_back(s);
    } else {
      roots.push_back(s);
    }
    first[s] = s;
    work[s] = supernode_entries(f, s);
    // Scratch holds a supernode's rows below and its columns' dot products.
    _longest_below = std::max(_longest_below, static_cast<std::size_t>(f.pi[s + 1] - f.pi[s]));
    _entries += work[s];
  }
  // Postorder makes every subtree the range first[s] ... s.
  for (int s = 0; s < nsuper; ++s)
    if (parent[s] >= 0) {
      first[parent[s]] = std::min(first[parent[s]], first[s]);
      work[parent[s]] += work[s];
    }
  for (int s = 0; s < nsuper; ++s)
    for (const int c : children[s]) FEM_PRECONDITION(first[c] >= first[s]);

  // Cut the largest subtree at its root until there are enough of them or
  // none is larger than its share of the work.
  const int wanted = static_cast<int>(
      std::clamp(_entries / min_matrix_entries_per_thread, 1L, static_cast<long>(max_subtrees)));
  auto smaller = [&](int a, int b) { return work[a] < work[b] || (work[a] == work[b] && a > b); };
  std::priority_queue<int, std::vector<int>, decltype(smaller)> candidates(smaller, roots);
  std::vector<char> top(nsuper, 0);
  while (!candidates.empty() && static_cast<int>(candidates.size()) < wanted) {
    const int s = candidates.top();
    if (children[s].empty() || work[s] * wanted <= _entries) break;
    candidates.pop();
    top[s] = 1;
    for (const int c : children[s]) candidates.push(c);
  }
  for (; !candidates.empty(); candidates.pop()) {
    const int root = candidates.top();
    _subtrees.push_back({first[root], root, f.super[root + 1] - 1, work[root]});
  }
  for (int s = 0; s < nsuper; ++s)
    if (top[s]) {
      _top.push_back(s);
      for (int j = f.super[s]; j < f.super[s + 1]; ++j) {
        _top_position[j] = static_cast<int>(_top_rows.size());
        _top_rows.push_back(j);
      }
    }
  _updates.assign(_subtrees.size() * _top_rows.size(), 0.0);

  // The reciprocals of the diagonal: a division in each column's chain of
  // dependent operations would cost more than all of a small column's
  // multiplications.
  _inverse_diagonal.resize(f.n);
  for (int s = 0; s < nsuper; ++s) {
    const int nsrow = f.pi[s + 1] - f.pi[s];
    for (int c = 0; c < f.super[s + 1] - f.super[s]; ++c)
      _inverse_diagonal[f.super[s] + c] = 1.0 / f.x[f.px[s] + static_cast<long>(c) * nsrow + c];
  }

  // The supernodes above the subtrees by height in their own tree: those of
  // one height are independent and solved side by side. Each keeps the
  // product of its block below in _top_products, from which every supernode
  // above gathers what falls on its columns, in ascending order of the
  // supernode it comes from.
  std::vector<int> height(nsuper, 0);
  int tallest = -1;
  for (const int s : _top) {
    if (parent[s] >= 0) height[parent[s]] = std::max(height[parent[s]], height[s] + 1);
    tallest = std::max(tallest, height[s]);
  }
  _height_start.assign(tallest + 2, 0);
  for (const int s : _top) ++_height_start[height[s] + 1];
  for (int h = 0; h <= tallest; ++h) _height_start[h + 1] += _height_start[h];
  _by_height.resize(_top.size());
  std::vector<int> next(_height_start.begin(), _height_start.end() - 1);
  for (const int s : _top) _by_height[next[height[s]]++] = s;

  _product_start.assign(nsuper, -1);
  int products = 0;
  for (const int s : _top) {
    _product_start[s] = products;
    products += f.pi[s + 1] - f.pi[s] - (f.super[s + 1] - f.super[s]);
  }
  _top_products.assign(products, 0.0);
  std::vector<std::vector<Gather>> gathers(nsuper);
  for (const int s : _top) {
    const int nscol = f.super[s + 1] - f.super[s];
    for (int r = nscol; r < f.pi[s + 1] - f.pi[s]; ++r) {
      const int row = f.s_index[f.pi[s] + r];
      gathers[supernode_of[row]].push_back({row, _product_start[s] + r - nscol});
    }
  }
  _gather_start.assign(nsuper + 1, 0);
  for (int s = 0; s < nsuper; ++s) {
    _gather_start[s + 1] = _gather_start[s] + static_cast<int>(gathers[s].size());
    _gathers.insert(_gathers.end(), gathers[s].begin(), gathers[s].end());
  }
}

// The triangle of supernode s: its own rows of y become those of L^{-1} y.
void SupernodalSolve::forward_triangle(int s) const
{
  const SupernodalFactorView &f = _factor;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const double *const block = f.x + f.px[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = _y.data() + k1;
  for (int c = 0; c < nscol; ++c) {
    const double *const column = block + static_cast<long>(c) * nsrow;
    const double xc = own[c] * inverse[c];
    own[c] = xc;
    for (int r = c + 1; r < nscol; ++r) own[r] -= column[r] * xc;
  }
}

// product := the block below the triangle of s times its solved rows, one
// contiguous column at a time, so that it vectorises.
void SupernodalSolve::below_product(int s, double *product) const
{
  const SupernodalFactorView &f = _factor;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const int below = nsrow - nscol;
  const double *const block = f.x + f.px[s];
  const double *const own = _y.data() + k1;
  for (int r = 0; r < below; ++r) product[r] = 0.0;
  for (int c = 0; c < nscol; ++c) {
    const double *const column = block + static_cast<long>(c) * nsrow + nscol;
    const double xc = own[c];
    for (int r = 0; r < below; ++r) product[r] += column[r] * xc;
  }
}

// Forward substitution with supernode s of a subtree whose columns end at
// last_column: its contributions to the rows below go into y or, for the rows
// above the subtree, into updates (by top row).
void SupernodalSolve::forward(int s, int last_column, double *updates, double *scratch) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _y.data();
  forward_triangle(s);
  below_product(s, scratch);
  const int nscol = f.super[s + 1] - f.super[s];
  const int below = f.pi[s + 1] - f.pi[s] - nscol;
  const int *const rows = f.s_index + f.pi[s] + nscol;
  for (int r = 0; r < below; ++r) {
    const int row = rows[r];
    if (row <= last_column) y[row] -= scratch[r];
    else updates[_top_position[row]] -= scratch[r];
  }
}

// Forward substitution with a supernode above the subtrees, once all below
// it are done: what they left for its rows, its triangle, its product.
void SupernodalSolve::forward_top(int s) const
{
  double *const y = _y.data();
  for (int g = _gather_start[s]; g < _gather_start[s + 1]; ++g)
    y[_gathers[g].row] -= _top_products[_gathers[g].product];
  forward_triangle(s);
  below_product(s, _top_products.data() + _product_start[s]);
}

// Backward substitution with supernode s: the final values of the rows below
// gathered into scratch, their dot products with the columns' blocks below
// taken in storage order (the memory streams forward; the rest of scratch
// holds them), then the triangle from its last column back.
void SupernodalSolve::backward(int s, double *scratch) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _y.data();
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const int below = nsrow - nscol;
  const int *const rows = f.s_index + f.pi[s] + nscol;
  const double *const block = f.x + f.px[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = y + k1;
  double *const dots = scratch + below;
  for (int r = 0; r < below; ++r) scratch[r] = y[rows[r]];
  for (int c = 0; c < nscol; ++c)
    dots[c] = dot(block + static_cast<long>(c) * nsrow + nscol, scratch, below);
  for (int c = nscol - 1; c >= 0; --c) {
    const double *const column = block + static_cast<long>(c) * nsrow;
    own[c] = (own[c] - dots[c] - dot(column + c + 1, own + c + 1, nscol - c - 1)) * inverse[c];
  }
}

void SupernodalSolve::Solve(const std::vector<double> &b, std::vector<double> &x) const
{
  const SupernodalFactorView &f = _factor;
  FEM_PRECONDITION(static_cast<int>(b.size()) == f.n && static_cast<int>(x.size()) == f.n);
  const long nsub = static_cast<long>(_subtrees.size());
  const long ntop = static_cast<long>(_top_rows.size());
  const int threads =
      std::min(team_size_for(_entries, min_matrix_entries_per_thread), static_cast<int>(nsub));
  if (_scratch.size() < static_cast<std::size_t>(threads) * _longest_below)
    _scratch.resize(static_cast<std::size_t>(threads) * _longest_below);
  run_on_team(threads, [&] {
    double *const scratch = _scratch.data() + omp_get_thread_num() * _longest_below;
    collective_for(static_cast<long>(f.n), [&](long k) { _y[k] = b[f.perm[k]]; });
    collective_for(static_cast<long>(_updates.size()), [&](long k) { _updates[k] = 0.0; });
    // L y = P b: the subtrees side by side, then the rows above them.
#pragma omp for schedule(dynamic, 1)
    for (long t = 0; t < nsub; ++t) {
      const Subtree &subtree = _subtrees[t];
      double *const updates = _updates.data() + t * ntop;
      for (int s = subtree.first; s <= subtree.last; ++s)
        forward(s, subtree.last_column, updates, scratch);
    }
    collective_for(ntop, [&](long i) {
      double sum = 0.0;
      for (long t = 0; t < nsub; ++t) sum += _updates[t * ntop + i];
      _y[_top_rows[i]] += sum;
    });
    const int heights = static_cast<int>(_height_start.size()) - 1;
    for (int h = 0; h < heights; ++h) {
#pragma omp for schedule(dynamic, 1)
      for (int k = _height_start[h]; k < _height_start[h + 1]; ++k) forward_top(_by_height[k]);
    }
    // L' z = y: the rows above the subtrees first, from the top down.
    for (int h = heights - 1; h >= 0; --h) {
#pragma omp for schedule(dynamic, 1)
      for (int k = _height_start[h]; k < _height_start[h + 1]; ++k) backward(_by_height[k], scratch);
    }
#pragma omp for schedule(dynamic, 1)
    for (long t = 0; t < nsub; ++t)
      for (int s = _subtrees[t].last; s >= _subtrees[t].first; --s) backward(s, scratch);
    collective_for(static_cast<long>(f.n), [&](long k) { x[f.perm[k]] = _y[k]; });
  });
}

} // namespace fem
