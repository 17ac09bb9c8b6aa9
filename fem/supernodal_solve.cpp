// Triangular solves with a supernodal factor, subtrees of the elimination
// tree shared out to a team.
#include "supernodal_solve.internal.h"

#include "omp_policy.h"
#include "precondition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <queue>
#include <thread>
#include <utility>

namespace fem {

namespace {

// How far ahead of a sweep (in bytes of the factor) its blocks are fetched
// into the cache: the processor's own prefetching starts anew at every
// block, and a block of a 2-D mesh's factor is a few kilobytes. Measured: 4
// and 8 KiB alike, about 5 % off a solve at 2.6 * 10^5 and 10^6 rows; 16
// KiB less.
constexpr std::ptrdiff_t prefetch_distance = 8192;

// Asks for the cache lines of [from, to) moved by ahead bytes to be
// fetched; the addresses may lie outside the factor (a prefetch never
// faults), so they are computed as integers.
void prefetch(const double *from, const double *to, std::ptrdiff_t ahead)
{
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) + ahead;
  for (std::uintptr_t p = reinterpret_cast<std::uintptr_t>(from) + ahead; p < end; p += 64)
    __builtin_prefetch(reinterpret_cast<const void *>(p), 0, 3);
}

// At most so many subtrees: a few per thread of a large team, so that the
// dynamic share-out evens out their sizes, while the accumulators (one value
// per top row and subtree) stay a small fraction of the factor.
constexpr int max_subtrees = 64;

// Per column of the factor, the supernode that holds it.
std::vector<int> supernode_of_columns(const SupernodalFactorView &f)
{
  std::vector<int> supernode_of(f.n);
  for (int s = 0; s < f.nsuper; ++s)
    for (int j = f.super[s]; j < f.super[s + 1]; ++j) supernode_of[j] = s;
  return supernode_of;
}

// Entries of the lower trapezoid of supernode s.
long supernode_entries(const SupernodalFactorView &f, int s)
{
  const long nscol = f.super[s + 1] - f.super[s];
  const long nsrow = f.pi[s + 1] - f.pi[s];
  return nscol * nsrow - nscol * (nscol - 1) / 2;
}

// The sweeps' kernels are compiled for AVX2 as well as for the baseline,
// and the program takes the one for its processor when it starts: four
// doubles are two SSE2 registers, which the compiler handles poorly (the
// solve in the cache took half as long with AVX2). Without FMA, which is not
// part of the target, both versions round alike.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FEM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FEM_VECTOR_CLONES
#endif

// Four doubles that the compiler keeps in vector registers; every operation
// on them is lane by lane, so the order of the sums is that of the scalar
// code beside it whatever the instruction set. (The helpers are always
// inlined and take their vectors by reference: the compiler's note that
// returning them by value would change the ABI without AVX does not apply;
// GCC gives it at the end of the file, so it is silenced for the whole file.)
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));

