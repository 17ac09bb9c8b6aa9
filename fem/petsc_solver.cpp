// PetscSolver: the step system copied into a PETSc matrix, symmetrically
// scaled by its diagonal, and solved by a KSP configured from an options
// string.
#include "petsc_solver.h"

#include "precondition.h"

#include <petscksp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace fem {

namespace {

// The first message of the error being raised: PETSc's handler chain calls
// the handler once per frame, the first time with the cause.
std::string petsc_error_message;

PetscErrorCode record_error(MPI_Comm, int, const char *, const char *, PetscErrorCode code,
                            PetscErrorType type, const char *message, void *)
{
  if (type == PETSC_ERROR_INITIAL) petsc_error_message = message ? message : "";
  return code;
}

// Throws an exception of type Error naming the call and PETSc's message.
template <class Error = std::runtime_error> void check(PetscErrorCode code, const char *call)
{
  if (code == 0) return;
  const char *text = nullptr;
  PetscErrorMessage(code, &text, nullptr);
  std::string what = std::string("PetscSolver: ") + call + " failed";
  if (text && *text) what += std::string(": ") + text;
  if (!petsc_error_message.empty()) what += ": " + petsc_error_message;
  petsc_error_message.clear();
  throw Error(what);
}

// At exit; not after the program has ended MPI itself (a coupled run whose
// MPI another library finalised), when PETSc could no longer call it.
void finalize_petsc()
{
  int mpi_finalised = 0;
  MPI_Finalized(&mpi_finalised);
  if (!mpi_finalised) PetscFinalize();
}

// PETSc once per program, with its own signal handlers off (the program's
// stay in place) and errors returned, not printed; finalised at exit.
void ensure_petsc()
{
  static const bool initialised = [] {
    PetscBool already = PETSC_FALSE;
    PetscInitialized(&already);
    if (already) return true;
    static char program[] = "fem", no_signals[] = "-no_signal_handler";
    static char *arguments[] = {program, no_signals, nullptr};
    int count = 2;
    char **argv = arguments;
    check(PetscInitialize(&count, &argv, nullptr, nullptr), "PetscInitialize");
    std::atexit(finalize_petsc);
    return true;
  }();
  (void)initialised;
}

// Every solver object reads its options under a prefix of its own, so that
// two solvers of one program do not see each other's options.
std::string next_prefix()
{
  static int count = 0;
  return "fem" + std::to_string(++count) + "_";
}

// The option names of a PETSc options string ("-ksp_type cg -pc_type gamg":
// ksp_type, pc_type); a token that starts with '-' and a letter names one.
std::vector<std::string> option_names(const std::string &options)
{
  std::istringstream tokens(options);
  std::vector<std::string> names;
  for (std::string token; tokens >> token;)
    if (token.size() > 1 && token[0] == '-' && std::isalpha(static_cast<unsigned char>(token[1])))
      names.push_back(token.substr(1));
  return names;
}

// The options string with every option name under the prefix.
std::string prefixed(const std::string &options, const std::string &prefix)
{
  std::istringstream tokens(options);
  std::string result;
  for (std::string token; tokens >> token;) {
    if (token.size() > 1 && token[0] == '-' && std::isalpha(static_cast<unsigned char>(token[1])))
      token = "-" + prefix + token.substr(1);
    result += token + " ";
  }
  return result;
}

// The residual norms of the start and of the last iteration PETSc reports.
struct Norms {
  PetscReal start = 0.0, last = 0.0;
};

PetscErrorCode record_norms(KSP, PetscInt iteration, PetscReal norm, void *context)
{
  Norms &norms = *static_cast<Norms *>(context);
  if (iteration == 0) norms.start = norm;
  norms.last = norm;
  return 0;
}

} // namespace

std::string PetscSolver::DefaultOptions()
{
#ifdef PETSC_HAVE_HYPRE
  return "-ksp_type cg -pc_type hypre";
#else
  return "-ksp_type cg -pc_type gamg";
#endif
}

