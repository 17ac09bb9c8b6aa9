#include "cholmod_solver.h"

#include "blas_threads.internal.h"
#include "precondition.h"
#include "supernodal_solve.internal.h"

#include <cholmod.h>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fem {

namespace {

std::string status_text(int status)
{
  switch (status) {
  case CHOLMOD_NOT_INSTALLED: return "method not installed";
  case CHOLMOD_OUT_OF_MEMORY: return "out of memory";
  case CHOLMOD_TOO_LARGE: return "integer overflow (matrix too large)";
  case CHOLMOD_INVALID: return "invalid input";
  case CHOLMOD_GPU_PROBLEM: return "GPU failure";
  case CHOLMOD_NOT_POSDEF: return "matrix not positive definite";
  case CHOLMOD_DSMALL: return "tiny diagonal entry in the factor";
  }
  return "status " + std::to_string(status);
}

// All digits, so that two values that differ never print alike.
std::string exact(double value)
{
  std::ostringstream text;
  text.precision(std::numeric_limits<double>::max_digits10);
  text << value;
  return text.str();
}

[[noreturn]] void fail(const std::string &what)
{
  throw std::runtime_error("CholmodFactorization: " + what);
}

// Throws unless CHOLMOD's last call succeeded.
void check_status(const cholmod_common &common, const char *call)
{
  if (common.status != CHOLMOD_OK)
    fail(std::string(call) + " failed: " + status_text(common.status));
}

// Value of the entry (row, col) of K, 0 when it is not stored.
double entry(const CRS_Matrix &K, int row, int col)
{
  const std::vector<int> &starts = K.RowStarts();
  const std::vector<int> &columns = K.Columns();
  for (int k = starts[row]; k < starts[row + 1]; ++k)
    if (columns[k] == col) return K.Values()[k];
  return 0.0;
}

// CHOLMOD reads one triangle only, so a matrix whose two triangles differ by
// more than the rounding of an assembly would be solved as another one. The
// scale is that of the rows' diagonals (no off-diagonal entry of a positive
// definite matrix exceeds it) or of the entries themselves.
void check_symmetry(const CRS_Matrix &K)
{
  const double relative_rounding = 1e-12;
  const int n = K.Nrows();
  const std::vector<int> &starts = K.RowStarts();
  const std::vector<int> &columns = K.Columns();
  const std::vector<double> &values = K.Values();
  std::vector<double> diagonal(n);
  for (int i = 0; i < n; ++i) diagonal[i] = std::abs(entry(K, i, i));
  for (int i = 0; i < n; ++i)
    for (int k = starts[i]; k < starts[i + 1]; ++k) {
      const int j = columns[k];
      const double a_ij = values[k], a_ji = entry(K, j, i);
      const double scale =
          std::max({std::sqrt(diagonal[i] * diagonal[j]), std::abs(a_ij), std::abs(a_ji)});
      if (std::abs(a_ij - a_ji) > relative_rounding * scale)
        fail("the matrix is not symmetric: K(" + std::to_string(i) + "," + std::to_string(j) +
             ") = " + exact(a_ij) + " but K(" + std::to_string(j) + "," + std::to_string(i) +
             ") = " + exact(a_ji));
    }
}

// K as CHOLMOD's symmetric matrix without a copy: the rows of a symmetric CRS
// matrix are its columns, and with stype -1 CHOLMOD reads only the entries on
// and below the diagonal of that view. CHOLMOD never writes its input.
cholmod_sparse symmetric_view(const CRS_Matrix &K)
{
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<size_t>(K.Nrows());
  A.nzmax = K.Values().size();
  A.p = const_cast<int *>(K.RowStarts().data());
  A.i = const_cast<int *>(K.Columns().data());
  A.x = const_cast<double *>(K.Values().data());
  A.stype = -1;
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = false;
  A.packed = true;
  return A;
}

} // namespace

