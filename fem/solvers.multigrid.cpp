// The V-cycle of MultigridPreconditioner: Galerkin coarse operators from the
// finest one, Jacobi smoothing, bisection transfer and a direct coarse solve.
#include "solvers.h"

#include "geom.h"
#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <algorithm>

namespace fem {

namespace {

// Rows whose only stored nonzero is the diagonal: eliminated (Dirichlet) rows
// and nodes coupled to nothing. Ascending.
std::vector<int> decoupled_rows(const CRS_Matrix &K)
{
  const std::vector<int> &start = K.RowStarts();
  const std::vector<int> &column = K.Columns();
  const std::vector<double> &value = K.Values();
  std::vector<int> rows;
  for (int i = 0; i < K.Nrows(); ++i) {
    bool coupled = false;
    for (int k = start[i]; k < start[i + 1] && !coupled; ++k)
      coupled = column[k] != i && value[k] != 0.0;
    if (!coupled) rows.push_back(i);
  }
  return rows;
}

// The rows first ... last-1 of a coarse operator, built by one thread.
struct CoarseRows {
  std::vector<int> length; // per row
  std::vector<int> columns;
  std::vector<double> values;
};

// P0^T K P0 for the bisection interpolation P of the fathers (two coarse
// nodes per fine node, weight 1/2 each), where P0 is P with the rows of the
// decoupled fine nodes and the columns of the left-out coarse nodes set to
// zero; a left-out coarse node keeps a unit diagonal. Coarse row c gathers
// from the fine rows with father c, so the rows are built one by one: in
// blocks of rows, one block per thread, each row's sum in the same order
// whatever the team (self-parallel).
CRS_Matrix galerkin_product(const CRS_Matrix &K, const std::vector<int> &fathers, int ncoarse,
                            const std::vector<char> &fine_decoupled,
                            const std::vector<char> &coarse_left_out)
{
  const int nfine = K.Nrows();
  FEM_PRECONDITION(static_cast<int>(fathers.size()) == 2 * nfine);
  // The fine rows naming each coarse node as a father, once per naming.
  std::vector<int> child_start(ncoarse + 1, 0);
  for (const int c : fathers) ++child_start[c + 1];
  for (int c = 0; c < ncoarse; ++c) child_start[c + 1] += child_start[c];
  std::vector<int> child(fathers.size());
  std::vector<int> next(child_start.begin(), child_start.end() - 1);
  for (std::size_t p = 0; p < fathers.size(); ++p) child[next[fathers[p]]++] = static_cast<int>(p / 2);

  const std::vector<int> &start = K.RowStarts();
  const std::vector<int> &column = K.Columns();
  const std::vector<double> &value = K.Values();
  const int threads = team_size_for(static_cast<long>(K.Values().size()), min_matrix_entries_per_thread);
  std::vector<CoarseRows> blocks(threads);
  std::vector<int> row_start(ncoarse + 1, 0);
  std::vector<int> columns;
  std::vector<double> values;
  run_on_team(threads, [&] {
    const int team = omp_get_num_threads(), me = omp_get_thread_num();
    const int first = static_cast<int>(static_cast<long>(ncoarse) * me / team);
    const int last = static_cast<int>(static_cast<long>(ncoarse) * (me + 1) / team);
    CoarseRows &block = blocks[me];
    std::vector<double> accumulated(ncoarse, 0.0);
    std::vector<int> position(ncoarse, -1); // of a coarse column in the row being built
    std::vector<int> row_columns;
    for (int c = first; c < last; ++c) {
      row_columns.clear();
      if (coarse_left_out[c]) {
        row_columns.push_back(c);
        accumulated[c] = 1.0;
      } else {
        for (int q = child_start[c]; q < child_start[c + 1]; ++q) {
          const int i = child[q];
          if (fine_decoupled[i]) continue;
          for (int k = start[i]; k < start[i + 1]; ++k) {
            const int j = column[k];
            if (fine_decoupled[j]) continue;
            for (int slot = 0; slot < 2; ++slot) {
              const int c2 = fathers[2 * j + slot];
              if (coarse_left_out[c2]) continue;
              if (position[c2] < 0) {
                position[c2] = static_cast<int>(row_columns.size());
                row_columns.push_back(c2);
              }
              accumulated[c2] += 0.25 * value[k];
            }
          }
        }
      }
      std::sort(row_columns.begin(), row_columns.end());
      for (const int c2 : row_columns) {
        block.columns.push_back(c2);
        block.values.push_back(accumulated[c2]);
        accumulated[c2] = 0.0;
        position[c2] = -1;
      }
      row_start[c + 1] = static_cast<int>(row_columns.size());
    }
#pragma omp barrier
    on_one_thread([&] {
      for (int c = 0; c < ncoarse; ++c) row_start[c + 1] += row_start[c];
      columns.resize(row_start[ncoarse]);
      values.resize(row_start[ncoarse]);
    });
    std::copy(block.columns.begin(), block.columns.end(), columns.begin() + row_start[first]);
    std::copy(block.values.begin(), block.values.end(), values.begin() + row_start[first]);
  });
  return CRS_Matrix(ncoarse, ncoarse, std::move(row_start), std::move(columns), std::move(values));
}

// Per node, whether it is in the ascending list.
std::vector<char> as_flags(const std::vector<int> &nodes, int n)
{
  std::vector<char> flags(n, 0);
  for (const int node : nodes) flags[node] = 1;
  return flags;
}

} // namespace

// The operator, work vectors and transfer of one level.
struct MultigridPreconditioner::Level {
  const CRS_Matrix *A = nullptr; // the finest level's operator, or `coarse`
  CRS_Matrix coarse;             // P0^T A P0 of the level above
  std::vector<double> diagonal;  // a_ii of A
  std::vector<int> decoupled;    // rows of A coupled to no other row
  std::vector<double> f, u;      // right-hand side and iterate of a coarser level
  std::vector<double> d, w;      // defect, prolongated correction
  BisectIntDirichlet transfer;   // from the level below; its restriction zeroes the left-out nodes
  std::unique_ptr<CholmodFactorization> factorization; // level 0 only
};

MultigridPreconditioner::MultigridPreconditioner(std::vector<std::vector<int>> fathers,
                                                 Parameters parameters)
    : _fathers(std::move(fathers)), _parameters(parameters)
{
  FEM_PRECONDITION(!_fathers.empty() && _fathers[0].empty());
  FEM_PRECONDITION(_parameters.smoothing_steps >= 1);
  FEM_PRECONDITION(_parameters.damping > 0.0 && _parameters.damping < 2.0);
  for (std::size_t l = 1; l < _fathers.size(); ++l)
    FEM_PRECONDITION(!_fathers[l].empty() && _fathers[l].size() % 2 == 0);
}

MultigridPreconditioner::MultigridPreconditioner(const gMesh_Hierarchy &hierarchy,
                                                 Parameters parameters)
    : MultigridPreconditioner(HierarchyFathers(hierarchy), parameters)
{
}

MultigridPreconditioner::~MultigridPreconditioner() = default;

std::vector<std::vector<int>> HierarchyFathers(const gMesh_Hierarchy &hierarchy)
{
  std::vector<std::vector<int>> fathers(hierarchy.size());
  for (int l = 1; l < hierarchy.size(); ++l) fathers[l] = hierarchy[l].GetFathersOfVertices();
  return fathers;
}

void MultigridPreconditioner::SetOperator(const CRS_Matrix &K)
{
  const int L = Nlevels() - 1;
  FEM_PRECONDITION(K.Nrows() == K.Ncols());
  FEM_PRECONDITION(L == 0 || static_cast<int>(_fathers[L].size()) == 2 * K.Nrows());
  _levels.clear();
  for (int l = 0; l <= L; ++l) _levels.push_back(std::make_unique<Level>());
  _levels[L]->A = &K;
  for (int l = L; l >= 0; --l) {
    Level &level = *_levels[l];
    const CRS_Matrix &A = *level.A;
    const int n = A.Nrows();
    level.diagonal.assign(n, 0.0);
    A.CRS_Matrix::GetDiag(level.diagonal);
    for (const double d : level.diagonal) FEM_PRECONDITION(d > 0.0);
    level.decoupled = decoupled_rows(A);
    level.f.assign(n, 0.0);
    level.u.assign(n, 0.0);
    level.d.assign(n, 0.0);
    level.w.assign(n, 0.0);
    if (l == 0) {
      level.factorization = std::make_unique<CholmodFactorization>(A);
      break;
    }
    // A coarse node is left out where its copy on this level is decoupled.
    const std::vector<int> &fathers = _fathers[l];
    const int ncoarse = *std::max_element(fathers.begin(), fathers.end()) + 1;
    const std::vector<char> fine_decoupled = as_flags(level.decoupled, n);
    std::vector<char> coarse_left_out(ncoarse, 0);
    std::vector<int> left_out;
    for (int i = 0; i < n; ++i)
      if (fine_decoupled[i] && fathers[2 * i] == fathers[2 * i + 1]) {
        coarse_left_out[fathers[2 * i]] = 1;
        left_out.push_back(fathers[2 * i]);
      }
    std::sort(left_out.begin(), left_out.end());
    level.transfer = BisectIntDirichlet(fathers, left_out);
    Level &below = *_levels[l - 1];
    below.coarse = galerkin_product(A, fathers, ncoarse, fine_decoupled, coarse_left_out);
    below.A = &below.coarse;
  }
}

void MultigridPreconditioner::Apply(const std::vector<double> &r, std::vector<double> &z) const
{
  FEM_PRECONDITION(!_levels.empty());
  const int n = _levels.back()->A->Nrows();
  FEM_PRECONDITION(static_cast<int>(r.size()) == n && static_cast<int>(z.size()) == n);
  Cycle(Nlevels() - 1, r, z);
}

namespace {

// u[i] := 0 at the listed rows; collective.
void clear_rows(const std::vector<int> &rows, std::vector<double> &u)
{
  collective_for(static_cast<long>(rows.size()), [&](long k) { u[rows[k]] = 0.0; });
}

} // namespace

void MultigridPreconditioner::Smooth(int l, const std::vector<double> &f, std::vector<double> &u,
                                     bool zero_start) const
{
  Level &level = *_levels[l];
  const CRS_Matrix &A = *level.A;
  const std::vector<double> &D = level.diagonal;
  const double omega = _parameters.damping;
  const long n = A.Nrows();
  int sweep = 0;
  if (zero_start) {
    collective_for(n, [&](long i) { u[i] = omega * f[i] / D[i]; });
    sweep = 1;
  }
  for (; sweep < _parameters.smoothing_steps; ++sweep) {
    A.Defect(level.d, f, u);
    collective_for(n, [&](long i) { u[i] += omega * level.d[i] / D[i]; });
  }
}

void MultigridPreconditioner::Cycle(int l, const std::vector<double> &f,
                                    std::vector<double> &u) const
{
  Level &level = *_levels[l];
  // A level too small for the team is cycled, with all levels below it, by
  // one thread, while the others wait once at the single's barrier.
  if (!works_alone() && team_size_for(level.A->Nrows(), min_solve_rows_per_thread) == 1) {
#pragma omp single
    {
#pragma omp parallel num_threads(1)
      Cycle(l, f, u);
    }
    return;
  }
  if (l == 0) {
    on_one_thread([&] { level.factorization->Solve(f, u); });
    return;
  }
  Smooth(l, f, u, true);
  level.A->Defect(level.d, f, u);
  clear_rows(level.decoupled, level.d);
  Level &below = *_levels[l - 1];
  level.transfer.MultT(level.d, below.f);
  Cycle(l - 1, below.f, below.u);
  level.transfer.Mult(level.w, below.u);
  clear_rows(level.decoupled, level.w);
  vdaxpy(u, u, 1.0, level.w);
  Smooth(l, f, u, false);
}

} // namespace fem
