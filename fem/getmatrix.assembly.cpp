// Assembly of the heat system on a FEM matrix: the material table, the
// element loops, the convective and Dirichlet boundary conditions, and the
// atomic addition of element contributions.
#include "getmatrix.h"

#include "geom.h"
#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace {

// Material data per subdomain; subdomain 1 is the coffee.
constexpr int kSubdomains = 3;
constexpr double kThermalConductivity[kSubdomains] = {6.0, 0.6, 0.026};
constexpr double kVolumetricHeatCapacity[kSubdomains] = {2.0e6, 4.184e6, 1200.0};

// Heading and timing frame of the element loops.
class AssemblyReport {
public:
  explicit AssemblyReport(const char *name) : _start(omp_get_wtime())
  {
    std::cout << "\n############   FEM_Matrix::" << name << " " << std::flush;
  }
  ~AssemblyReport()
  {
    std::cout << "finished in  " << omp_get_wtime() - _start << " sec.    ########\n" << std::flush;
  }

private:
  double _start;
};

// The positions of the stored entries (row, ial[j]), j = 0, 1, 2, from one
// scan of the row that selects without branching: a search per entry (fetch)
// mispredicts where it stops, nine times per element. A missing entry stops
// the program as fetch does.
void element_row_positions(const CRS_Matrix &K, int row, const int ial[3], int position[3])
{
  FEM_PRECONDITION(row >= 0 && row < K.Nrows());
  const int *const column = K.Columns().data();
  const int end = K.RowStarts()[row + 1];
  int found[3] = {-1, -1, -1};
  for (int p = K.RowStarts()[row]; p < end; ++p)
    for (int j = 0; j < 3; ++j) found[j] = column[p] == ial[j] ? p : found[j];
  for (int j = 0; j < 3; ++j) position[j] = found[j] >= 0 ? found[j] : K.fetch(row, ial[j]);
}

// What the element loop adds at the nodes of an element.
enum class ElementPart { MatrixAndLoad, LoadOnly };

// The one element loop of the assembly routines, its elements shared out in
// static blocks to a parallel region of its own, as large as the element
// count is worth (one thread: no region, plain additions): kernel(e, ial,
// ske, fe) fills in the element matrix and load of element e (both start at
// zero), and the loop adds the chosen part of them into K and f.
template <ElementPart part, class ElementKernel>
void assemble_elements(FEM_Matrix &K, const Mesh &mesh, std::vector<double> &f,
                       const ElementKernel &kernel)
{
  const int nelem = mesh.Nelems();
  const std::vector<int> &ia = mesh.GetConnectivity();
  const auto add_element = [&](int e) {
    const int *const ial = &ia[3 * e];
    double ske[3][3] = {};
    double fe[3] = {};
    kernel(e, ial, ske, fe);
    if constexpr (part == ElementPart::MatrixAndLoad) K.AddElem_3(ial, ske, fe, f);
    else K.AddElemRHS_3(ial, fe, f);
  };
  parallel_for(team_size_for(nelem, min_elements_per_thread), nelem, add_element);
}

} // namespace

double FEM_Matrix::ThermalConductivity(int sd)
{
  FEM_PRECONDITION(0 <= sd && sd < kSubdomains && "BAD subdomain");
  return kThermalConductivity[sd];
}

double FEM_Matrix::VolumetricHeatCapacity(int sd)
{
  FEM_PRECONDITION(0 <= sd && sd < kSubdomains && "BAD subdomain");
  return kVolumetricHeatCapacity[sd];
}

double FEM_Matrix::Heat_transfer_coefficient(int sd)
{
  // The coffee (subdomain 1) has no outer boundary.
  FEM_PRECONDITION((sd == 0 || sd == 2) && "BAD subdomain");
  return 1.0;
}

template <class Material>
void FEM_Matrix::AssembleConduction(std::vector<double> &f, const std::vector<int> &subdomains,
                                    const Material &conductivity)
{
  InvalidateDiag();
  std::fill(_val.begin(), _val.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);
  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::MatrixAndLoad>(
      *this, _mesh, f, [&](int e, const int ial[3], double ske[3][3], double[3]) {
        CalcElemSpecific(ial, xc, conductivity(subdomains[e]), ske);
      });
}

template <class Material>
void FEM_Matrix::AssembleHeatCapacity(std::vector<double> &f, const std::vector<int> &subdomains,
                                      double factor, const Material &heat_capacity)
{
  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::MatrixAndLoad>(
      *this, _mesh, f, [&](int e, const int ial[3], double ske[3][3], double[3]) {
        CalcElem_MasseSpecific(ial, xc, heat_capacity(subdomains[e]) * factor, ske);
      });
}

// The checks stay in the four entries, whose names their messages give.