struct CholmodFactorization::Cholmod {
  Cholmod()
  {
    cholmod_start(&common);
    // Failures become exceptions with their own message; CHOLMOD stays silent.
    common.print = 0;
    // A simplicial LDL' factorisation would go through negative pivots; LL'
    // stops at the first pivot that is not positive.
    common.final_ll = true;
  }
  ~Cholmod()
  {
    cholmod_free_dense(&E, &common);
    cholmod_free_dense(&Y, &common);
    cholmod_free_dense(&X, &common);
    cholmod_free_dense(&B, &common);
    cholmod_free_factor(&L, &common);
    cholmod_finish(&common);
  }
  Cholmod(const Cholmod &) = delete;
  Cholmod &operator=(const Cholmod &) = delete;

  cholmod_common common;
  int n = 0;
  cholmod_factor *L = nullptr;
  cholmod_dense *B = nullptr; // right-hand side, copied in by every Solve
  cholmod_dense *X = nullptr; // solution, allocated by the first Solve
  cholmod_dense *Y = nullptr; // workspaces of cholmod_solve2, kept between solves
  cholmod_dense *E = nullptr; // (E stays unused by a simplicial factor)
  std::unique_ptr<SupernodalSolve> supernodal; // the solves of a supernodal factor
  const CRS_Matrix *step_matrix = nullptr;      // M of the steps
  bool fusable_steps = false;                   // M taken by the supernodal solves
  bool fused_steps = false;                     // the series begun taken by them
  bool stepping = false;                        // a series of steps begun
  std::vector<double> step_rhs;                 // the next step's, where they are not fused
  std::vector<double> step_solution;            // the last step's, where they are not fused
  bool stepped = false;                         // a Step taken in the series
};

