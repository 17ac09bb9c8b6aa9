/*
 * Builds the benchmark's heat systems and keeps one of them at a time. Case refines the cup mesh,
 * assembles the library's system on it and prepares the first right-hand side; the result stays
 * cached until another level is asked for. EigenCoolingSystem assembles the same system from
 * triplets, and RelativeDifference compares the two through EigenView. The byte formulas at the
 * end are plain arithmetic on row and entry counts.
 */
#include "heat_system.h"

#include "refined_cup.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Storage of any CRS matrix, read through a derived class.
struct CRS_Storage : CRS_Matrix {
  // Naming the member through the derived class gives access to it, yet the pointer applies to any
  // CRS_Matrix, so no cast is needed.
  static const std::vector<int> &id(const CRS_Matrix &m) { return m.*(&CRS_Storage::_id); }
  static const std::vector<int> &col(const CRS_Matrix &m) { return m.*(&CRS_Storage::_col); }
  static const std::vector<double> &val(const CRS_Matrix &m) { return m.*(&CRS_Storage::_val); }
};

// These two change together; level -1 means that no case is held.
std::unique_ptr<BenchCase> current_case;
int current_level = -1;

} // namespace

Eigen::Map<const EigenCRS> EigenView(const CRS_Matrix &K)
{
  // The view borrows K's arrays, so it must not outlive them.
  return Eigen::Map<const EigenCRS>(K.Nrows(), K.Ncols(), CRS_Storage::id(K).back(),
                                    CRS_Storage::id(K).data(), CRS_Storage::col(K).data(),
                                    CRS_Storage::val(K).data());
}

// Row starts 0, 2, 5, 6 describe three rows with 6 entries in total.
long Nonzeros(const CRS_Matrix &K) { return CRS_Storage::id(K).back(); }

EigenCoolingSystem::EigenCoolingSystem(const Mesh &mesh)
{
  const int n = mesh.Nnodes();
  const int nelem = mesh.Nelems();
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> &xc = mesh.GetCoords();
  const std::vector<int> subdomains = mesh.ElementSubdomains();

  // Each element adds conduction and heat capacity as one 3 x 3 block.
  std::vector<Eigen::Triplet<double, int>> sk, m;
  sk.reserve(9 * static_cast<std::size_t>(nelem) + 4 * mesh.OuterEdges().size());
  m.reserve(9 * static_cast<std::size_t>(nelem));
  for (int e = 0; e < nelem; ++e) {
    const int *ial = &ia[3 * e];
    double stiffness[3][3], mass[3][3];
    CalcElemSpecific(ial, xc.data(), FEM_Matrix::ThermalConductivity(subdomains[e]), stiffness);
    // Dividing by dt here puts the time step into both SK and M.
    CalcElem_MasseSpecific(ial, xc.data(),
                           FEM_Matrix::VolumetricHeatCapacity(subdomains[e]) / cooling::dt, mass);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        sk.emplace_back(ial[i], ial[j], stiffness[i][j] + mass[i][j]);
        m.emplace_back(ial[i], ial[j], mass[i][j]);
      }
  }
  f = Eigen::VectorXd::Zero(n);
  const std::vector<int> edge_subdomains = mesh.OuterEdgesSubdomains();
  const std::vector<int> edge_nodes = mesh.OuterEdgesNodes();
  for (std::size_t k = 0; k < edge_subdomains.size(); ++k) {
    const int b = edge_nodes[2 * k], c = edge_nodes[2 * k + 1];
    const double alpha = FEM_Matrix::Heat_transfer_coefficient(edge_subdomains[k]);
    const double length = std::hypot(xc[2 * c] - xc[2 * b], xc[2 * c + 1] - xc[2 * b + 1]);
    // Each row of the edge block sums to length * alpha / 2, the factor of u_amb in f, so a
    // uniform ambient field balances the boundary terms.
    sk.emplace_back(b, b, length * alpha / 3.0);
    sk.emplace_back(c, c, length * alpha / 3.0);
    sk.emplace_back(b, c, length * alpha / 6.0);
    sk.emplace_back(c, b, length * alpha / 6.0);
    f[b] += length * alpha * cooling::u_amb / 2.0;
    f[c] += length * alpha * cooling::u_amb / 2.0;
  }
  SK.resize(n, n);
  // setFromTriplets adds up duplicates, which is what sums the contributions of neighbouring
  // elements.
  SK.setFromTriplets(sk.begin(), sk.end());
  M.resize(n, n);
  M.setFromTriplets(m.begin(), m.end());
}