void FEM_Matrix::CalculateLaplace_mult(std::vector<double> &f)
{
  const AssemblyReport report("CalculateLaplace_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  const int nelem = _mesh.Nelems();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
  AssembleConduction(f, subdomains, ThermalConductivity);
}

void FEM_Matrix::AddMass_mult(std::vector<double> &f, double factor)
{
  const AssemblyReport report("AddMass_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  const int nelem = _mesh.Nelems();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
  AssembleHeatCapacity(f, subdomains, factor, VolumetricHeatCapacity);
}

void FEM_Matrix::CalculateLaplace_mult(std::vector<double> &f,
                                       const std::vector<double> &conductivity)
{
  const AssemblyReport report("CalculateLaplace_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  const int nelem = _mesh.Nelems();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
  AssembleConduction(f, subdomains, [&conductivity](int sd) {
    FEM_PRECONDITION(0 <= sd && sd < static_cast<int>(conductivity.size()));
    return conductivity[sd];
  });
}

void FEM_Matrix::AddMass_mult(std::vector<double> &f, double factor,
                              const std::vector<double> &heat_capacity)
{
  const AssemblyReport report("AddMass_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  const int nelem = _mesh.Nelems();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
  AssembleHeatCapacity(f, subdomains, factor, [&heat_capacity](int sd) {
    FEM_PRECONDITION(0 <= sd && sd < static_cast<int>(heat_capacity.size()));
    return heat_capacity[sd];
  });
}

void FEM_Matrix::CalculateLaplace(std::vector<double> &f)
{
  const AssemblyReport report("CalculateLaplace");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  InvalidateDiag();
  std::fill(_val.begin(), _val.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);

  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::MatrixAndLoad>(
      *this, _mesh, f,
      [&](int, const int ial[3], double ske[3][3], double fe[3]) { CalcElem(ial, xc, ske, fe); });
}

void FEM_Matrix::CalculateRHS(std::vector<double> &f,
                              const std::function<double(double, double)> &source)
{
  const AssemblyReport report("CalculateRHS");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  std::fill(f.begin(), f.end(), 0.0);

  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::LoadOnly>(
      *this, _mesh, f, [&](int, const int ial[3], double[3][3], double fe[3]) {
        CalcElem_RHS(ial, xc, fe, source);
      });
}

void FEM_Matrix::ApplyRobinBC_mult(std::vector<double> &f, double u_amb)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  InvalidateDiag();
  const std::vector<int> edges = _mesh.OuterEdges();
  const std::vector<int> subdomains = _mesh.OuterEdgesSubdomains();
  const std::vector<int> nodes = _mesh.OuterEdgesNodes();
  FEM_PRECONDITION(nodes.size() == 2 * edges.size());
  FEM_PRECONDITION(subdomains.size() == edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const int b = nodes[2 * k];
    const int c = nodes[2 * k + 1];
    const double alpha = Heat_transfer_coefficient(subdomains[k]);
    const double length = AddEdgeConvection(b, c, alpha);
    f[b] += length * alpha * u_amb / 2.0;
    f[c] += length * alpha * u_amb / 2.0;
  }
}

void FEM_Matrix::AddRobinEdges(const std::vector<int> &edge_nodes,
                               const std::vector<double> &coefficient)
{
  FEM_PRECONDITION(edge_nodes.size() == 2 * coefficient.size());
  InvalidateDiag();
  for (std::size_t k = 0; k < coefficient.size(); ++k)
    AddEdgeConvection(edge_nodes[2 * k], edge_nodes[2 * k + 1], coefficient[k]);
}

double FEM_Matrix::AddEdgeConvection(int b, int c, double alpha)
{
  const std::vector<double> &xc = _mesh.GetCoords();
  const double dx = xc[2 * c] - xc[2 * b];
  const double dy = xc[2 * c + 1] - xc[2 * b + 1];
  const double length = std::sqrt(dx * dx + dy * dy);
  const int bb = fetch(b, b), cc = fetch(c, c), bc = fetch(b, c), cb = fetch(c, b);
  _val[bb] += length * alpha / 3.0;
  _val[cc] += length * alpha / 3.0;
  _val[bc] += length * alpha / 6.0;
  _val[cb] += length * alpha / 6.0;
  return length;
}

void FEM_Matrix::ApplyDirichletBC(const std::vector<double> &u, std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  InvalidateDiag();
  for (const int r : _mesh.Index_DirichletNodes()) {
    FEM_PRECONDITION(0 <= r && r < _nrows);
    for (int j = _id[r]; j < _id[r + 1]; ++j) {
      const int c = _col[j];
      if (c == r) {
        _val[j] = 1.0;
        f[r] = u[r];
      } else {
        // Moving the known value into the right-hand side keeps the matrix symmetric.
        const int q = fetch(c, r);
        f[c] -= _val[q] * u[r];
        _val[q] = 0.0;
        _val[j] = 0.0;
      }
    }
  }
}

void FEM_Matrix::AddElem_3(const int ial[3], const double ske[3][3], const double fe[3],
                           std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  InvalidateDiag();
  const bool alone = works_alone();
  for (int i = 0; i < 3; ++i) {
    const int r = ial[i];
    int position[3];
    element_row_positions(*this, r, ial, position);
    for (int j = 0; j < 3; ++j) team_add(_val[position[j]], ske[i][j], alone);
    team_add(f[r], fe[i], alone);
  }
}

void FEM_Matrix::AddElemRHS_3(const int ial[3], const double fe[3], std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const bool alone = works_alone();
  for (int i = 0; i < 3; ++i) {
    FEM_PRECONDITION(0 <= ial[i] && ial[i] < _nrows);
    team_add(f[ial[i]], fe[i], alone);
  }
}

void FEM_Matrix::GetDiag(std::vector<double> &d) const { GetDiag_M(d); }