namespace {

// From this many rows on, the factor is supernodal, ordered by METIS' nested
// dissection and solved by SupernodalSolve; below it, simplicial LL' in
// CHOLMOD's default order (AMD) and solved by CHOLMOD. See doc/scaling.md for
// the measurements behind the switch.
constexpr int supernodal_min_rows = 100000;

// How CHOLMOD is to analyse a matrix of n rows.
void choose_factor_kind(cholmod_common &common, int n, CholmodFactorKind kind)
{
  const bool supernodal = kind == CholmodFactorKind::supernodal ||
                          (kind == CholmodFactorKind::by_size && n >= supernodal_min_rows);
  if (supernodal) {
    // Supernodes make the factorisation BLAS-3 work on dense blocks (with
    // OpenBLAS, on several threads), and nested dissection gives a 2-D
    // mesh's factor about a quarter fewer entries than AMD, which the
    // memory-bound solves read twice per step.
    common.supernodal = CHOLMOD_SUPERNODAL;
    common.nmethods = 1;
    common.method[0].ordering = CHOLMOD_METIS;
    // Supernodes are merged only where no zeros come in (and the smallest,
    // of up to four columns, always): CHOLMOD's relaxed amalgamation gave
    // the factor at 10^6 rows 13 % more entries, zeros that every solve
    // reads twice, and its solves were 10 % slower on 1 and 15 threads for
    // a slightly faster factorisation (doc/scaling.md).
    common.zrelax[0] = common.zrelax[1] = common.zrelax[2] = 0.0;
  } else {
    // The small factors' simplicial analysis and factorisation cost less,
    // and their solves are as fast.
    common.supernodal = CHOLMOD_SIMPLICIAL;
  }
}

// Asks the kernel to back [start, start + bytes) with huge pages where it
// is not yet touched. The solves stream the supernodal factor from memory
// twice per step, and with 4 KiB pages the processor's prefetching stops at
// every page boundary. A
// kernel without transparent huge pages refuses, which costs only that
// (measured: about 8 % of a solve at 2.6 * 10^5 rows).
void ask_for_huge_pages(void *start, std::size_t bytes)
{
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(huge_page - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

SupernodalFactorView view_of(const cholmod_factor &L)
{
  SupernodalFactorView view;
  view.n = static_cast<int>(L.n);
  view.nsuper = static_cast<int>(L.nsuper);
  view.super = static_cast<const int *>(L.super);
  view.pi = static_cast<const int *>(L.pi);
  view.px = static_cast<const int *>(L.px);
  view.s_index = static_cast<const int *>(L.s);
  view.x = static_cast<const double *>(L.x);
  view.perm = static_cast<const int *>(L.Perm);
  return view;
}

} // namespace

CholmodFactorization::CholmodFactorization(const CRS_Matrix &K, CholmodFactorKind kind)
    : _cholmod(std::make_unique<Cholmod>())
{
  FEM_PRECONDITION(K.Nrows() == K.Ncols());
  FEM_PRECONDITION(static_cast<int>(K.RowStarts().size()) == K.Nrows() + 1);
  Cholmod &c = *_cholmod;
  check_status(c.common, "cholmod_start");
  c.n = K.Nrows();
  check_symmetry(K);
  choose_factor_kind(c.common, c.n, kind);

  cholmod_sparse A = symmetric_view(K);
  c.L = cholmod_analyze(&A, &c.common);
  check_status(c.common, "cholmod_analyze");
  if (c.L->is_super) {
    // The values' storage, allocated before the factorisation first writes
    // it, so that its pages can be huge ones.
    cholmod_change_factor(CHOLMOD_REAL, true, true, true, true, c.L, &c.common);
    check_status(c.common, "cholmod_change_factor");
    ask_for_huge_pages(c.L->x, c.L->xsize * sizeof(double));
  }
  factorize(K);

  c.B = cholmod_allocate_dense(c.n, 1, c.n, CHOLMOD_REAL, &c.common);
  check_status(c.common, "cholmod_allocate_dense");
}

void CholmodFactorization::Refactorize(const CRS_Matrix &K)
{
  FEM_PRECONDITION(_cholmod != nullptr);
  FEM_PRECONDITION(K.Nrows() == Nrows() && K.Ncols() == Nrows());
  check_symmetry(K);
  factorize(K);
}

void CholmodFactorization::factorize(const CRS_Matrix &K)
{
  Cholmod &c = *_cholmod;
  cholmod_sparse A = symmetric_view(K);
  {
    const SerialBlasScope serial_blas;
    const SingleThreadRegionsScope single_thread_regions;
    cholmod_factorize(&A, c.L, &c.common);
  }
  if (c.common.status == CHOLMOD_NOT_POSDEF) {
    // L->minor counts in the fill-reducing order; Perm maps it back to K.
    const int column = static_cast<const int *>(c.L->Perm)[c.L->minor];
    fail("the matrix is not positive definite: the factorisation breaks down at column " +
         std::to_string(column));
  }
  check_status(c.common, "cholmod_factorize");
  c.step_matrix = nullptr;
  c.fusable_steps = c.fused_steps = c.stepping = c.stepped = false;
  // The view takes the factor's arrays anew: a factorisation may move them.
  if (c.L->is_super) c.supernodal = std::make_unique<SupernodalSolve>(view_of(*c.L));
}

CholmodFactorization::~CholmodFactorization() = default;
CholmodFactorization::CholmodFactorization(CholmodFactorization &&) noexcept = default;
CholmodFactorization &CholmodFactorization::operator=(CholmodFactorization &&) noexcept = default;

int CholmodFactorization::Nrows() const { return _cholmod ? _cholmod->n : 0; }

bool CholmodFactorization::Supernodal() const { return _cholmod && _cholmod->supernodal; }

long CholmodFactorization::FactorEntries() const
{
  FEM_PRECONDITION(_cholmod != nullptr);
  if (_cholmod->supernodal) return _cholmod->supernodal->Entries();
  const int *const column_entries = static_cast<const int *>(_cholmod->L->nz);
  long entries = 0;
  for (int j = 0; j < _cholmod->n; ++j) entries += column_entries[j];
  return entries;
}

void CholmodFactorization::Solve(const std::vector<double> &b, std::vector<double> &x) const
{
  FEM_PRECONDITION(_cholmod != nullptr);
  Cholmod &c = *_cholmod;
  FEM_PRECONDITION(static_cast<int>(b.size()) == Nrows());
  FEM_PRECONDITION(static_cast<int>(x.size()) == Nrows());
  c.stepping = false;
  solve(b, x);
}

void CholmodFactorization::solve(const std::vector<double> &b, std::vector<double> &x) const
{
  Cholmod &c = *_cholmod;
  if (c.supernodal) {
    c.supernodal->Solve(b, x);
    return;
  }
  std::copy(b.begin(), b.end(), static_cast<double *>(c.B->x));
  // cholmod_solve2 reuses X and Y when they have the shape it asks for. With
  // a simplicial factor it asks for Y as a block of four rows of length n and
  // leaves it as one row for our single right-hand side; giving Y back the
  // shape its storage was allocated for spares a new allocation per solve.
  if (c.Y && c.n > 0) {
    c.Y->ncol = c.n;
    c.Y->nrow = c.Y->d = c.Y->nzmax / c.n;
  }
  cholmod_solve2(CHOLMOD_A, c.L, c.B, nullptr, &c.X, nullptr, &c.Y, &c.E, &c.common);
  check_status(c.common, "cholmod_solve2");
  const double *solution = static_cast<const double *>(c.X->x);
  std::copy(solution, solution + c.n, x.begin());
}

void CholmodFactorization::SetStepMatrix(const CRS_Matrix &M)
{
  FEM_PRECONDITION(_cholmod != nullptr);
  Cholmod &c = *_cholmod;
  FEM_PRECONDITION(M.Nrows() == Nrows() && M.Ncols() == Nrows());
  c.step_matrix = &M;
  c.stepping = false;
  c.fusable_steps = c.supernodal && c.supernodal->SetStepMatrix(M.RowStarts().data(),
                                                                M.Columns().data(),
                                                                M.Values().data());
}

void CholmodFactorization::BeginSteps(const std::vector<double> &b)
{
  FEM_PRECONDITION(_cholmod != nullptr);
  Cholmod &c = *_cholmod;
  FEM_PRECONDITION(c.step_matrix != nullptr);
  FEM_PRECONDITION(static_cast<int>(b.size()) == Nrows());
  c.fused_steps = FusesSteps();
  if (c.fused_steps) c.supernodal->BeginSteps(b);
  else c.step_rhs = b;
  c.stepping = true;
  c.stepped = false;
}

void CholmodFactorization::Step(const std::vector<double> &f, std::vector<double> &x)
{
  FEM_PRECONDITION(_cholmod != nullptr);
  Cholmod &c = *_cholmod;
  FEM_PRECONDITION(c.stepping);
  FEM_PRECONDITION(static_cast<int>(f.size()) == Nrows());
  FEM_PRECONDITION(static_cast<int>(x.size()) == Nrows());
  FEM_PRECONDITION(&f != &x);
  c.stepped = true;
  if (c.fused_steps) {
    c.supernodal->Step(f, x);
    return;
  }
  solve(c.step_rhs, x);
  c.step_matrix->Mult(c.step_rhs, x);
  for (int i = 0; i < c.n; ++i) c.step_rhs[i] += f[i];
  c.step_solution = x;
}

bool CholmodFactorization::StepsContinueFrom(const std::vector<double> &x) const
{
  FEM_PRECONDITION(_cholmod != nullptr);
  const Cholmod &c = *_cholmod;
  FEM_PRECONDITION(static_cast<int>(x.size()) == Nrows());
  if (!c.stepping || !c.stepped) return false;
  if (c.fused_steps) return c.supernodal->SolvedLastStep(x);
  return x == c.step_solution;
}

bool CholmodFactorization::FusesSteps() const
{
  FEM_PRECONDITION(_cholmod != nullptr);
  const Cholmod &c = *_cholmod;
  FEM_PRECONDITION(c.step_matrix != nullptr);
  return c.fusable_steps && c.supernodal->FusesSteps();
}

} // namespace fem