PetscSolver::PetscSolver() : PetscSolver(DefaultOptions()) {}

struct PetscSolver::Petsc {
  ~Petsc()
  {
    PetscBool finalised = PETSC_FALSE;
    PetscFinalized(&finalised);
    if (finalised) return; // PETSc took its objects with it
    VecDestroy(&x);
    VecDestroy(&b);
    MatDestroy(&A);
    KSPDestroy(&ksp);
  }
  // Sets the scaled matrix up from K: rows sorted by column, as PETSc's AIJ
  // format wants them.
  void copy_scaled(const CRS_Matrix &K);

  KSP ksp = nullptr;
  Mat A = nullptr;
  Vec b = nullptr, x = nullptr;
  std::string prefix;
  std::vector<std::string> option_names;
  bool options_checked = false;
  Norms norms;
  std::vector<PetscInt> row_start, columns;
  std::vector<PetscScalar> values;
  std::vector<double> scale; // D^{-1/2}
};

void PetscSolver::Petsc::copy_scaled(const CRS_Matrix &K)
{
  const int n = K.Nrows();
  const std::vector<int> &start = K.RowStarts();
  const std::vector<int> &column = K.Columns();
  const std::vector<double> &value = K.Values();
  std::vector<double> diagonal(n, 0.0);
  K.CRS_Matrix::GetDiag(diagonal);
  scale.resize(n);
  for (int i = 0; i < n; ++i) {
    FEM_PRECONDITION(diagonal[i] > 0.0);
    scale[i] = 1.0 / std::sqrt(diagonal[i]);
  }
  row_start.assign(start.begin(), start.end());
  columns.resize(column.size());
  values.resize(value.size());
  std::vector<int> order;
  for (int i = 0; i < n; ++i) {
    order.resize(start[i + 1] - start[i]);
    std::iota(order.begin(), order.end(), start[i]);
    std::sort(order.begin(), order.end(), [&](int p, int q) { return column[p] < column[q]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const int p = order[k], j = column[p];
      columns[start[i] + k] = j;
      values[start[i] + k] = scale[i] * value[p] * scale[j];
    }
  }
}

PetscSolver::PetscSolver(const std::string &options)
    : _options(options), _petsc(std::make_unique<Petsc>())
{
  ensure_petsc();
  PetscPushErrorHandler(record_error, nullptr);
  Petsc &p = *_petsc;
  p.prefix = next_prefix();
  p.option_names = option_names(options);
  try {
    check<std::invalid_argument>(PetscOptionsInsertString(nullptr, prefixed(options, p.prefix).c_str()),
                                 "PetscOptionsInsertString");
    check(KSPCreate(PETSC_COMM_SELF, &p.ksp), "KSPCreate");
    check(KSPSetOptionsPrefix(p.ksp, p.prefix.c_str()), "KSPSetOptionsPrefix");
    // The library's meaning of the tolerance (see the header); options may
    // override the norm.
    check(KSPSetNormType(p.ksp, KSP_NORM_UNPRECONDITIONED), "KSPSetNormType");
    check(KSPConvergedDefaultSetUIRNorm(p.ksp), "KSPConvergedDefaultSetUIRNorm");
    check(KSPMonitorSet(p.ksp, record_norms, &p.norms, nullptr), "KSPMonitorSet");
    check<std::invalid_argument>(KSPSetFromOptions(p.ksp), "KSPSetFromOptions");
  } catch (...) {
    PetscPopErrorHandler();
    throw;
  }
  PetscPopErrorHandler();
}

PetscSolver::~PetscSolver() = default;

void PetscSolver::SetOperator(const CRS_Matrix &K)
{
  FEM_PRECONDITION(K.Nrows() == K.Ncols());
  Petsc &p = *_petsc;
  PetscPushErrorHandler(record_error, nullptr);
  try {
    VecDestroy(&p.x);
    VecDestroy(&p.b);
    MatDestroy(&p.A);
    p.copy_scaled(K);
    const PetscInt n = K.Nrows();
    check(MatCreateSeqAIJWithArrays(PETSC_COMM_SELF, n, n, p.row_start.data(), p.columns.data(),
                                    p.values.data(), &p.A),
          "MatCreateSeqAIJWithArrays");
    check(MatSetOption(p.A, MAT_SPD, PETSC_TRUE), "MatSetOption");
    check(MatCreateVecs(p.A, &p.x, &p.b), "MatCreateVecs");
    check(KSPSetOperators(p.ksp, p.A, p.A), "KSPSetOperators");
    check(KSPSetUp(p.ksp), "KSPSetUp");
  } catch (...) {
    PetscPopErrorHandler();
    throw;
  }
  PetscPopErrorHandler();
}

IterationResult PetscSolver::Solve(const std::vector<double> &b, std::vector<double> &x,
                                   const IterationControl &control)
{
  Petsc &p = *_petsc;
  FEM_PRECONDITION(p.A != nullptr);
  const int n = static_cast<int>(p.scale.size());
  FEM_PRECONDITION(static_cast<int>(b.size()) == n && static_cast<int>(x.size()) == n);
  FEM_PRECONDITION(control.tolerance >= 0.0 && control.max_iterations >= 0);
  PetscPushErrorHandler(record_error, nullptr);
  KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
  PetscInt iterations = 0;
  try {
    // K x = b is (S K S) (S^{-1} x) = S b for S = D^{-1/2}.
    PetscScalar *rhs = nullptr, *solution = nullptr;
    check(VecGetArray(p.b, &rhs), "VecGetArray");
    check(VecGetArray(p.x, &solution), "VecGetArray");
    for (int i = 0; i < n; ++i) {
      rhs[i] = p.scale[i] * b[i];
      solution[i] = x[i] / p.scale[i];
    }
    check(VecRestoreArray(p.x, &solution), "VecRestoreArray");
    check(VecRestoreArray(p.b, &rhs), "VecRestoreArray");
    // A direct method (preonly) takes no start.
    KSPType type = nullptr;
    check(KSPGetType(p.ksp, &type), "KSPGetType");
    PetscBool direct = PETSC_FALSE;
    check(PetscStrcmp(type, KSPPREONLY, &direct), "PetscStrcmp");
    const bool from_x = !control.zero_start && !direct;
    check(KSPSetInitialGuessNonzero(p.ksp, from_x ? PETSC_TRUE : PETSC_FALSE),
          "KSPSetInitialGuessNonzero");
    check(KSPSetTolerances(p.ksp, control.tolerance, 0.0, PETSC_DEFAULT, control.max_iterations),
          "KSPSetTolerances");
    p.norms = Norms();
    check(KSPSolve(p.ksp, p.b, p.x), "KSPSolve");
    check(KSPGetConvergedReason(p.ksp, &reason), "KSPGetConvergedReason");
    check(KSPGetIterationNumber(p.ksp, &iterations), "KSPGetIterationNumber");
    const PetscScalar *result = nullptr;
    check(VecGetArrayRead(p.x, &result), "VecGetArrayRead");
    for (int i = 0; i < n; ++i) x[i] = p.scale[i] * result[i];
    check(VecRestoreArrayRead(p.x, &result), "VecRestoreArrayRead");
  } catch (...) {
    PetscPopErrorHandler();
    throw;
  }
  PetscPopErrorHandler();

  if (!p.options_checked) {
    p.options_checked = true;
    for (const std::string &name : p.option_names) {
      PetscBool used = PETSC_FALSE;
      PetscOptionsUsed(nullptr, (p.prefix + name).c_str(), &used); // the name without its '-'

      if (!used)
        std::cerr << "PetscSolver: warning: PETSc did not use the option -" << name
                  << " of \"" << _options << "\"" << std::endl;
    }
  }
  IterationResult result;
  result.iterations = static_cast<int>(iterations);
  result.converged = reason > 0;
  result.relative_defect = p.norms.start > 0.0 ? p.norms.last / p.norms.start : 0.0;
  return result;
}

} // namespace fem
