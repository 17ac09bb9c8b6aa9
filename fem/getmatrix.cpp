#include "getmatrix.h"

#include "binaryIO.h"
#include "geom.h"
#include "omp_policy.h"
#include "precondition.h"
#include "vdop.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <list>
#include <sstream>

namespace {

// Messages found inside parallel loops are written in one piece, so lines of
// different threads do not interleave.
template <class... Parts> void print_line(const Parts &...parts)
{
  std::ostringstream line;
  (line << ... << parts) << '\n';
  std::cout << line.str() << std::flush;
}

// Material data per subdomain; subdomain 1 is the coffee.
constexpr int kSubdomains = 3;
constexpr double kThermalConductivity[kSubdomains] = {6.0, 0.6, 0.026};
constexpr double kVolumetricHeatCapacity[kSubdomains] = {2.0e6, 4.184e6, 1200.0};

// Twice the area of the triangle (absolute Jacobian determinant).
double twice_area(const int ial[3], const double xc[])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  return std::abs((x1 - x2) * (y3 - y1) - (x3 - x1) * (y1 - y2));
}

// ske[i][j] = (e_i . e_j) * s with e_i the edge vector opposite corner i.
void scaled_stiffness(const int ial[3], const double xc[], double s, double ske[3][3])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  const double ex[3] = {x2 - x3, x3 - x1, x1 - x2};
  const double ey[3] = {y2 - y3, y3 - y1, y1 - y2};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] = (ex[i] * ex[j] + ey[i] * ey[j]) * s;
}

// All three entries: the source at the centroid times a third of the area.
template <class Source>
void centroid_load(const int ial[3], const double xc[], const Source &source, double fe[3])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  const double xs = (x3 + (x1 + x2)) / 3.0;
  const double ys = (y3 + (y1 + y2)) / 3.0;
  const double value = source(xs, ys) * (twice_area(ial, xc) * 0.5) / 3.0;
  fe[0] = fe[1] = fe[2] = value;
}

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

} // namespace

// ---------------------------------------------------------------- Matrix

Matrix::Matrix(int nrows, int ncols) : _nrows(nrows), _ncols(ncols), _dd() {}

Matrix::~Matrix() = default;

void Matrix::JacobiSmoother(const std::vector<double> &, std::vector<double> &,
                            std::vector<double> &, int, double, bool) const
{
  std::cout << "ERROR in Matrix::JacobiSmoother" << std::endl;
  const bool matrix_provides_a_smoother = false;
  FEM_PRECONDITION(matrix_provides_a_smoother);
}

const std::vector<double> &Matrix::GetDiag() const
{
  // Every thread tests the cache before the barrier and nobody fills it
  // before all have passed it, so the whole team takes the same branch.
  if (_dd.empty()) {
#pragma omp barrier
#pragma omp single
    _dd.resize(Nrows());
    GetDiag(_dd);
  }
  FEM_PRECONDITION(static_cast<int>(_dd.size()) == Nrows());
  return _dd;
}

// ------------------------------------------------------------ CRS_Matrix

CRS_Matrix::CRS_Matrix() : Matrix(0, 0), _nnz(0), _id(), _col(), _val() {}

CRS_Matrix::CRS_Matrix(const std::string &file) : CRS_Matrix()
{
  readBinary(file);
  _nrows = static_cast<int>(_id.size()) - 1;
  _ncols = _nrows;
  _nnz = _id[_nrows];
  // A matrix from file is square; a column outside it would be read past
  // the end of every vector the matrix is applied to.
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k)
      if (_col[k] < 0 || _col[k] >= _ncols)
        input_error(file, "entry " + std::to_string(k) + " (row " + std::to_string(i) +
                              ") has column " + std::to_string(_col[k]) +
                              ", expected 0 to " + std::to_string(_ncols - 1));
}

CRS_Matrix::~CRS_Matrix() = default;

void CRS_Matrix::Debug() const
{
  std::cout << "\nMatrix  (" << _nrows << " x " << _ncols
            << "  with  nnz = " << (_id.empty() ? 0 : _id[_nrows]) << ")\n";
  for (int i = 0; i < _nrows; ++i) {
    std::cout << "Row " << i << " : ";
    for (int k = _id[i]; k < _id[i + 1]; ++k)
      std::cout << "[" << std::setw(2) << _col[k] << "]  " << std::setw(4) << _val[k] << "  ";
    std::cout << std::endl;
  }
}

