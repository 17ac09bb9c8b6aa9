#pragma once
// The two triangular solves with a supernodal Cholesky factor L (A(p,p) =
// L L'), as CHOLMOD stores one, on a team of threads.
//
// CHOLMOD's own solve walks the supernodes one after the other; its BLAS
// calls on the small blocks of a sparse 2-D factor cannot use more threads.
// Here the elimination tree is cut into independent subtrees, which the team
// solves at the same time: the forward solve leaves the updates a subtree
// makes to the rows above it in an accumulator of its own, added into those
// rows in subtree order afterwards, and the backward solve reads only rows
// above the one it computes. Above the subtrees each supernode is solved by
// one thread as soon as those it depends on are done (its children in the
// forward solve, its parent in the backward one), except the few large
// separators at the top, which the whole team solves one after the other,
// each block's triangle on one thread and the rows below it shared out. The
// cut depends on the factor alone, and every sum is taken in the same order
// whatever the team, so the solution is the same to the bit on any number of
// threads.
//
// A linear implicit time loop, K u_{n+1} = M u_n + f, can also take its
// steps one fused pass each: the backward solve of step n and the forward
// solve of step n+1 go down each subtree together, a supernode's right-hand
// side M u_n + f computed as soon as the values of u_n it needs are final, so
// that the blocks of the small supernodes low in the tree, still in the
// cache from the one solve, serve the other. The steps give the same bits
// as the same right-hand sides solved one by one.
#include <atomic>
#include <memory>
#include <vector>

namespace fem {

// The arrays of a supernodal factor (CHOLMOD's names): supernode s has the
// columns super[s] ... super[s+1]-1 and the rows s_index[pi[s] ... pi[s+1]-1],
// its own columns first and then the rows below them in ascending order; its
// values are the column-major block of those rows and columns at x + px[s].
struct SupernodalFactorView {
  int n = 0;
  int nsuper = 0;
  const int *super = nullptr;
  const int *pi = nullptr;
  const int *px = nullptr;
  const int *s_index = nullptr;
  const double *x = nullptr;
  const int *perm = nullptr; // row perm[k] of A is row k of A(p,p)
};

class SupernodalSolve
{
public:
  // The cut into subtrees for the factor's structure; the view's arrays must
  // outlive the object, and their values may change (a new factorisation).
  explicit SupernodalSolve(const SupernodalFactorView &factor);

  // x := A^{-1} b; self-parallel, with as many threads as the factor is worth.
  void Solve(const std::vector<double> &b, std::vector<double> &x) const;

  // Takes the matrix M of the steps' right-hand sides M u + f, in A's
  // numbering (CRS arrays of n rows; copied). False, taking nothing, when an
  // entry of M joins two rows of which neither is an ancestor of the other
  // in the elimination tree (it lies outside A's pattern), where a fused pass
  // could not compute it.
  bool SetStepMatrix(const int *row_start, const int *columns, const double *values);
  // Whether a series of steps now would take them in fused passes: on a
  // team. On one thread a pass down the subtrees gains nothing from the
  // cache (the small supernodes' solves are bound by their own overheads,
  // not by the memory), and its right-hand sides, row by row in the
  // factor's order, cost more than a product in M's own order: 5-10 %
  // slower steps at 2.6 * 10^5 and 10^6 rows (doc/scaling.md).
  bool FusesSteps() const { return TeamSize() > 1; }
  // Starts a series of steps whose first right-hand side is b; needs the
  // step matrix. A Solve ends the series (the caller keeps track of it).
  void BeginSteps(const std::vector<double> &b) const;
  // x := the solution of the step begun (A^{-1} of its right-hand side), and
  // begins the next one, whose right-hand side is M x + f. Self-parallel.
  void Step(const std::vector<double> &f, std::vector<double> &x) const;
  // Whether x holds the values of the last Step's solution, so that the
  // step begun is the one from x. Self-parallel.
  bool SolvedLastStep(const std::vector<double> &x) const;

  // Entries of L on and below the diagonal that one triangular solve reads.
  long Entries() const { return _entries; }
  // Number of subtrees the team shares out.
  int Nsubtrees() const { return static_cast<int>(_subtrees.size()); }

private:
  struct Subtree {
    int first, last; // its supernodes, a contiguous range in postorder
    int last_column; // rows above it have larger numbers
    long entries;
  };
  // One value of a supernode's product below to subtract from a row above.
  struct Gather {
    int row, product;
  };
  void forward_columns(int s, double *w) const;
  // The solution's rows of supernode s, from _backward_y, to x in A's numbering.
  void copy_out(int s, double *x) const;
  // _b's rows [first, last) as M x + f, x the solution in _backward_y.
  void step_right_hand_side(int first, int last, const double *f) const;
  void forward(int s, int last_column, double *updates, double *w) const;
  void forward_top(int s, double *w) const;
  void backward(int s, double *w) const;
  void forward_top_team(int s) const;
  void backward_top(int s, double *w) const;
  void backward_top_team(int s) const;
  // The supernode of height h that holds more than half of its entries, or -1.
  int MajorSupernode(int h) const;
  // The top supernodes of heights h0 ... h1 in the forward sweep, and of
  // heights h_high down to h_low in the backward sweep, each taken in turn
  // by a thread of the team (next counts them out) and solved once those it
  // depends on are; the majors left out where the team solves them. Collective.
  void ForwardBatch(int h0, int h1, bool skip_majors, std::atomic<int> &next, double *scratch) const;
  void BackwardBatch(int h_high, int h_low, bool skip_majors, std::atomic<int> &next,
                     double *scratch) const;
  // Lets the children of the top supernode at place k start their backward sweep.
  void ReleaseChildren(int k) const;

