#pragma once
// Solver objects for the symmetric positive definite systems of heat
// problems, behind one small interface: give a solver its operator once
// (SetOperator: the diagonal, the factorisation or the multigrid levels are
// prepared there), then solve as often as needed with a control (start,
// tolerance, cap), and read what the solve reached from its result.
//
//     fem::CGSolver cg(std::make_unique<fem::DiagonalPreconditioner>());
//     cg.SetOperator(A);
//     const fem::IterationResult result = cg.Solve(b, x, {false, 1e-8, 500});
//
// CG takes its preconditioner as a parameter: the diagonal, or one V-cycle of
// the geometric multigrid of a refined mesh hierarchy. The operator is held by
// reference and must outlive the solver's use of it; when its values change,
// SetOperator is called again.
//
// Threads: Solve is called from sequential code and, on large systems, runs
// its iteration on a parallel region of its own (omp_policy.h). A
// preconditioner's Apply is collective: CG calls it from every thread of
// that region.
#include "cholmod_solver.h"
#include "getmatrix.h"
#include "jacsolve.h"
#include "preconditioner.h"

#include <memory>
#include <string>
#include <vector>

namespace fem {

class gMesh_Hierarchy;

// ------------------------------------------------------------- preconditioners

// Which diagonal a diagonal method divides by.
enum class DiagonalKind {
  entries,  // a_ii
  dominant  // max(a_ii, sum of |a_ij| over j != i): the cooling run's Jacobi diagonal
};

// B = D^{-1} for the diagonal of K.
class DiagonalPreconditioner : public Preconditioner
{
public:
  explicit DiagonalPreconditioner(DiagonalKind kind = DiagonalKind::entries);
  // Takes the diagonal of K, which must be positive.
  void SetOperator(const CRS_Matrix &K) override;
  void Apply(const std::vector<double> &r, std::vector<double> &z) const override;
  std::string Name() const override { return "diagonal"; }
  const std::vector<double> &Diagonal() const { return _diagonal; }

private:
  DiagonalKind _kind;
  std::vector<double> _diagonal;
};

// One V-cycle of geometric multigrid on the levels of a uniformly refined
// mesh hierarchy, from a zero start: damped Jacobi smoothing (as many sweeps
// after the coarse correction as before, so that B is symmetric), bisection
// transfer, the coarse operators formed as P^T K P from the finest one, and
// a sparse Cholesky solve on the coarsest level. Rows of K that are coupled
// to no other row (eliminated Dirichlet rows) are left out of the coarse
// spaces, so the prescribed values are never disturbed by a correction.
struct MultigridParameters {
  int smoothing_steps = 2; // Jacobi sweeps before and after each coarse correction
  double damping = 0.8;    // of the Jacobi sweeps
};

class MultigridPreconditioner : public Preconditioner
{
public:
  using Parameters = MultigridParameters;
  // fathers[l] (l = 1 ... L): the two level l-1 nodes of every node of level
  // l (Mesh::GetFathersOfVertices of the refined level); fathers[0] is empty.
  // The operator given to SetOperator lives on level L.
  explicit MultigridPreconditioner(std::vector<std::vector<int>> fathers,
                                   Parameters parameters = {});
  // The fathers of every level of the hierarchy.
  explicit MultigridPreconditioner(const gMesh_Hierarchy &hierarchy, Parameters parameters = {});
  ~MultigridPreconditioner() override;

  // Forms the coarse operators and factorises the coarsest; self-parallel.
  void SetOperator(const CRS_Matrix &K) override;
  void Apply(const std::vector<double> &r, std::vector<double> &z) const override;
  std::string Name() const override { return "multigrid"; }

  // Number of levels, the finest included.
  int Nlevels() const { return static_cast<int>(_fathers.size()); }

private:
  struct Level;
  // One cycle on level l for the right-hand side f, from u = 0; collective.
  void Cycle(int l, const std::vector<double> &f, std::vector<double> &u) const;
  // The damped Jacobi sweeps of level l, from zero or from u; collective.
  void Smooth(int l, const std::vector<double> &f, std::vector<double> &u, bool zero_start) const;

