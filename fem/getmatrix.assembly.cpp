// Assembly of the heat system on a FEM matrix: the material table, the
// element loops, the convective and Dirichlet boundary conditions, and the
// atomic addition of element contributions.
#include "getmatrix.h"

#include "console.h"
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

namespace fem {

namespace {

// Heading and timing frame of the element loops.
class AssemblyReport {
public:
  explicit AssemblyReport(const char *name) : _start(omp_get_wtime())
  {
    console() << "\n############   FEM_Matrix::" << name << " " << std::flush;
  }
  ~AssemblyReport()
  {
    console() << "finished in  " << omp_get_wtime() - _start << " sec.    ########\n" << std::flush;
  }

private:
  double _start;
};

// What the element loop adds at the nodes of an element.
enum class ElementPart { MatrixAndLoad, MatrixOnly, LoadOnly };

// The one element loop of the assembly routines, its blocks of elements
// shared out in static blocks to a parallel region of its own, as large as
// the element count is worth (one thread: no region, plain additions):
// kernel(e, ial, ske, fe) fills in the element matrix and load of element e
// (both start at zero), and the loop adds the chosen part of them into K and
// f, element by element in the order of the elements, a block of them per
// call (AddElements_3).
template <ElementPart part, class ElementKernel>
void assemble_elements(FEM_Matrix &K, const Mesh &mesh, std::vector<double> &f,
                       const ElementKernel &kernel)
{
  const int nelem = mesh.Nelems();
  const std::vector<int> &ia = mesh.GetConnectivity();
  constexpr int block_size = FEM_Matrix::elements_per_block;
  const auto add_block = [&](int block) {
    const int first = block * block_size;
    const int count = std::min(block_size, nelem - first);
    const int *const ial = &ia[3 * static_cast<std::size_t>(first)];
    double ske[block_size][3][3] = {};
    double fe[block_size][3] = {};
    for (int k = 0; k < count; ++k) kernel(first + k, ial + 3 * k, ske[k], fe[k]);
    if constexpr (part == ElementPart::MatrixAndLoad) K.AddElements_3(count, ial, &ske[0][0][0], &fe[0][0], f);
    else if constexpr (part == ElementPart::MatrixOnly) K.AddElementMatrices_3(count, ial, &ske[0][0][0]);
    else K.AddElementLoads_3(count, ial, &fe[0][0], f);
  };
  const int nblocks = (nelem + block_size - 1) / block_size;
  parallel_for(team_size_for(nelem, min_elements_per_thread), nblocks, add_block);
}

} // namespace

template <class Material>
void FEM_Matrix::AssembleConduction(std::vector<double> &f, const std::vector<int> &subdomains,
                                    const Material &conductivity)
{
  InvalidateDiag();
  std::fill(_val.begin(), _val.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);
  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::MatrixOnly>(
      *this, _mesh, f, [&](int e, const int ial[3], double ske[3][3], double[3]) {
        CalcElemSpecific(ial, xc, conductivity(subdomains[e]), ske);
      });
}

template <class Material>
void FEM_Matrix::AssembleHeatCapacity(std::vector<double> &f, const std::vector<int> &subdomains,
                                      double factor, const Material &heat_capacity)
{
  const double *const xc = _mesh.GetCoords().data();
  assemble_elements<ElementPart::MatrixOnly>(
      *this, _mesh, f, [&](int e, const int ial[3], double ske[3][3], double[3]) {
        CalcElem_MasseSpecific(ial, xc, heat_capacity(subdomains[e]) * factor, ske);
      });
}

// The checks stay in the four entries, whose names their messages give.

void FEM_Matrix::CalculateLaplace_mult(std::vector<double> &f,
                                       const std::vector<double> &conductivity)
{
  const AssemblyReport report("CalculateLaplace_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> &subdomains = _mesh.ElementSubdomains();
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
  const std::vector<int> &subdomains = _mesh.ElementSubdomains();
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

void FEM_Matrix::ClearValues()
{
  InvalidateDiag();
  std::fill(_val.begin(), _val.end(), 0.0);
}

void FEM_Matrix::AddElementMatrices(
    const std::function<void(int e, const int ial[3], double ske[3][3])> &kernel)
{
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  InvalidateDiag();
  std::vector<double> unused;
  assemble_elements<ElementPart::MatrixOnly>(
      *this, _mesh, unused,
      [&kernel](int e, const int ial[3], double ske[3][3], double[3]) { kernel(e, ial, ske); });
}

void FEM_Matrix::ApplyRobinBC_mult(std::vector<double> &f, double u_amb,
                                   const std::function<double(int sd)> &alpha_of)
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
    const double alpha = alpha_of(subdomains[k]);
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

void FEM_Matrix::AddEdgeMatrix(int b, int c, double bb, double cc, double bc)
{
  InvalidateDiag();
  const int pbb = fetch(b, b), pcc = fetch(c, c), pbc = fetch(b, c), pcb = fetch(c, b);
  _val[pbb] += bb;
  _val[pcc] += cc;
  _val[pbc] += bc;
  _val[pcb] += bc;
}

void FEM_Matrix::AddToDiagonal(int b, double value)
{
  InvalidateDiag();
  _val[fetch(b, b)] += value;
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
  AddElements_3(1, ial, &ske[0][0], fe, f);
}

void FEM_Matrix::AddElements_3(int count, const int ial[], const double ske[], const double fe[],
                               std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  AddElementMatrices_3(count, ial, ske);
  AddElementLoads_3(count, ial, fe, f);
}

void FEM_Matrix::AddElementMatrices_3(int count, const int ial[], const double ske[])
{
  FEM_PRECONDITION(count >= 0);
  InvalidateDiag();
  const bool alone = works_alone();
  double *const values = _val.data();
  for (int first = 0; first < count; first += elements_per_block) {
    const int block = std::min(elements_per_block, count - first);
    const int *const nodes = ial + 3 * first;
    int position[elements_per_block * 9];
    FindElementEntries(block, nodes, position);
    const double *const matrices = ske + 9 * first;
    if (alone)
      for (int q = 0; q < 9 * block; ++q) values[position[q]] += matrices[q];
    else
      for (int q = 0; q < 9 * block; ++q) atomic_add(values[position[q]], matrices[q]);
  }
}

void FEM_Matrix::FindElementEntries(int count, const int ial[], int position[]) const
{
  // Each row in one scan that selects without branching (a search per entry
  // mispredicts where it stops, nine times per element), and all rows of the
  // block before any value is added: a value whose address waits for a scan
  // holds up the scans behind it (the one-thread element loop at 10^6 rows
  // took a quarter longer so). The scan asks for the row's values, which the
  // additions then find in the cache.
  const int *const row_start = _id.data();
  const int *const column = _col.data();
  int missing = 0;
  for (int k = 0; k < count; ++k) {
    const int a = ial[3 * k], b = ial[3 * k + 1], c = ial[3 * k + 2];
    for (int i = 0; i < 3; ++i) {
      const int row = ial[3 * k + i];
      FEM_PRECONDITION(row >= 0 && row < _nrows);
      __builtin_prefetch(_val.data() + row_start[row], 1);
      int at_a = -1, at_b = -1, at_c = -1;
      for (int p = row_start[row]; p < row_start[row + 1]; ++p) {
        const int col = column[p];
        at_a = col == a ? p : at_a;
        at_b = col == b ? p : at_b;
        at_c = col == c ? p : at_c;
      }
      int *const entry = position + 9 * k + 3 * i;
      entry[0] = at_a;
      entry[1] = at_b;
      entry[2] = at_c;
      missing |= at_a | at_b | at_c;
    }
  }
  // An entry outside the pattern stops the program as fetch does.
  if (missing < 0)
    for (int q = 0; q < 9 * count; ++q)
      if (position[q] < 0) position[q] = fetch(ial[q / 3], ial[3 * (q / 9) + q % 3]);
}

void FEM_Matrix::AddElemRHS_3(const int ial[3], const double fe[3], std::vector<double> &f)
{
  for (int i = 0; i < 3; ++i) FEM_PRECONDITION(0 <= ial[i] && ial[i] < _nrows);
  AddElementLoads_3(1, ial, fe, f);
}

void FEM_Matrix::AddElementLoads_3(int count, const int ial[], const double fe[],
                                   std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  FEM_PRECONDITION(count >= 0);
  double *const load = f.data();
  for (int q = 0; q < 3 * count; ++q) FEM_PRECONDITION(0 <= ial[q] && ial[q] < _nrows);
  if (works_alone())
    for (int q = 0; q < 3 * count; ++q) load[ial[q]] += fe[q];
  else
    for (int q = 0; q < 3 * count; ++q) atomic_add(load[ial[q]], fe[q]);
}

void FEM_Matrix::GetDiag(std::vector<double> &d) const { GetDiag_M(d); }

} // namespace fem
