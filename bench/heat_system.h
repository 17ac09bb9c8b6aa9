#pragma once
// The cooling run's implicit heat system on a benchmark mesh, built by the
// same calls as in the driver, with Eigen views and peers of its parts.
#include "cooling_system.h"
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include "run_config.h"

#include <Eigen/Sparse>

#include <memory>
#include <vector>

using EigenCRS = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using EigenVector = Eigen::Map<Eigen::VectorXd>;
using EigenConstVector = Eigen::Map<const Eigen::VectorXd>;

// The run constants of the driver that shape the system and the step.
namespace cooling = run_config;

// Eigen's row-major view of the arrays of a CRS matrix, without a copy.
Eigen::Map<const EigenCRS> EigenView(const CRS_Matrix &K);

// The same SK, M and f by Eigen's triplet assembly, element by element.
struct EigenCoolingSystem {
  explicit EigenCoolingSystem(const Mesh &mesh);
  Eigen::VectorXd f;
  EigenCRS SK;
  EigenCRS M;
};

// Largest difference of two matrices on the same pattern, relative to the largest entry.
double RelativeDifference(const CRS_Matrix &K, const EigenCRS &E);

// One benchmark case: the cup refined some times, its assembled system and
// the initial field of the cooling run (ambient everywhere, the coffee hot).
struct BenchCase {
  int level = 0;                 // refinement steps from the cup
  std::unique_ptr<Mesh> coarser; // the level below, the input of one refinement step
  std::unique_ptr<Mesh> mesh;
  std::unique_ptr<CoolingSystem> system;
  std::vector<double> u0;
  std::vector<double> rhs0; // f + M*u0, the right-hand side of the first step
};

// The bundled cup mesh (level 0) or its refinement of that many steps; the
// previous case is released first, so only one size lives at a time.
const BenchCase &Case(int level);

// Rows of a case without building it.
long CaseRows(int level);

// The bundled cup mesh with its subdomains, read once.
const Mesh &CupMesh();

// Least bytes per Jacobi iteration and per solve set-up (GetDiag_M, the first
// defect, division and product) on a matrix with n rows and nnz entries.
double JacobiIterationBytes(double n, double nnz);
double JacobiSetupBytes(double n, double nnz);

// Least bytes per CGSolve iteration and per start from a given field (a zero
// start adds clearing u) on a matrix with n rows and nnz entries.
double CGIterationBytes(double n, double nnz);
double CGSetupBytes(double n, double nnz);

// The storage sizes of a CRS matrix.
long Nonzeros(const CRS_Matrix &K);