void CRS_Matrix::GetDiag(std::vector<double> &d) const
{
  const int n = std::min(_nrows, _ncols);
  FEM_PRECONDITION(static_cast<int>(d.size()) == n);
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) d[i] = _val[fetch(i, i)];
  print_line(">>>>> CRS_Matrix::GetDiag  <<<<<");
}

void CRS_Matrix::Mult(std::vector<double> &w, const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  const auto row_product = [&](int i) {
    double sum = 0.0;
    for (int j = _id[i]; j < _id[i + 1]; ++j) sum += _val[j] * u[_col[j]];
    w[i] = sum;
  };
  if (_nnz < min_parallel_matrix_entries) {
    for (int i = 0; i < _nrows; ++i) row_product(i);
    return;
  }
#pragma omp parallel for schedule(static)
  for (int i = 0; i < _nrows; ++i) row_product(i);
}

void CRS_Matrix::Defect(std::vector<double> &w, const std::vector<double> &f,
                        const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  FEM_PRECONDITION(w.size() == f.size());
#pragma omp for schedule(static)
  for (int i = 0; i < _nrows; ++i) {
    double wi = f[i];
    for (int j = _id[i]; j < _id[i + 1]; ++j) wi -= _val[j] * u[_col[j]];
    w[i] = wi;
  }
}

void CRS_Matrix::JacobiSmoother(const std::vector<double> &f, std::vector<double> &u,
                                std::vector<double> &r, int nsmooth, double omega,
                                bool zero) const
{
  FEM_PRECONDITION(_ncols == _nrows);
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(r.size()) == _nrows);
  FEM_PRECONDITION(r.size() == f.size());
  const std::vector<double> &D = GetDiag();

  int sweeps = nsmooth;
  if (zero) {
#pragma omp for schedule(static)
    for (int i = 0; i < _nrows; ++i) u[i] = f[i] * omega / D[i];
    sweeps = nsmooth - 1;
  }
  for (int s = 0; s < sweeps; ++s) {
#pragma omp for schedule(static)
    for (int i = 0; i < _nrows; ++i) {
      double ri = f[i];
      for (int j = _id[i]; j < _id[i + 1]; ++j) ri -= _val[j] * u[_col[j]];
      r[i] = ri;
    }
#pragma omp for schedule(static)
    for (int i = 0; i < _nrows; ++i) u[i] = u[i] + r[i] * omega / D[i];
  }
}

int CRS_Matrix::fetch(int row, int col) const
{
  FEM_PRECONDITION(row >= 0 && row < _nrows);
  for (int p = _id[row]; p < _id[row + 1]; ++p)
    if (_col[p] == col) return p;
  print_line("No column  ", col, "  in row  ", row);
  const bool entry_in_pattern = false;
  FEM_PRECONDITION(entry_in_pattern);
}

bool CRS_Matrix::Compare2Old(int n, const int id[], const int ik[], const double sk[]) const
{
  // Without a row count the arrays cannot be sized, so nothing is read.
  const long other_nnz = (n >= 0) ? id[n] : -1;
  const auto report = [](bool same, const char *label) {
    if (!same) std::cout << "#########   Error: " << label << std::endl;
    return same;
  };
  bool same = report(n == _nrows, "number of rows");
  same = report(other_nnz == _nnz, "number of non zero elements") && same;
  same = report(n >= 0 && static_cast<std::size_t>(n) + 1 == _id.size() &&
                    std::equal(_id.begin(), _id.end(), id),
                "row starts") && same;
  same = report(other_nnz >= 0 && static_cast<std::size_t>(other_nnz) == _col.size() &&
                    std::equal(_col.begin(), _col.end(), ik),
                "column indices") && same;
  same = report(other_nnz >= 0 && static_cast<std::size_t>(other_nnz) == _val.size() &&
                    std::equal(_val.begin(), _val.end(), sk),
                "values") && same;
  return same;
}

void CRS_Matrix::writeBinary(const std::string &file) const
{
  std::vector<int> cnt(_id.empty() ? 0 : _id.size() - 1);
  for (std::size_t i = 0; i < cnt.size(); ++i) cnt[i] = _id[i + 1] - _id[i];
  write_binMatrix(file, cnt, _col, _val);
}

