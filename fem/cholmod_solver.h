#pragma once
// Direct solves of the symmetric positive definite heat systems by CHOLMOD's
// sparse Cholesky factorisation, computed once per matrix.
#include "getmatrix.h"

#include <memory>
#include <vector>

namespace fem {

// Which factor CholmodFactorization computes: by the matrix's size, or one of the two kinds
// whatever the size (for comparisons).
enum class CholmodFactorKind { by_size, simplicial, supernodal };

// Sparse Cholesky factorisation of a symmetric positive definite CRS matrix (full pattern stored),
// computed once; each Solve is a pair of triangular solves. Small matrices get a simplicial LL'
// factor in CHOLMOD's default fill-reducing order, solved by CHOLMOD; large ones (from 10^5
// rows) a supernodal factor in nested-dissection order, computed on the BLAS's threads
// and solved on a team of threads, subtree by subtree of its elimination tree, with the same
// result on any number of threads. One object is used from one thread at a time; its Solve
// calls reuse the same work buffers and allocate nothing.
class CholmodFactorization {
public:
  // Factorises K; throws std::runtime_error naming the failure (not symmetric, not positive
  // definite with the column, or CHOLMOD's status).
  explicit CholmodFactorization(const CRS_Matrix &K,
                                CholmodFactorKind kind = CholmodFactorKind::by_size);
  ~CholmodFactorization();
  CholmodFactorization(CholmodFactorization &&) noexcept;
  CholmodFactorization &operator=(CholmodFactorization &&) noexcept;
  CholmodFactorization(const CholmodFactorization &) = delete;
  CholmodFactorization &operator=(const CholmodFactorization &) = delete;

  // Factorises K anew with the ordering and symbolic analysis of the first
  // matrix; K must have its pattern. Throws as the constructor does.
  void Refactorize(const CRS_Matrix &K);

  // Rows of the factorised matrix; 0 after the factorisation has been moved away.
  int Nrows() const;
  // x := K^{-1} b; throws std::runtime_error when CHOLMOD fails. Self-parallel for a
  // supernodal factor.
  void Solve(const std::vector<double> &b, std::vector<double> &x) const;

  // Series of implicit steps K u_{n+1} = M u_n + f with this factor of K:
  // SetStepMatrix once, then per series BeginSteps with the first step's
  // right-hand side, and every Step gives the step's solution x and begins
  // the next step, whose right-hand side is M x + f (f may change from step
  // to step; f and x are separate vectors). The same bits as Solve of each
  // right-hand side computed by M.Mult and adding f. A supernodal factor
  // on a team takes each step in one pass down its subtrees, the backward
  // solve of the step and the forward solve of the next together, so that a
  // block read for the one is still in the cache for the other; this needs
  // M's pattern within K's (as a mass matrix on K's mesh has it), and
  // otherwise (and on one thread) the steps are solved one by one. M must
  // outlive the steps; a Solve ends a series, a Refactorize also drops M.
  void SetStepMatrix(const CRS_Matrix &M);
  void BeginSteps(const std::vector<double> &b);
  void Step(const std::vector<double> &f, std::vector<double> &x);
  // Whether x holds the values of the last Step's solution, so that the
  // step begun is the one from x: a caller whose field may have been set
  // otherwise between two steps (a restored field) asks this and begins a
  // new series when it does not. False outside a series and before its first
  // Step. Self-parallel.
  bool StepsContinueFrom(const std::vector<double> &x) const;
  // Whether a series begun now would be taken in fused passes (see above);
  // needs the step matrix.
  bool FusesSteps() const;

  // Whether the factor is supernodal (see above).
  bool Supernodal() const;
  // Stored entries of the factor that one triangular solve reads (on and below the diagonal).
  long FactorEntries() const;

private:
  // The numerical factorisation of K with the analysis in place.
  void factorize(const CRS_Matrix &K);
  // x := K^{-1} b, leaving a series of steps as it is.
  void solve(const std::vector<double> &b, std::vector<double> &x) const;

  struct Cholmod; // CHOLMOD's workspace, the factor and the solve buffers
  std::unique_ptr<Cholmod> _cholmod;
};

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::CholmodFactorization;
using fem::CholmodFactorKind;
#endif
