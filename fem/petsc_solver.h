#pragma once
// The heat systems solved through PETSc's KSP on one process: any Krylov
// method and preconditioner PETSc offers, chosen by a PETSc options string,
// among them algebraic multigrid for meshes without a refinement hierarchy.
// Built only where CMake finds PETSc (FEM_WITH_PETSC is then defined).
//
//     fem::PetscSolver solver("-ksp_type cg -pc_type gamg");  // or PetscSolver() for the default
//     solver.SetOperator(A);
//     solver.Solve(b, x, {false, 1e-8, 500});
//
// The tolerance means what it means for the library's own iterations: the
// defect in the norm weighted by the inverse diagonal, relative to that of
// the start. PETSc solves the symmetrically scaled system D^{-1/2} K D^{-1/2}
// and measures its unpreconditioned residual against the start's, which is
// that norm; an options string that changes -ksp_norm_type changes it too.
// The tolerance and the cap of the control override -ksp_rtol and -ksp_max_it.
//
// PETSc (and MPI, unless the program started it) is initialised by the first
// PetscSolver of the program and finalised when the program exits (unless
// the program has finalised MPI itself by then). A PetscSolver destroyed
// after that leaves its PETSc objects to the process's end.
#include "solvers.h"

#include <memory>
#include <string>
#include <vector>

namespace fem {

class PetscSolver : public LinearSolver
{
public:
  // Conjugate gradients with hypre's BoomerAMG where PETSc was built with
  // hypre (Debian's is), else with PETSc's own smoothed aggregation (GAMG):
  // BoomerAMG was the fastest of the combinations measured on the cup's heat
  // systems, GAMG the fastest without hypre (see doc/scaling.md).
  static std::string DefaultOptions();

  // With the default options.
  PetscSolver();
  // Throws std::invalid_argument for options PETSc rejects (an unknown
  // type, a value of the wrong kind), with PETSc's message.
  explicit PetscSolver(const std::string &options);
  ~PetscSolver() override;
  PetscSolver(const PetscSolver &) = delete;
  PetscSolver &operator=(const PetscSolver &) = delete;

  // Copies K (scaled) into PETSc and sets the preconditioner up for it;
  // throws std::runtime_error when PETSc fails.
  void SetOperator(const CRS_Matrix &K) override;
  // The result's defect is PETSc's last residual norm relative to the
  // start's. Throws std::runtime_error when PETSc fails. The first solve
  // warns on the error stream about options PETSc never read (misspelt).
  IterationResult Solve(const std::vector<double> &b, std::vector<double> &x,
                        const IterationControl &control) override;
  std::string Name() const override { return "petsc " + _options; }

private:
  struct Petsc; // the KSP, the matrix and the scaling
  std::string _options;
  std::unique_ptr<Petsc> _petsc;
};

} // namespace fem