[[gnu::always_inline]] inline Lanes load(const double *p)
{
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(double *p, const Lanes &v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline Lanes broadcast(double x) { return Lanes{x, x, x, x}; }

[[gnu::always_inline]] inline double lane_sum(const Lanes &v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// The m <= 4 columns a + j * stride of a block, j < m, as a pointer each
// (the missing ones repeat the last: valid memory, whose results are not
// used).
struct Columns {
  Columns(const double *a, long stride, int m)
      : c0(a), c1(a + std::min(1, m - 1) * stride), c2(a + std::min(2, m - 1) * stride),
        c3(a + std::min(3, m - 1) * stride)
  {
  }
  const double *c0, *c1, *c2, *c3;
};

// w[r] -= a_0[r] x_0 + ... + a_{m-1}[r] x_{m-1} for first <= r < n, the terms
// subtracted in the order of the columns: one pass over w for up to four
// columns (a small supernode's columns are short, and a loop per column
// costs more in its set-up and its mispredicted exit than in its work).
[[gnu::always_inline]] inline void subtract_columns(const Columns &a, int m, const double x[4],
                                                   double *w, int first, int n)
{
  int r = first;
  if (m == 4) {
    const Lanes x0 = broadcast(x[0]), x1 = broadcast(x[1]), x2 = broadcast(x[2]),
                x3 = broadcast(x[3]);
    for (; r + 4 <= n; r += 4) {
      Lanes v = load(w + r);
      v -= load(a.c0 + r) * x0;
      v -= load(a.c1 + r) * x1;
      v -= load(a.c2 + r) * x2;
      v -= load(a.c3 + r) * x3;
      store(w + r, v);
    }
    for (; r < n; ++r)
      w[r] = (((w[r] - a.c0[r] * x[0]) - a.c1[r] * x[1]) - a.c2[r] * x[2]) - a.c3[r] * x[3];
    return;
  }
  const double *const column[3] = {a.c0, a.c1, a.c2};
  for (; r < n; ++r) {
    double v = w[r];
    for (int j = 0; j < m; ++j) v -= column[j][r] * x[j];
    w[r] = v;
  }
}

// dots[j] := sum of a_j[r] w[r] over first <= r < n for the four columns,
// each in four interleaved partial sums (a single sum is one chain of
// dependent additions), the columns sharing the loads of w.
[[gnu::always_inline]] inline void column_dots(const Columns &a, const double *w, int first, int n,
                                              double dots[4])
{
  Lanes s0 = broadcast(0.0), s1 = s0, s2 = s0, s3 = s0;
  int r = first;
  for (; r + 4 <= n; r += 4) {
    const Lanes v = load(w + r);
    s0 += load(a.c0 + r) * v;
    s1 += load(a.c1 + r) * v;
    s2 += load(a.c2 + r) * v;
    s3 += load(a.c3 + r) * v;
  }
  for (; r < n; ++r) {
    s0[0] += a.c0[r] * w[r];
    s1[0] += a.c1[r] * w[r];
    s2[0] += a.c2[r] * w[r];
    s3[0] += a.c3[r] * w[r];
  }
  dots[0] = lane_sum(s0);
  dots[1] = lane_sum(s1);
  dots[2] = lane_sum(s2);
  dots[3] = lane_sum(s3);
}

// The triangle of the group of m <= 4 columns starting at column c0 (whose
// values start at first) in the forward sweep: w[c0 ...] become the
// solution's values of those columns.
[[gnu::always_inline]] inline void forward_group(const double *first, long nsrow, int c0, int m,
                                                const double *inverse, double *w)
{
  if (m == 4) {
    // Written out: a loop of at most three rows costs more in its branches
    // than in its arithmetic.
    const double *const a0 = first + c0, *const a1 = a0 + nsrow, *const a2 = a1 + nsrow;
    double *const t = w + c0;
    const double *const d = inverse + c0;
    t[0] *= d[0];
    t[1] -= a0[1] * t[0];
    t[2] -= a0[2] * t[0];
    t[3] -= a0[3] * t[0];
    t[1] *= d[1];
    t[2] -= a1[2] * t[1];
    t[3] -= a1[3] * t[1];
    t[2] *= d[2];
    t[3] -= a2[3] * t[2];
    t[3] *= d[3];
    return;
  }
  for (int j = 0; j < m; ++j) {
    const double *const column = first + static_cast<long>(j) * nsrow;
    const double xc = w[c0 + j] * inverse[c0 + j];
    w[c0 + j] = xc;
    for (int r = c0 + j + 1; r < c0 + m; ++r) w[r] -= column[r] * xc;
  }
}

// The triangle of the group in the backward sweep, given the dot products
// of its columns with the rows below it.
[[gnu::always_inline]] inline void backward_group(const double *first, long nsrow, int c0, int m,
                                                 const double *inverse, const double dots[4],
                                                 double *w)
{
  if (m == 4) { // written out, as in forward_group
    const double *const a0 = first + c0, *const a1 = a0 + nsrow, *const a2 = a1 + nsrow;
    double *const t = w + c0;
    const double *const d = inverse + c0;
    t[3] = (t[3] - dots[3]) * d[3];
    t[2] = ((t[2] - dots[2]) - a2[3] * t[3]) * d[2];
    t[1] = (((t[1] - dots[1]) - a1[2] * t[2]) - a1[3] * t[3]) * d[1];
    t[0] = ((((t[0] - dots[0]) - a0[1] * t[1]) - a0[2] * t[2]) - a0[3] * t[3]) * d[0];
    return;
  }
  for (int j = m - 1; j >= 0; --j) {
    const double *const column = first + static_cast<long>(j) * nsrow;
    double v = w[c0 + j] - dots[j];
    for (int r = c0 + j + 1; r < c0 + m; ++r) v -= column[r] * w[r];
    w[c0 + j] = v * inverse[c0 + j];
  }
}

// A supernode above the subtrees in column blocks, for a team: each block's
// triangle on one thread, the rows below it shared out in chunks. The
// blocks are team_block_columns wide (a multiple of four, so that no group
// of four columns straddles two); the chunks of rows in the backward sweep
// lie on a grid of team_chunk_rows rows fixed by the supernode, so that
// their dot products are summed in the same order by any team.
constexpr int team_block_columns = 64;
constexpr int team_chunk_rows = 32;

// The columns [c0, c1) of one supernode's block of values (nsrow rows).
struct ColumnBlock {
  const double *values;
  long nsrow;
  int nscol, c0, c1;
  const double *first(int c) const { return values + static_cast<long>(c) * nsrow; }
};

// Forward sweep: the block's triangle, its rows [c0, c1) of w.
[[gnu::always_inline]] inline void forward_block_triangle(const ColumnBlock &b,
                                                         const double *inverse, double *w)
{
  for (int c = b.c0; c < b.c1; c += 4) {
    const int m = std::min(4, b.nscol - c);
    forward_group(b.first(c), b.nsrow, c, m, inverse, w);
    subtract_columns(Columns(b.first(c), b.nsrow, m), m, w + c, w, c + m, b.c1);
  }
}

// Forward sweep: the block's columns subtracted from the rows [r0, r1) below it.
[[gnu::always_inline]] inline void forward_block_rows(const ColumnBlock &b, double *w, int r0,
                                                     int r1)
{
  for (int c = b.c0; c < b.c1; c += 4) {
    const int m = std::min(4, b.nscol - c);
    subtract_columns(Columns(b.first(c), b.nsrow, m), m, w + c, w, r0, r1);
  }
}

// Backward sweep: dots[c - c0] := the dot products of the block's columns
// with the rows [r0, r1) below it.
[[gnu::always_inline]] inline void backward_block_dots(const ColumnBlock &b, const double *w,
                                                      int r0, int r1, double *dots)
{
  for (int c = b.c0; c < b.c1; c += 4) {
    const int m = std::min(4, b.nscol - c);
    double four[4];
    column_dots(Columns(b.first(c), b.nsrow, m), w, r0, r1, four);
    for (int j = 0; j < m; ++j) dots[c - b.c0 + j] = four[j];
  }
}

// Backward sweep: the block's triangle from its last group back, given the
// dot products of its columns with every row below the block.
[[gnu::always_inline]] inline void backward_block_triangle(const ColumnBlock &b,
                                                          const double *inverse,
                                                          const double *below, double *w)
{
  for (int c = (b.c1 - 1) / 4 * 4; c >= b.c0; c -= 4) {
    const int m = std::min(4, b.nscol - c);
    double dots[4];
    column_dots(Columns(b.first(c), b.nsrow, m), w, c + m, b.c1, dots);
    for (int j = 0; j < m; ++j) dots[j] += below[c - b.c0 + j];
    backward_group(b.first(c), b.nsrow, c, m, inverse, dots, w);
  }
}

// The chunks of the grid that rows [from, nsrow) fall in.
inline int first_chunk(int from) { return from / team_chunk_rows; }
inline int chunk_end(int nsrow) { return (nsrow + team_chunk_rows - 1) / team_chunk_rows; }

// Spins until counter is 0, yielding now and then: the thread it waits for
// may have been descheduled.
void wait_until_zero(const std::atomic<int> &counter)
{
  for (int spins = 1; counter.load(std::memory_order_acquire) != 0; ++spins)
    if (spins % 256 == 0) std::this_thread::yield();
}

} // namespace

SupernodalSolve::SupernodalSolve(const SupernodalFactorView &factor)
    : _factor(factor), _top_position(factor.n, -1), _b(factor.n), _y(factor.n), _y_next(factor.n)
{
  const SupernodalFactorView &f = _factor;
  const int nsuper = f.nsuper;
  // The supernodal elimination tree: the parent holds the first row below
  // the supernode's own columns.
  const std::vector<int> supernode_of = supernode_of_columns(f);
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

  // The order of a fused pass down each subtree.
  _fused_start.push_back(0);
  for (const Subtree &subtree : _subtrees) {
    std::vector<std::pair<int, std::size_t>> path{{subtree.last, 0}};
    _fused_order.push_back(subtree.last);
    while (!path.empty()) {
      const int s = path.back().first;
      const std::size_t next = path.back().second++;
      if (next < children[s].size()) {
        _fused_order.push_back(children[s][next]);
        path.push_back({children[s][next], 0});
      } else {
        _fused_order.push_back(-1 - s);
        path.pop_back();
      }
    }
    _fused_start.push_back(static_cast<int>(_fused_order.size()));
  }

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
  for (int h = 0; h <= tallest; ++h)
    std::stable_sort(_by_height.begin() + _height_start[h],
                     _by_height.begin() + _height_start[h + 1], [&](int a, int b) {
                       return supernode_entries(f, a) > supernode_entries(f, b);
                     });
  // Their own tree by place in _by_height: a supernode is solved as soon as
  // those it depends on are, not when its whole height may start; the
  // backward sweep goes by descending height, largest first within each.
  std::vector<int> place(nsuper, -1);
  for (int k = 0; k < static_cast<int>(_by_height.size()); ++k) place[_by_height[k]] = k;
  const int ntop = static_cast<int>(_by_height.size());
  _parent_place.assign(ntop, -1);
  _child_start.assign(ntop + 1, 0);
  for (int k = 0; k < ntop; ++k)
    if (parent[_by_height[k]] >= 0) {
      _parent_place[k] = place[parent[_by_height[k]]];
      ++_child_start[_parent_place[k] + 1];
    }
  for (int k = 0; k < ntop; ++k) _child_start[k + 1] += _child_start[k];
  _child_places.resize(_child_start[ntop]);
  std::vector<int> filled(_child_start.begin(), _child_start.end() - 1);
  for (int k = 0; k < ntop; ++k)
    if (_parent_place[k] >= 0) _child_places[filled[_parent_place[k]]++] = k;
  _backward_start.assign(tallest + 2, 0);
  for (int h = tallest; h >= 0; --h) {
    _backward_start[tallest - h + 1] = _backward_start[tallest - h] + _height_start[h + 1] - _height_start[h];
    for (int k = _height_start[h]; k < _height_start[h + 1]; ++k) _backward_order.push_back(k);
  }
  _pending.reset(new std::atomic<int>[std::max(ntop, 1)]);
  _next_item.reset(new std::atomic<int>[2 * (tallest + 2)]);

  _height_entries.assign(tallest + 1, 0);
  std::size_t team_rows = 0, team_chunks = 0;
  for (const int s : _top) {
    _height_entries[height[s]] += supernode_entries(f, s);
    const int nsrow = f.pi[s + 1] - f.pi[s];
    team_rows = std::max(team_rows, static_cast<std::size_t>(nsrow));
    team_chunks = std::max(team_chunks, static_cast<std::size_t>(chunk_end(nsrow)));
  }
  _is_major.assign(ntop, 0);
  for (int h = 0; h <= tallest; ++h) {
    const int major = MajorSupernode(h);
    if (major >= 0) _is_major[place[major]] = 1;
  }
  _place = std::move(place);
  _team_w.resize(team_rows);
  _team_dots.resize(team_chunks * team_block_columns);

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

// Forward substitution with the columns of supernode s, in w (as many values
// as the supernode has rows): its own rows of the right-hand side, each
// added to what the supernodes below left for it in the forward sweep's
// array, become those of L^{-1} b, in that array and in w's first nscol
// values, and w's other values the negated products of the block below with
// them, by row of the supernode. (The right-hand side comes last so that a
// fused pass, which computes it only when the solution it takes is final,
// adds in the same order.) The columns go in blocks of four, each block's
// triangle first and then one pass over the rows below it.
FEM_VECTOR_CLONES void SupernodalSolve::forward_columns(int s, double *w) const
{
  const SupernodalFactorView &f = _factor;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const double *const block = f.x + f.px[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = _forward_y + k1;
  const double *const b = _b.data() + k1;
  prefetch(block, f.x + f.px[s + 1], prefetch_distance);
  for (int r = 0; r < nscol; ++r) w[r] = b[r] + own[r];
  for (int r = nscol; r < nsrow; ++r) w[r] = 0.0;
  for (int c0 = 0; c0 < nscol; c0 += 4) {
    const int m = std::min(4, nscol - c0);
    const double *const first = block + static_cast<long>(c0) * nsrow;
    forward_group(first, nsrow, c0, m, inverse, w);
    subtract_columns(Columns(first, nsrow, m), m, w + c0, w, c0 + m, nsrow);
  }
  for (int r = 0; r < nscol; ++r) own[r] = w[r];
}

// Forward substitution with supernode s of a subtree whose columns end at
// last_column: its contributions to the rows below go into y or, for the rows
// above the subtree, into updates (by top row).
void SupernodalSolve::forward(int s, int last_column, double *updates, double *w) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _forward_y;
  forward_columns(s, w);
  const int nscol = f.super[s + 1] - f.super[s];
  const int below = f.pi[s + 1] - f.pi[s] - nscol;
  const int *const rows = f.s_index + f.pi[s] + nscol;
  const double *const product = w + nscol;
  for (int r = 0; r < below; ++r) {
    const int row = rows[r];
    if (row <= last_column) y[row] += product[r];
    else updates[_top_position[row]] += product[r];
  }
}

// Forward substitution with a supernode above the subtrees, once all below
// it are done: what they left for its rows, its columns, its product kept
// for the supernodes above.
void SupernodalSolve::forward_top(int s, double *w) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _forward_y;
  for (int g = _gather_start[s]; g < _gather_start[s + 1]; ++g)
    y[_gathers[g].row] += _top_products[_gathers[g].product];
  forward_columns(s, w);
  const int nscol = f.super[s + 1] - f.super[s];
  const int below = f.pi[s + 1] - f.pi[s] - nscol;
  std::copy(w + nscol, w + nscol + below, _top_products.data() + _product_start[s]);
}

// Backward substitution with supernode s: its own rows and the final values
// of the rows below gathered into w, then the columns in blocks of four from
// the last block back, each block's dot products with the rows below its
// triangle in one pass, then its triangle from its last column back.
FEM_VECTOR_CLONES void SupernodalSolve::backward(int s, double *w) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _backward_y;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const int *const rows = f.s_index + f.pi[s];
  const double *const block = f.x + f.px[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = y + k1;
  prefetch(block, f.x + f.px[s + 1], -prefetch_distance);
  for (int r = 0; r < nscol; ++r) w[r] = own[r];
  for (int r = nscol; r < nsrow; ++r) w[r] = y[rows[r]];
  for (int c0 = (nscol - 1) / 4 * 4; c0 >= 0; c0 -= 4) {
    const int m = std::min(4, nscol - c0);
    const double *const first = block + static_cast<long>(c0) * nsrow;
    double dots[4];
    column_dots(Columns(first, nsrow, m), w, c0 + m, nsrow, dots);
    backward_group(first, nsrow, c0, m, inverse, dots, w);
  }
  for (int r = 0; r < nscol; ++r) own[r] = w[r];
}

// Forward substitution with a top supernode by the whole team, once all
// below it are done: the same operations as forward_top, each row's in the
// same order, the block's triangles on one thread and the rows below each
// block shared out. Collective.
FEM_VECTOR_CLONES void SupernodalSolve::forward_top_team(int s) const
{
  const SupernodalFactorView &f = _factor;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const y = _forward_y;
  double *const own = y + k1;
  const double *const rhs = _b.data() + k1;
  double *const w = _team_w.data();
  double *const product = _top_products.data() + _product_start[s];
  for (int c0 = 0; c0 < nscol; c0 += team_block_columns) {
    const ColumnBlock b{f.x + f.px[s], nsrow, nscol, c0, std::min(nscol, c0 + team_block_columns)};
    on_one_thread([&] {
      if (c0 == 0) {
        for (int g = _gather_start[s]; g < _gather_start[s + 1]; ++g)
          y[_gathers[g].row] += _top_products[_gathers[g].product];
        for (int r = 0; r < nscol; ++r) w[r] = rhs[r] + own[r];
        for (int r = nscol; r < nsrow; ++r) w[r] = 0.0;
      }
      forward_block_triangle(b, inverse, w);
      for (int c = b.c0; c < b.c1; ++c) own[c] = w[c];
    });
    const int chunks = (nsrow - b.c1 + team_chunk_rows - 1) / team_chunk_rows;
#pragma omp for schedule(static)
    for (int k = 0; k < chunks; ++k) {
      const int r0 = b.c1 + k * team_chunk_rows, r1 = std::min(nsrow, r0 + team_chunk_rows);
      forward_block_rows(b, w, r0, r1);
      if (b.c1 == nscol)
        for (int r = r0; r < r1; ++r) product[r - nscol] = w[r];
    }
  }
}

// Backward substitution with a top supernode, alone: by column blocks, from
// the last back, each block's dot products with the rows below it summed
// chunk by chunk of the grid, as backward_top_team sums them.
FEM_VECTOR_CLONES void SupernodalSolve::backward_top(int s, double *w) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _backward_y;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const int *const rows = f.s_index + f.pi[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = y + k1;
  for (int r = 0; r < nscol; ++r) w[r] = own[r];
  for (int r = nscol; r < nsrow; ++r) w[r] = y[rows[r]];
  for (int c0 = (nscol - 1) / team_block_columns * team_block_columns; c0 >= 0;
       c0 -= team_block_columns) {
    const ColumnBlock b{f.x + f.px[s], nsrow, nscol, c0, std::min(nscol, c0 + team_block_columns)};
    double below[team_block_columns] = {}, chunk[team_block_columns];
    for (int k = first_chunk(b.c1); k < chunk_end(nsrow); ++k) {
      const int r0 = std::max(b.c1, k * team_chunk_rows);
      const int r1 = std::min(nsrow, (k + 1) * team_chunk_rows);
      backward_block_dots(b, w, r0, r1, chunk);
      for (int j = 0; j < b.c1 - b.c0; ++j) below[j] += chunk[j];
    }
    backward_block_triangle(b, inverse, below, w);
  }
  for (int r = 0; r < nscol; ++r) own[r] = w[r];
}

// Backward substitution with a top supernode by the whole team: the result
// of backward_top to the bit. Collective.
FEM_VECTOR_CLONES void SupernodalSolve::backward_top_team(int s) const
{
  const SupernodalFactorView &f = _factor;
  double *const y = _backward_y;
  const int k1 = f.super[s];
  const int nscol = f.super[s + 1] - k1;
  const int nsrow = f.pi[s + 1] - f.pi[s];
  const int *const rows = f.s_index + f.pi[s];
  const double *const inverse = _inverse_diagonal.data() + k1;
  double *const own = y + k1;
  double *const w = _team_w.data();
  double *const dots = _team_dots.data();
  for (int c0 = (nscol - 1) / team_block_columns * team_block_columns; c0 >= 0;
       c0 -= team_block_columns) {
    const ColumnBlock b{f.x + f.px[s], nsrow, nscol, c0, std::min(nscol, c0 + team_block_columns)};
    const int k0 = first_chunk(b.c1), chunks = chunk_end(nsrow) - k0;
#pragma omp for schedule(static)
    for (int k = 0; k < chunks; ++k) {
      const int r0 = std::max(b.c1, (k0 + k) * team_chunk_rows);
      const int r1 = std::min(nsrow, (k0 + k + 1) * team_chunk_rows);
      if (b.c1 == nscol)
        for (int r = r0; r < r1; ++r) w[r] = y[rows[r]];
      backward_block_dots(b, w, r0, r1, dots + static_cast<long>(k) * team_block_columns);
    }
    on_one_thread([&] {
      if (b.c1 == nscol)
        for (int r = 0; r < nscol; ++r) w[r] = own[r];
      double below[team_block_columns] = {};
      for (int k = 0; k < chunks; ++k)
        for (int j = 0; j < b.c1 - b.c0; ++j)
          below[j] += dots[static_cast<long>(k) * team_block_columns + j];
      backward_block_triangle(b, inverse, below, w);
      for (int c = b.c0; c < b.c1; ++c) own[c] = w[c];
    });
  }
}

void SupernodalSolve::ForwardBatch(int h0, int h1, bool skip_majors, std::atomic<int> &next,
                                   double *scratch) const
{
  const int begin = _height_start[h0], end = _height_start[h1 + 1];
  for (int k = begin + next.fetch_add(1, std::memory_order_relaxed); k < end;
       k = begin + next.fetch_add(1, std::memory_order_relaxed)) {
    const int s = _by_height[k];
    if (skip_majors && _is_major[k]) continue;
    wait_until_zero(_pending[k]);
    forward_top(s, scratch);
    if (_parent_place[k] >= 0) _pending[_parent_place[k]].fetch_sub(1, std::memory_order_release);
  }
}

void SupernodalSolve::BackwardBatch(int h_high, int h_low, bool skip_majors,
                                    std::atomic<int> &next, double *scratch) const
{
  const int tallest = static_cast<int>(_height_start.size()) - 2;
  const int begin = _backward_start[tallest - h_high], end = _backward_start[tallest - h_low + 1];
  for (int i = begin + next.fetch_add(1, std::memory_order_relaxed); i < end;
       i = begin + next.fetch_add(1, std::memory_order_relaxed)) {
    const int k = _backward_order[i];
    const int s = _by_height[k];
    if (skip_majors && _is_major[k]) continue;
    wait_until_zero(_pending[k]);
    if (_is_major[k]) backward_top(s, scratch);
    else backward(s, scratch);
    ReleaseChildren(k);
  }
}

void SupernodalSolve::ReleaseChildren(int k) const
{
  for (int c = _child_start[k]; c < _child_start[k + 1]; ++c)
    _pending[_child_places[c]].store(0, std::memory_order_release);
}

int SupernodalSolve::MajorSupernode(int h) const
{
  const int largest = _by_height[_height_start[h]];
  return 2 * supernode_entries(_factor, largest) > _height_entries[h] ? largest : -1;
}

int SupernodalSolve::TeamSize() const
{
  return std::min(team_size_for(_entries, min_matrix_entries_per_thread),
                  static_cast<int>(_subtrees.size()));
}

void SupernodalSolve::ResetAccumulators() const
{
  collective_for(static_cast<long>(_updates.size()), [&](long k) { _updates[k] = 0.0; });
  on_one_thread([&] {
    for (std::size_t b = 0; b < 2 * _height_start.size(); ++b)
      _next_item[b].store(0, std::memory_order_relaxed);
  });
}

// L y = P b: the subtrees side by side.
void SupernodalSolve::ForwardSubtrees(double *scratch) const
{
  const long nsub = static_cast<long>(_subtrees.size());
  const long ntop = static_cast<long>(_top_rows.size());
#pragma omp for schedule(dynamic, 1)
  for (long t = 0; t < nsub; ++t) {
    const Subtree &subtree = _subtrees[t];
    double *const updates = _updates.data() + t * ntop;
    for (int s = subtree.first; s <= subtree.last; ++s)
      forward(s, subtree.last_column, updates, scratch);
  }
}

// L y = P b above the subtrees, once they are done: what they left for the
// top rows, then each supernode as soon as those below it are done (their
// places handed out by height, largest first), except the few that hold
// more than half of their height's entries (large separators at the top,
// which alone would keep the team waiting): those are solved by the whole
// team once everything below them is done. Where threads sleep at barriers,
// each of which would cost more than a block's work, they are solved alone,
// with the same sums in the same order.
void SupernodalSolve::ForwardTop(bool major_by_team, int &batch, double *scratch) const
{
  const long nsub = static_cast<long>(_subtrees.size());
  const long ntop = static_cast<long>(_top_rows.size());
  collective_for(ntop, [&](long i) {
    double sum = 0.0;
    for (long t = 0; t < nsub; ++t) sum += _updates[t * ntop + i];
    _forward_y[_top_rows[i]] += sum;
  });
  collective_for(static_cast<int>(_by_height.size()), [&](int k) {
    _pending[k].store(_child_start[k + 1] - _child_start[k], std::memory_order_relaxed);
  });
  const int heights = static_cast<int>(_height_start.size()) - 1;
  int h0 = 0;
  for (int h = 0; h < heights; ++h) {
    const int major = major_by_team ? MajorSupernode(h) : -1;
    if (major < 0 && h + 1 < heights) continue;
    ForwardBatch(h0, h, major_by_team, _next_item[batch++], scratch);
#pragma omp barrier
    if (major >= 0) {
      forward_top_team(major);
      const int parent = _parent_place[_place[major]];
      if (parent >= 0 && omp_get_thread_num() == 0)
        _pending[parent].fetch_sub(1, std::memory_order_release);
    }
    h0 = h + 1;
  }
}

// L' z = y above the subtrees, from the top down, each supernode once its
// parent is done, the majors by the team as in the forward sweep.
void SupernodalSolve::BackwardTop(bool major_by_team, int &batch, double *scratch) const
{
  collective_for(static_cast<int>(_by_height.size()), [&](int k) {
    _pending[k].store(_parent_place[k] >= 0 ? 1 : 0, std::memory_order_relaxed);
  });
  const int heights = static_cast<int>(_height_start.size()) - 1;
  int high = heights - 1;
  for (int h = heights - 1; h >= 0; --h) {
    const int major = major_by_team ? MajorSupernode(h) : -1;
    if (major < 0) continue;
    if (high > h) {
      BackwardBatch(high, h + 1, true, _next_item[batch++], scratch);
#pragma omp barrier
    }
    backward_top_team(major);
    if (omp_get_thread_num() == 0) ReleaseChildren(_place[major]);
    high = h;
  }
  if (high >= 0) BackwardBatch(high, 0, major_by_team, _next_item[batch++], scratch);
#pragma omp barrier
}

// L' z = y in the subtrees, side by side, once the rows above them are final.
void SupernodalSolve::BackwardSubtrees(double *x, double *scratch) const
{
  const long nsub = static_cast<long>(_subtrees.size());
#pragma omp for schedule(dynamic, 1)
  for (long t = 0; t < nsub; ++t)
    for (int s = _subtrees[t].last; s >= _subtrees[t].first; --s) {
      backward(s, scratch);
      copy_out(s, x);
    }
}

// Each subtree from its root down and back: a supernode's backward sweep
// (its rows of the solution copied out to x, and cleared in the next
// forward sweep's array before any of its descendants adds to them), its
// children's subtrees, then its rows of the next right-hand side (every
// value of the solution they take is final by then: M's entries join rows
// of which one is an ancestor of the other) and its forward sweep, which
// thus goes in the order of ForwardSubtrees.
void SupernodalSolve::FusedSubtrees(const double *f, double *x, double *scratch) const
{
  const long nsub = static_cast<long>(_subtrees.size());
  const long ntop = static_cast<long>(_top_rows.size());
#pragma omp for schedule(dynamic, 1)
  for (long t = 0; t < nsub; ++t) {
    const Subtree &subtree = _subtrees[t];
    double *const updates = _updates.data() + t * ntop;
    for (int i = _fused_start[t]; i < _fused_start[t + 1]; ++i) {
      const int s = _fused_order[i];
      if (s >= 0) {
        backward(s, scratch);
        copy_out(s, x);
        std::fill(_forward_y + _factor.super[s], _forward_y + _factor.super[s + 1], 0.0);
        continue;
      }
      step_right_hand_side(_factor.super[-1 - s], _factor.super[-s], f);
      forward(-1 - s, subtree.last_column, updates, scratch);
    }
  }
}

void SupernodalSolve::copy_out(int s, double *x) const
{
  for (int row = _factor.super[s]; row < _factor.super[s + 1]; ++row)
    x[_factor.perm[row]] = _backward_y[row];
}

void SupernodalSolve::step_right_hand_side(int first, int last, const double *f) const
{
  const double *const x = _backward_y;
  const double *const values = _m_values.data();
  const int *const columns = _m_columns.data();
  const int *const start = _m_start.data();
  for (int row = first; row < last; ++row) {
    double sum = 0.0;
    for (int p = start[row]; p < start[row + 1]; ++p) sum += values[p] * x[columns[p]];
    _b[row] = sum + f[_factor.perm[row]];
  }
}

template <class Phases> void SupernodalSolve::OnTeam(Phases &&phases) const
{
  const int threads = TeamSize();
  if (_scratch.size() < static_cast<std::size_t>(threads) * _longest_below)
    _scratch.resize(static_cast<std::size_t>(threads) * _longest_below);
  run_on_team(threads, [&] {
    int batch = 0;
    phases(_scratch.data() + omp_get_thread_num() * _longest_below,
           threads > 1 && !threads_wait_passively(), batch);
  });
}

void SupernodalSolve::ForwardSweep(const std::vector<double> &b, bool major_by_team, int &batch,
                                   double *scratch) const
{
  collective_for(static_cast<long>(_factor.n), [&](long k) {
    _b[k] = b[_factor.perm[k]];
    _forward_y[k] = 0.0;
  });
  ResetAccumulators();
  ForwardSubtrees(scratch);
  ForwardTop(major_by_team, batch, scratch);
}

void SupernodalSolve::Solve(const std::vector<double> &b, std::vector<double> &x) const
{
  const SupernodalFactorView &f = _factor;
  FEM_PRECONDITION(static_cast<int>(b.size()) == f.n && static_cast<int>(x.size()) == f.n);
  _forward_y = _backward_y = _y.data();
  OnTeam([&](double *scratch, bool major_by_team, int &batch) {
    ForwardSweep(b, major_by_team, batch, scratch);
    BackwardTop(major_by_team, batch, scratch);
    collective_for(static_cast<long>(_top_rows.size()),
                   [&](long i) { x[f.perm[_top_rows[i]]] = _y[_top_rows[i]]; });
    BackwardSubtrees(x.data(), scratch);
  });
}

bool SupernodalSolve::SetStepMatrix(const int *row_start, const int *columns, const double *values)
{
  const SupernodalFactorView &f = _factor;
  const std::vector<int> supernode_of = supernode_of_columns(f);
  std::vector<int> position(f.n);
  for (int k = 0; k < f.n; ++k) position[f.perm[k]] = k;
  // Rows j > k are related when j is a row of k's column in L.
  const auto related = [&](int k, int j) {
    if (k > j) std::swap(k, j);
    const int s = supernode_of[k];
    return j < f.super[s + 1] ||
           std::binary_search(f.s_index + f.pi[s], f.s_index + f.pi[s + 1], j);
  };
  std::vector<int> start(1, 0), permuted_columns;
  std::vector<double> permuted_values;
  for (int k = 0; k < f.n; ++k) {
    const int i = f.perm[k];
    for (int p = row_start[i]; p < row_start[i + 1]; ++p) {
      const int j = position[columns[p]];
      if (!related(k, j)) return false;
      permuted_columns.push_back(j);
      permuted_values.push_back(values[p]);
    }
    start.push_back(static_cast<int>(permuted_columns.size()));
  }
  _m_start = std::move(start);
  _m_columns = std::move(permuted_columns);
  _m_values = std::move(permuted_values);
  return true;
}

void SupernodalSolve::BeginSteps(const std::vector<double> &b) const
{
  FEM_PRECONDITION(static_cast<int>(b.size()) == _factor.n);
  FEM_PRECONDITION(static_cast<int>(_m_start.size()) == _factor.n + 1);
  _forward_y = _y.data();
  OnTeam([&](double *scratch, bool major_by_team, int &batch) {
    ForwardSweep(b, major_by_team, batch, scratch);
  });
}

void SupernodalSolve::Step(const std::vector<double> &f, std::vector<double> &x) const
{
  const SupernodalFactorView &factor = _factor;
  FEM_PRECONDITION(static_cast<int>(f.size()) == factor.n && static_cast<int>(x.size()) == factor.n);
  FEM_PRECONDITION(&f != &x); // x is written while f is read
  _backward_y = _y.data();
  _forward_y = _y_next.data();
  OnTeam([&](double *scratch, bool major_by_team, int &batch) {
    ResetAccumulators();
    BackwardTop(major_by_team, batch, scratch);
    collective_for(static_cast<long>(_top_rows.size()), [&](long i) {
      x[factor.perm[_top_rows[i]]] = _backward_y[_top_rows[i]];
      _forward_y[_top_rows[i]] = 0.0;
    });
    FusedSubtrees(f.data(), x.data(), scratch);
    collective_for(static_cast<long>(_top_rows.size()),
                   [&](long i) { step_right_hand_side(_top_rows[i], _top_rows[i] + 1, f.data()); });
    ForwardTop(major_by_team, batch, scratch);
  });
  std::swap(_y, _y_next);
}

bool SupernodalSolve::SolvedLastStep(const std::vector<double> &x) const
{
  FEM_PRECONDITION(static_cast<int>(x.size()) == _factor.n);
  // Step left its solution in _y_next, which the next Step overwrites.
  std::atomic<bool> same{true};
  parallel_for(TeamSize(), static_cast<long>(_factor.n), [&](long k) {
    if (x[_factor.perm[k]] != _y_next[k]) same.store(false, std::memory_order_relaxed);
  });
  return same.load();
}

} // namespace fem