void CRS_Matrix::readBinary(const std::string &file)
{
  std::vector<int> cnt;
  read_binMatrix(file, cnt, _col, _val);
  _id.assign(cnt.size() + 1, 0);
  long long start = 0;
  for (std::size_t i = 0; i < cnt.size(); ++i) {
    if (cnt[i] < 0)
      input_error(file, "row " + std::to_string(i) + " has a negative entry count " +
                            std::to_string(cnt[i]));
    start += cnt[i];
    if (start > static_cast<long long>(_col.size()))
      input_error(file, "the entry counts of rows 0 to " + std::to_string(i) + " add up to " +
                            std::to_string(start) + ", but the file holds only " +
                            std::to_string(_col.size()) + " column indices");
    _id[i + 1] = static_cast<int>(start);
  }
  if (start != static_cast<long long>(_col.size()) || _col.size() != _val.size())
    input_error(file, "the row entry counts add up to " + std::to_string(start) +
                          ", but the file holds " + std::to_string(_col.size()) +
                          " column indices and " + std::to_string(_val.size()) + " values");
}

// ------------------------------------------------------ property checks

bool CRS_Matrix::CheckSymmetry() const
{
  std::cout << "+++  Check matrix symmetry  +++" << std::endl;
  bool symmetric = true;
#pragma omp parallel for schedule(static) reduction(&& : symmetric)
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      const int j = _col[k];
      const int p = fetch(j, i);
      if (std::abs(_val[k] - _val[p]) > 1e-13) {
        print_line("Matrix has non-symmetric entries at (", i, ",", j, ")");
        symmetric = false;
      }
    }
  return symmetric;
}

bool CRS_Matrix::CheckRowSum() const
{
  std::cout << "+++  Check row sum  +++" << std::endl;
  const std::vector<double> ones(Ncols(), 1.0);
  std::vector<double> w(Nrows());
  Mult(w, ones);
  const int n = static_cast<int>(w.size());
  bool zero_sums = true;
#pragma omp parallel for schedule(static) reduction(&& : zero_sums)
  for (int i = 0; i < n; ++i)
    if (std::abs(w[i]) > 1e-14) {
      print_line("!! Nonzero row ", i, " : sum = ", w[i]);
      zero_sums = false;
    }
  return zero_sums;
}

bool CRS_Matrix::CheckMproperty() const
{
  std::cout << "+++  Check M property  +++" << std::endl;
  bool m_property = true;
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      if (_col[k] == i) {
        if (!(_val[k] > 0.0)) {
          std::cout << "## negative diag in row " << i << " : " << _val[k] << std::endl;
          m_property = false;
        }
      } else if (_val[k] > 0.0) {
        m_property = false;
      }
    }
  return m_property;
}

bool CRS_Matrix::ForceMproperty()
{
  std::cout << "+++  Force M property  +++" << std::endl;
  bool moved = false;
#pragma omp parallel for schedule(static) reduction(|| : moved)
  for (int i = 0; i < _nrows; ++i) {
    double moved_sum = 0.0;
    int diagonal = -1;
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      if (_col[k] == i) {
        diagonal = k;
      } else if (_val[k] > 0.0) {
        moved_sum += _val[k];
        _val[k] = 0.0;
        moved = true;
      }
    }
    FEM_PRECONDITION(diagonal >= 0);
    _val[diagonal] += moved_sum;
  }
  return moved;
}

bool CRS_Matrix::CheckMatrix() const
{
  if (!CheckSymmetry()) std::cout << " !!!!  N O   S Y M M E T R Y" << std::endl;
  const bool zero_sums = CheckRowSum();
  if (!zero_sums) std::cout << " !!!!  R O W   S U M   E R R O R" << std::endl;
  const bool m_property = CheckMproperty();
  if (!m_property) std::cout << " !!!!  N O   M - M A T R I X" << std::endl;
  return zero_sums && m_property;
}

