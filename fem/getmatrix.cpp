#include "getmatrix.h"

#include "binaryIO.h"
#include "precondition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iomanip>
#include <iostream>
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
#pragma omp parallel for schedule(static)
  for (int i = 0; i < _nrows; ++i) {
    double sum = 0.0;
    for (int j = _id[i]; j < _id[i + 1]; ++j) sum += _val[j] * u[_col[j]];
    w[i] = sum;
  }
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

// --------------------------------------------------------------- MyTimer

MyTimer::MyTimer() : _start(std::chrono::system_clock::now()) {}

double MyTimer::toc() const
{
  const auto elapsed = std::chrono::system_clock::now() - _start;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9;
}