double RelativeDifference(const CRS_Matrix &K, const EigenCRS &E)
{
  // The subtraction covers both patterns, so an entry found in only one matrix counts in full.
  const EigenCRS difference = EigenCRS(EigenView(K)) - E;
  const double largest = EigenCRS(EigenView(K)).coeffs().cwiseAbs().maxCoeff();
  return difference.coeffs().size() == 0 ? 0.0
                                         : difference.coeffs().cwiseAbs().maxCoeff() / largest;
}

const Mesh &CupMesh()
{
  static const Mesh cup(FEM_CUP_MESH, FEM_CUP_SUBDOMAINS);
  return cup;
}

long CaseRows(int level) { return RefinedNodeCount(CupMesh(), level); }

const BenchCase &Case(int level)
{
  if (current_level == level) return *current_case;
  // Releasing first keeps two sizes from being in memory together. With the level at -1, a build
  // that throws leaves no stale match for the next call. References from earlier calls end here.
  current_case.reset();
  current_level = -1;

  auto c = std::make_unique<BenchCase>();
  c->level = level;
  if (level == 0) {
    c->mesh = std::make_unique<Mesh>(CupMesh());
  } else {
    c->coarser = std::make_unique<Mesh>(CupMesh());
    // Level 3 takes two steps here; RefinedCup makes the third.
    for (int step = 1; step < level; ++step)
      c->coarser = std::make_unique<RefinedMesh>(*c->coarser);
    c->mesh = std::make_unique<RefinedCup>(*c->coarser, CupMesh(), level);
  }
  c->system = std::make_unique<CoolingSystem>(*c->mesh, cooling::dt, cooling::u_amb);
  const int n = c->system->SK.Nrows();
  c->u0.assign(n, cooling::u_amb);
  c->mesh->Init_Solution_mult(c->u0, cooling::sd_coffee,
                              [](double, double) { return cooling::u_coffee; });
  c->rhs0.assign(n, 0.0);
  c->system->M.Mult(c->rhs0, c->u0);
  for (int k = 0; k < n; ++k) c->rhs0[k] += c->system->f[k];

  current_case = std::move(c);
  current_level = level;
  return *current_case;
}

// With n = 1000 and nnz = 7000 this gives 84000 + 92000 = 176000 bytes.
double JacobiIterationBytes(double n, double nnz)
{
  // vdaxpy 24 B, Defect 12 B per entry + 28 B, vddiv 24 B, dscapr 16 B per row.
  return 12.0 * nnz + 92.0 * n;
}

double JacobiSetupBytes(double n, double nnz)
{
  // Clearing u, GetDiag_M, then the first defect, division and product.
  return 8.0 * n + (12.0 * nnz + 12.0 * n) + (12.0 * nnz + 28.0 * n) + 40.0 * n;
}

double CGIterationBytes(double n, double nnz)
{
  // Defect as -K p 12 B per entry + 28 B, two dscapr 16 B, three vdaxpy and
  // the division 24 B per row.
  return 12.0 * nnz + 28.0 * n + 2.0 * 16.0 * n + 4.0 * 24.0 * n;
}

// The row terms add up to 84 bytes, so the same sizes give 168000.
double CGSetupBytes(double n, double nnz)
{
  // The first defect, division, product and copy into the direction.
  return (12.0 * nnz + 28.0 * n) + 24.0 * n + 16.0 * n + 16.0 * n;
}