void CRS_Matrix::GetDiag_M(std::vector<double> &d) const
{
  const int n = std::min(_nrows, _ncols);
#pragma omp single
  FEM_PRECONDITION(static_cast<int>(d.size()) == n);
#pragma omp for schedule(static)
  for (int i = 0; i < n; ++i) {
    double off_diagonal = 0.0;
    double diagonal = -1.0;
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      if (_col[k] == i) diagonal = _val[k];
      else off_diagonal += std::abs(_val[k]);
    }
    d[i] = (diagonal > off_diagonal) ? diagonal : off_diagonal;
  }
#pragma omp master
  std::cout << "<<<<<<<  GetDiag_M (finished)   >>>>>>>>>" << std::endl;
}

// ------------------------------------------------------------ FEM_Matrix

FEM_Matrix::FEM_Matrix(const Mesh &mesh) : CRS_Matrix(), _mesh(mesh)
{
  Derive_Matrix_Pattern();
}

FEM_Matrix::~FEM_Matrix() = default;

void FEM_Matrix::Derive_Matrix_Pattern()
{
  Derive_Matrix_Pattern_fast();
  CheckRowSum();
}

void FEM_Matrix::Derive_Matrix_Pattern_fast()
{
  std::cout << "\n############   FEM_Matrix::Derive_Matrix_Pattern " << std::flush;
  const MyTimer timer;
  const int nelem = _mesh.Nelems();
  const int ndof_e = _mesh.NdofsElement();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const long nentries = static_cast<long>(nelem) * ndof_e;
  FEM_PRECONDITION(nentries > 0 && nentries <= static_cast<long>(ia.size()));
  const auto [smallest, largest] = std::minmax_element(ia.begin(), ia.begin() + nentries);
  FEM_PRECONDITION(*smallest == 0);
  _nrows = *largest + 1;

  _id.resize(_nrows + 1);
  const std::vector<std::vector<int>> graph = _mesh.Node2NodeGraph();
  FEM_PRECONDITION(static_cast<int>(graph.size()) == _nrows);
  _nnz = 0;
  _id[0] = 0;
  for (int i = 0; i < _nrows; ++i) {
    const int length = static_cast<int>(graph[i].size());
    _id[i + 1] = _id[i] + length;
    _nnz += length;
  }
  FEM_PRECONDITION(_nnz == _id[_nrows]);

  _val.assign(_nnz, 0.0);
  _col.resize(_nnz);
  for (int i = 0; i < _nrows; ++i) std::copy(graph[i].begin(), graph[i].end(), _col.begin() + _id[i]);
  _ncols = *std::max_element(_col.begin(), _col.end()) + 1;
  FEM_PRECONDITION(_ncols == _nrows);
  std::cout << "finished in  " << timer.toc() << " sec.    ########\n" << std::flush;
}

void FEM_Matrix::Derive_Matrix_Pattern_slow()
{
  std::cout << "\n############   FEM_Matrix::Derive_Matrix_Pattern slow " << std::flush;
  const std::clock_t start = std::clock();
  const int nelem = _mesh.Nelems();
  const int ndof_e = _mesh.NdofsElement();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const long nentries = static_cast<long>(nelem) * ndof_e;
  FEM_PRECONDITION(nentries > 0 && nentries <= static_cast<long>(ia.size()));
  const auto [smallest, largest] = std::minmax_element(ia.begin(), ia.begin() + nentries);
  FEM_PRECONDITION(*smallest == 0);
  _nrows = *largest + 1;

  std::vector<std::list<int>> rows(_nrows);
  for (int e = 0; e < nelem; ++e) {
    const int *element = &ia[static_cast<std::size_t>(e) * ndof_e];
    for (int m = 0; m < ndof_e; ++m)
      rows[element[m]].insert(rows[element[m]].end(), element, element + ndof_e);
  }
  _nnz = 0;
  for (std::list<int> &row : rows) {
    row.sort();
    row.unique();
    _nnz += static_cast<int>(row.size());
  }

  _id.resize(_nrows + 1);
  _col.resize(_nnz);
  _id[0] = 0;
  for (int j = 0; j < _nrows; ++j) {
    _id[j + 1] = _id[j] + static_cast<int>(rows[j].size());
    std::copy(rows[j].begin(), rows[j].end(), _col.begin() + _id[j]);
  }
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  _val.resize(_nnz);
  _ncols = *std::max_element(_col.begin(), _col.end()) + 1;
  FEM_PRECONDITION(_ncols == _nrows);
  std::cout << "finished in  " << static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC
            << " sec.    ########\n" << std::flush;
}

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