  // The phases of the solves, each collective on the team of Solve. The
  // forward sweep reads _b and builds its result in _forward_y, the
  // backward sweep goes from that result to the solution in _backward_y (in
  // Solve the same array). batch counts the top's batches of the solve.
  void ForwardSubtrees(double *scratch) const;
  void ForwardTop(bool major_by_team, int &batch, double *scratch) const;
  void BackwardTop(bool major_by_team, int &batch, double *scratch) const;
  // (The solution's rows go out to x as each supernode is done.)
  void BackwardSubtrees(double *x, double *scratch) const;
  // Both sweeps of a step pass down each subtree together, the next right-hand side
  // computed on the way and the solution copied out to x.
  void FusedSubtrees(const double *f, double *x, double *scratch) const;
  // The whole forward sweep of b. Collective.
  void ForwardSweep(const std::vector<double> &b, bool major_by_team, int &batch,
                    double *scratch) const;
  // Zeroes the subtrees' updates of the top rows and the top's counters. Collective.
  void ResetAccumulators() const;
  int TeamSize() const;
  // phases(scratch, major_by_team, batch) on the team of the solves, each
  // thread with its scratch (sized for the team of this call), the majors by
  // the team where its threads spin, the batches counted from 0.
  template <class Phases> void OnTeam(Phases &&phases) const;

  SupernodalFactorView _factor;
  long _entries = 0;
  std::vector<Subtree> _subtrees; // by descending work
  std::vector<int> _top;          // supernodes above every subtree, ascending
  std::vector<int> _top_rows;     // their columns, ascending
  std::vector<int> _top_position; // per column: its place in _top_rows, or -1
  std::vector<int> _by_height;    // the top supernodes by height in their tree
  std::vector<int> _height_start; // of each height in _by_height
  std::vector<long> _height_entries; // of the supernodes of each height
  std::vector<int> _place;           // per supernode: its place in _by_height, or -1
  std::vector<int> _parent_place;    // per place: its parent's, or -1
  std::vector<int> _child_start;     // per place: its children's places in _child_places
  std::vector<int> _child_places;
  std::vector<char> _is_major;       // per place: the major supernode of its height
  std::vector<int> _backward_order;  // places by descending height, largest first
  std::vector<int> _backward_start;  // of each height, from the tallest, in _backward_order
  // Per place: children not yet done (forward), or whether its parent is not
  // (backward); per batch, the places handed out.
  std::unique_ptr<std::atomic<int>[]> _pending;
  std::unique_ptr<std::atomic<int>[]> _next_item;
  std::vector<int> _product_start; // per top supernode: its product in _top_products
  std::vector<int> _gather_start;  // per supernode: its gathers in _gathers
  std::vector<Gather> _gathers;
  mutable std::vector<double> _top_products;
  std::vector<double> _inverse_diagonal; // 1 / L_jj
  mutable std::vector<double> _b;       // the permuted right-hand side
  mutable std::vector<double> _y;       // the forward sweep's result, then the solution
  mutable std::vector<double> _y_next;  // in a series of steps: the next step's forward sweep
  mutable double *_forward_y = nullptr;
  mutable double *_backward_y = nullptr;
  // Per subtree, its supernodes in the order of a fused pass: s for the
  // backward sweep, -1 - s for the forward sweep; each supernode's backward
  // sweep, then its children's subtrees in turn, then its forward sweep.
  std::vector<int> _fused_start;
  std::vector<int> _fused_order;
  // M in the permuted numbering, each row's entries in M's order.
  std::vector<int> _m_start;
  std::vector<int> _m_columns;
  std::vector<double> _m_values;
  mutable std::vector<double> _updates; // per subtree, one per top row
  std::size_t _longest_below = 0;       // rows of a supernode, at most
  mutable std::vector<double> _scratch; // per thread, _longest_below values
  mutable std::vector<double> _team_w;    // a top supernode's rows, for the team
  mutable std::vector<double> _team_dots; // its dot products, by chunk of rows
};

} // namespace fem