  std::vector<std::vector<int>> _fathers;
  Parameters _parameters;
  std::vector<std::unique_ptr<Level>> _levels;
};

// The fathers of every level of a hierarchy, as MultigridPreconditioner takes them.
std::vector<std::vector<int>> HierarchyFathers(const gMesh_Hierarchy &hierarchy);

// ------------------------------------------------------------------- solvers

// Solves K x = b for the operator it was given.
class LinearSolver
{
public:
  virtual ~LinearSolver();
  // Prepares the solver for K (diagonal, factorisation, levels); K must
  // outlive the solves. Throws std::runtime_error when K does not suit the
  // method (a direct solver's matrix that is not positive definite).
  virtual void SetOperator(const CRS_Matrix &K) = 0;
  // Solves K x = b. An iterative solver starts from x or from zero as the
  // control says and stops at its tolerance (relative, in the norm of the
  // defect weighted by the inverse diagonal) or its cap; a direct solver
  // ignores the control. The result reports iterations and relative defect.
  virtual IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                                const IterationControl &control) = 0;
  // What the solver is, for reports ("jacobi", "cg + diagonal", "direct").
  virtual std::string Name() const = 0;
};

// The Jacobi iteration x += (b - K x) / D.
class JacobiSolver : public LinearSolver
{
public:
  explicit JacobiSolver(DiagonalKind kind = DiagonalKind::entries);
  void SetOperator(const CRS_Matrix &K) override;
  IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                        const IterationControl &control) override;
  std::string Name() const override { return "jacobi"; }

private:
  DiagonalPreconditioner _diagonal;
  const CRS_Matrix *_K = nullptr;
};

// Preconditioned conjugate gradients.
class CGSolver : public LinearSolver
{
public:
  // With the diagonal as preconditioner.
  CGSolver();
  explicit CGSolver(std::unique_ptr<Preconditioner> preconditioner);
  void SetOperator(const CRS_Matrix &K) override;
  IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                        const IterationControl &control) override;
  std::string Name() const override { return "cg + " + _preconditioner->Name(); }

private:
  std::unique_ptr<Preconditioner> _preconditioner;
  const CRS_Matrix *_K = nullptr;
};

// Sparse Cholesky factorisation by CHOLMOD: SetOperator factorises, every
// Solve is a pair of triangular solves. A new operator of the same pattern
// reuses the ordering and symbolic analysis of the first.
class CholmodSolver : public LinearSolver
{
public:
  explicit CholmodSolver(CholmodFactorKind kind = CholmodFactorKind::by_size);
  ~CholmodSolver() override;
  void SetOperator(const CRS_Matrix &K) override;
  // Reports no iterations and, as the defect, that of the solution.
  IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                        const IterationControl &control) override;
  std::string Name() const override { return "direct"; }
  // The factorisation of the operator given last (for a series of steps).
  CholmodFactorization &Factorization();

private:
  CholmodFactorKind _kind;
  std::unique_ptr<CholmodFactorization> _factorization;
  // The pattern factorised last, to tell when the analysis can be kept.
  std::vector<int> _row_start;
  std::vector<int> _columns;
};

// Multigrid V-cycles x += B (b - K x) until the tolerance or the cap.
class MultigridSolver : public LinearSolver
{
public:
  explicit MultigridSolver(std::vector<std::vector<int>> fathers,
                           MultigridParameters parameters = {});
  void SetOperator(const CRS_Matrix &K) override;
  IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                        const IterationControl &control) override;
  std::string Name() const override { return "multigrid"; }

private:
  MultigridPreconditioner _cycle;
  DiagonalPreconditioner _diagonal; // of the stopping test's norm
  const CRS_Matrix *_K = nullptr;
};

} // namespace fem