void FEM_Matrix::CalculateLaplace_mult(std::vector<double> &f)
{
  const AssemblyReport report("CalculateLaplace_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  std::fill(_val.begin(), _val.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);

  const int nelem = _mesh.Nelems();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const std::vector<double> &xc = _mesh.GetCoords();
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
#pragma omp parallel for schedule(static)
  for (int e = 0; e < nelem; ++e) {
    const int *ial = &ia[3 * e];
    double ske[3][3];
    const double fe[3] = {0.0, 0.0, 0.0};
    CalcElemSpecific(ial, xc.data(), ThermalConductivity(subdomains[e]), ske);
    AddElem_3(ial, ske, fe, f);
  }
}

void FEM_Matrix::AddMass_mult(std::vector<double> &f, double factor)
{
  const AssemblyReport report("AddMass_mult");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);

  const int nelem = _mesh.Nelems();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const std::vector<double> &xc = _mesh.GetCoords();
  const std::vector<int> subdomains = _mesh.ElementSubdomains();
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == nelem);
#pragma omp parallel for schedule(static)
  for (int e = 0; e < nelem; ++e) {
    const int *ial = &ia[3 * e];
    double ske[3][3];
    const double fe[3] = {0.0, 0.0, 0.0};
    CalcElem_MasseSpecific(ial, xc.data(), VolumetricHeatCapacity(subdomains[e]) * factor, ske);
    AddElem_3(ial, ske, fe, f);
  }
}

void FEM_Matrix::CalculateLaplace(std::vector<double> &f)
{
  const AssemblyReport report("CalculateLaplace");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  std::fill(_val.begin(), _val.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);

  const int nelem = _mesh.Nelems();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const std::vector<double> &xc = _mesh.GetCoords();
#pragma omp parallel for schedule(static)
  for (int e = 0; e < nelem; ++e) {
    const int *ial = &ia[3 * e];
    double ske[3][3];
    double fe[3];
    CalcElem(ial, xc.data(), ske, fe);
    AddElem_3(ial, ske, fe, f);
  }
}

void FEM_Matrix::CalculateRHS(std::vector<double> &f,
                              const std::function<double(double, double)> &source)
{
  const AssemblyReport report("CalculateRHS");
  FEM_PRECONDITION(_mesh.NdofsElement() == 3);
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  std::fill(f.begin(), f.end(), 0.0);

  const int nelem = _mesh.Nelems();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  const std::vector<double> &xc = _mesh.GetCoords();
#pragma omp parallel for schedule(static)
  for (int e = 0; e < nelem; ++e) {
    const int *ial = &ia[3 * e];
    double fe[3];
    CalcElem_RHS(ial, xc.data(), fe, source);
    AddElemRHS_3(ial, fe, f);
  }
}

void FEM_Matrix::ApplyRobinBC_mult(std::vector<double> &f, double u_amb)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  const std::vector<int> edges = _mesh.OuterEdges();
  const std::vector<int> subdomains = _mesh.OuterEdgesSubdomains();
  const std::vector<int> nodes = _mesh.OuterEdgesNodes();
  FEM_PRECONDITION(nodes.size() == 2 * edges.size());
  FEM_PRECONDITION(subdomains.size() == edges.size());
  const std::vector<double> &xc = _mesh.GetCoords();
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const int b = nodes[2 * k];
    const int c = nodes[2 * k + 1];
    const double alpha = Heat_transfer_coefficient(subdomains[k]);
    const double dx = xc[2 * c] - xc[2 * b];
    const double dy = xc[2 * c + 1] - xc[2 * b + 1];
    const double length = std::sqrt(dx * dx + dy * dy);
    const int bb = fetch(b, b), cc = fetch(c, c), bc = fetch(b, c), cb = fetch(c, b);
    _val[bb] += length * alpha / 3.0;
    _val[cc] += length * alpha / 3.0;
    _val[bc] += length * alpha / 6.0;
    _val[cb] += length * alpha / 6.0;
    f[b] += length * alpha * u_amb / 2.0;
    f[c] += length * alpha * u_amb / 2.0;
  }
}

void FEM_Matrix::ApplyDirichletBC(const std::vector<double> &u, std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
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
  for (int i = 0; i < 3; ++i) {
    const int r = ial[i];
    for (int j = 0; j < 3; ++j) atomic_add(_val[fetch(r, ial[j])], ske[i][j]);
    atomic_add(f[r], fe[i]);
  }
}

void FEM_Matrix::AddElemRHS_3(const int ial[3], const double fe[3], std::vector<double> &f)
{
  FEM_PRECONDITION(static_cast<int>(f.size()) == _nrows);
  for (int i = 0; i < 3; ++i) {
    FEM_PRECONDITION(0 <= ial[i] && ial[i] < _nrows);
    atomic_add(f[ial[i]], fe[i]);
  }
}

void FEM_Matrix::GetDiag(std::vector<double> &d) const { GetDiag_M(d); }

// ------------------------------------------------------ element routines

void CalcElem(const int ial[3], const double xc[], double ske[3][3], double fe[3])
{
  scaled_stiffness(ial, xc, 0.5 / twice_area(ial, xc), ske);
  centroid_load(ial, xc, fNice, fe);
}

void CalcElemSpecific(const int ial[3], const double xc[], double lambda, double ske[3][3])
{
  scaled_stiffness(ial, xc, (0.5 * lambda) / twice_area(ial, xc), ske);
}

void CalcElem_RHS(const int ial[3], const double xc[], double fe[3],
                  const std::function<double(double, double)> &source)
{
  centroid_load(ial, xc, source, fe);
}

void CalcElem_Masse(const int ial[3], const double xc[], double ske[3][3])
{
  const double jacobian = twice_area(ial, xc);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] += (i == j) ? jacobian / 12.0 : jacobian / 24.0;
}

void CalcElem_MasseSpecific(const int ial[3], const double xc[], double c, double ske[3][3])
{
  const double jacobian = twice_area(ial, xc);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] = (i == j) ? c * jacobian / 12.0 : c * jacobian / 24.0;
}

double fNice(double x, double y)
{
  return std::sin(7.853981633974483 * y) * (61.685027506808495 * x * x - 2.0);
}

// --------------------------------------------------------------- MyTimer

MyTimer::MyTimer() : _start(std::chrono::system_clock::now()) {}

double MyTimer::toc() const
{
  const auto elapsed = std::chrono::system_clock::now() - _start;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9;
}

// ============================================ grid transfer between mesh levels

BisectInterpolation::BisectInterpolation() : Matrix(0, 0), _iv(), _vv() {}

BisectInterpolation::BisectInterpolation(const std::vector<int> &fathers)
    : Matrix(static_cast<int>(fathers.size() / 2),
             fathers.empty() ? 0 : *std::max_element(fathers.begin(), fathers.end()) + 1),
      _iv(fathers), _vv(fathers.size(), 0.5)
{
  for (const int father : fathers) FEM_PRECONDITION(father >= 0);
}

BisectInterpolation::~BisectInterpolation() = default;

void BisectInterpolation::Debug() const
{
  for (int i = 0; i < _nrows; ++i)
    std::cout << i << " : fathers(" << _iv[2 * i] << "," << _iv[2 * i + 1] << ")    weights("
              << _vv[2 * i] << "," << _vv[2 * i + 1] << ")" << std::endl;
  std::cout << std::endl;
}

void BisectInterpolation::GetDiag(std::vector<double> &d) const
{
  FEM_PRECONDITION(static_cast<int>(d.size()) == _nrows);
  for (int i = 0; i < _nrows; ++i) d[i] = (_iv[2 * i] == _iv[2 * i + 1]) ? 1.0 : 0.0;
}

void BisectInterpolation::Mult(std::vector<double> &wf, const std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
#pragma omp for schedule(static)
  for (int i = 0; i < _nrows; ++i)
    wf[i] = _vv[2 * i] * uc[_iv[2 * i]] + _vv[2 * i + 1] * uc[_iv[2 * i + 1]];
}

void BisectInterpolation::Defect(std::vector<double> &w, const std::vector<double> &f,
                                 const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(f.size() == w.size());
  for (int i = 0; i < _nrows; ++i)
    w[i] = f[i] - _vv[2 * i] * u[_iv[2 * i]] - _vv[2 * i + 1] * u[_iv[2 * i + 1]];
}

int BisectInterpolation::fetch(int row, int col) const
{
  FEM_PRECONDITION(0 <= row && row < _nrows);
  int position = -1;
  if (col == _iv[2 * row]) position = 2 * row;
  if (col == _iv[2 * row + 1]) position = 2 * row + 1;
  const bool col_is_father_of_row = position >= 0;
  FEM_PRECONDITION(col_is_father_of_row);
  return position;
}

void BisectInterpolation::MultT(const std::vector<double> &wf, std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(_iv.size()) == 2 * _nrows);
  FEM_PRECONDITION(static_cast<int>(_vv.size()) == 2 * _nrows);
#pragma omp for schedule(static)
  for (int k = 0; k < _ncols; ++k) uc[k] = 0.0;
  // Neighbouring fine nodes, and both entries of an old node, meet in one coarse entry.
#pragma omp for schedule(static)
  for (int i = 0; i < _nrows; ++i) {
    const double x = wf[i];
    atomic_add(uc[_iv[2 * i]], _vv[2 * i] * x);
    atomic_add(uc[_iv[2 * i + 1]], _vv[2 * i + 1] * x);
  }
}

void BisectInterpolation::MultT_Full(const std::vector<double> &wf,
                                     std::vector<double> &uc) const
{
  FEM_PRECONDITION(static_cast<int>(wf.size()) == _nrows);
  FEM_PRECONDITION(static_cast<int>(uc.size()) == _ncols);
  std::fill(uc.begin(), uc.end(), 0.0);
  std::vector<double> weight_sum(uc.size(), 0.0);
  for (int j = 0; j < _nrows; ++j) {
    const int a = _iv[2 * j];
    const int b = _iv[2 * j + 1];
    const double x = wf[j];
    if (a != b) {
      uc[a] += _vv[2 * j] * x;
      uc[b] += _vv[2 * j + 1] * x;
      weight_sum[a] += _vv[2 * j];
      weight_sum[b] += _vv[2 * j + 1];
    } else {
      uc[a] += 2.0 * _vv[2 * j] * x;
      weight_sum[a] += 2.0 * _vv[2 * j];
    }
  }
  for (std::size_t k = 0; k < uc.size(); ++k) uc[k] /= weight_sum[k];
}

BisectIntDirichlet::BisectIntDirichlet(const std::vector<int> &fathers,
                                       std::vector<int> dirichletNodes)
    : BisectInterpolation(fathers), _dirichletNodes(std::move(dirichletNodes))
{
}

BisectIntDirichlet::~BisectIntDirichlet() = default;

void BisectIntDirichlet::MultT(const std::vector<double> &wf, std::vector<double> &uc) const
{
  BisectInterpolation::MultT(wf, uc);
  // The single's closing barrier makes the zeros visible before anyone reads uc.
#pragma omp single
  for (const int k : _dirichletNodes) {
    FEM_PRECONDITION(0 <= k && k < static_cast<int>(uc.size()));
    uc[k] = 0.0;
  }
}

void DefectRestrict(const CRS_Matrix &SK, const BisectInterpolation &P, std::vector<double> &fc,
                    const std::vector<double> &ff, const std::vector<double> &uf)
{
  FEM_PRECONDITION(P.Nrows() == static_cast<int>(ff.size()));
  FEM_PRECONDITION(P.Ncols() == static_cast<int>(fc.size()));
  FEM_PRECONDITION(ff.size() == uf.size());
  FEM_PRECONDITION(P.Nrows() == SK.Nrows());
  FEM_PRECONDITION(SK.Ncols() == static_cast<int>(uf.size()));
  const int nc = P.Ncols();
#pragma omp for schedule(static)
  for (int k = 0; k < nc; ++k) fc[k] = 0.0;
  const int nf = SK.Nrows();
#pragma omp for schedule(static)
  for (int j = 0; j < nf; ++j) {
    double h = ff[j];
    for (int k = SK._id[j]; k < SK._id[j + 1]; ++k) h -= SK._val[k] * uf[SK._col[k]];
    atomic_add(fc[P._iv[2 * j]], P._vv[2 * j] * h);
    atomic_add(fc[P._iv[2 * j + 1]], P._vv[2 * j + 1] * h);
  }
}
