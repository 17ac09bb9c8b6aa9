// The compressed-row matrix: construction from a binary file, the kernels
// (product, defect, Jacobi sweeps, diagonals), entry lookup, comparison with
// plain arrays and binary file output.
#include "getmatrix.h"

#include "binaryIO.h"
#include "console.h"
#include "getmatrix.internal.h"
#include "input_error.h"
#include "omp_policy.h"
#include "precondition.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace fem {

using getmatrix_internal::print_line;

CRS_Matrix::CRS_Matrix() : Matrix(0, 0), _nnz(0), _id(), _col(), _val() {}

// Takes over the three arrays. _nnz is declared before _col, so the size of columns is read before
// its storage is moved away.
CRS_Matrix::CRS_Matrix(int nrows, int ncols, std::vector<int> row_start,
                       std::vector<int> columns, std::vector<double> values)
    : Matrix(nrows, ncols), _nnz(static_cast<int>(columns.size())), _id(std::move(row_start)),
      _col(std::move(columns)), _val(std::move(values))
{
  FEM_PRECONDITION(nrows >= 0 && ncols >= 0);
  // Even a matrix without rows needs one row start, the 0.
  FEM_PRECONDITION(static_cast<int>(_id.size()) == nrows + 1 && _id[0] == 0 && _id[nrows] == _nnz);
  FEM_PRECONDITION(_val.size() == _col.size());
  // With the first start 0 and the last _nnz, ascending starts keep every row's range inside _col
  // and _val, so the kernels can index without checks. Equal neighbours mean an empty row.
  for (int i = 0; i < nrows; ++i) FEM_PRECONDITION(_id[i] <= _id[i + 1]);
  for (const int c : _col) FEM_PRECONDITION(c >= 0 && c < ncols);
}

CRS_Matrix::CRS_Matrix(const std::string &file) : CRS_Matrix()
{
  readBinary(file);
  // readBinary fills the arrays but leaves the counts at zero, so they are derived here: row
  // starts 0, 2, 5 give 2 rows and 5 entries.
  _nrows = static_cast<int>(_id.size()) - 1;
  _ncols = _nrows;
  _nnz = _id[_nrows];
  // A matrix from file is square; a column outside it would be read past
  // the end of every vector the matrix is applied to.
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k)
      if (_col[k] < 0 || _col[k] >= _ncols)
        throw InputError(file, "", "entry " + std::to_string(k) + " (row " + std::to_string(i) +
                                       ") has column " + std::to_string(_col[k]) +
                                       ", expected 0 to " + std::to_string(_ncols - 1));
}

CRS_Matrix::~CRS_Matrix() = default;

void CRS_Matrix::Debug() const
{
  // The default matrix has no row starts at all, hence the test before the last one is read.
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
  // fetch stops on a row whose diagonal entry is not stored, so a gap never yields a made-up
  // value.
  collective_for(n, [&](int i) { d[i] = _val[fetch(i, i)]; });
  print_line(console(), ">>>>> CRS_Matrix::GetDiag  <<<<<");
}

// Shared loop of Mult and MultAdd; store decides whether the finished sum replaces w[i] or is
// added to it. Each row writes only its own w[i], so the threads need no atomic updates, but w
// must not be the same vector as u, whose entries other rows still read.
template <class Store>
void CRS_Matrix::RowProducts(std::vector<double> &w, const std::vector<double> &u, Store store) const
{
  const bool prefetch = StreamsFromMemory();
  const auto row_product = [&](int i) {
    if (prefetch) PrefetchAhead(i);
    double sum = 0.0;
    for (int j = _id[i]; j < _id[i + 1]; ++j) sum += _val[j] * u[_col[j]];
    store(w[i], sum);
  };
  // The team is sized by the stored entries, which measure the work better than the number of
  // rows.
  parallel_for(team_size_for(_nnz, min_matrix_entries_per_thread), _nrows, row_product);
}

void CRS_Matrix::Mult(std::vector<double> &w, const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  RowProducts(w, u, [](double &wi, double sum) { wi = sum; });
}

void CRS_Matrix::MultAdd(std::vector<double> &w, const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  RowProducts(w, u, [](double &wi, double sum) { wi += sum; });
}

void CRS_Matrix::Defect(std::vector<double> &w, const std::vector<double> &f,
                        const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(w.size()) == _nrows);
  FEM_PRECONDITION(w.size() == f.size());
  const bool prefetch = StreamsFromMemory();
  collective_for(_nrows, [&](int i) {
    if (prefetch) PrefetchAhead(i);
    // f[i] is read before w[i] is written and no other row uses it, so w may be the same vector as
    // f. It may not be u.
    double wi = f[i];
    for (int j = _id[i]; j < _id[i + 1]; ++j) wi -= _val[j] * u[_col[j]];
    w[i] = wi;
  });
}

// Each sweep computes the whole defect into r and then updates u. On return r holds the defect
// from before the last update, not that of the returned u; if no sweep of the loop ran, r is
// unchanged.
void CRS_Matrix::JacobiSmoother(const std::vector<double> &f, std::vector<double> &u,
                                std::vector<double> &r, int nsmooth, double omega,
                                bool zero) const
{
  FEM_PRECONDITION(_ncols == _nrows);
  FEM_PRECONDITION(static_cast<int>(u.size()) == _ncols);
  FEM_PRECONDITION(static_cast<int>(r.size()) == _nrows);
  FEM_PRECONDITION(r.size() == f.size());
  // The cache is filled through the virtual GetDiag(d), so a derived class that overrides it
  // changes the divisor used here. For FEM_Matrix that is the diagonal of GetDiag_M.
  const std::vector<double> &D = GetDiag();

  int sweeps = nsmooth;
  if (zero) {
    // For u = 0 the defect is f itself, so the first sweep needs no matrix product: f = 2, omega =
    // 0.5 and D = 4 give u = 0.25. It overwrites u even when nsmooth is 0, and counts as one of
    // the sweeps.
    collective_for(_nrows, [&](int i) { u[i] = f[i] * omega / D[i]; });
    sweeps = nsmooth - 1;
  }
  const bool prefetch = StreamsFromMemory();
  for (int s = 0; s < sweeps; ++s) {
    // Row i reads u at its neighbours, so u must stay unchanged until every row has its defect.
    // Merging this loop with the update would mix old and new values and make the result depend on
    // the row order.
    collective_for(_nrows, [&](int i) {
      if (prefetch) PrefetchAhead(i);
      double ri = f[i];
      for (int j = _id[i]; j < _id[i + 1]; ++j) ri -= _val[j] * u[_col[j]];
      r[i] = ri;
    });
    collective_for(_nrows, [&](int i) { u[i] = u[i] + r[i] * omega / D[i]; });
  }
}

void CRS_Matrix::ReportMissingEntry(int row, int col)
{
  print_line(std::cout, "No column  ", col, "  in row  ", row);
}

// Compares exactly, without a tolerance. For n >= 0 the array id must hold n + 1 values, since
// id[n] is read as the entry count even when n differs from the row count.
bool CRS_Matrix::Compare2Old(int n, const int id[], const int ik[], const double sk[]) const
{
  // Without a row count the arrays cannot be sized, so nothing is read.
  const long other_nnz = (n >= 0) ? id[n] : -1;
  const auto report = [](bool same, const char *label) {
    if (!same) std::cout << "#########   Error: " << label << std::endl;
    return same;
  };
  bool same = report(n == _nrows, "number of rows");
  // report stands left of && so that it runs, and prints, even after an earlier part has differed.
  same = report(other_nnz == _nnz, "number of non zero elements") && same;
  // The sizes are compared first, which keeps std::equal from reading past the end of the plain
  // array.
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
  // Without row starts, size() - 1 would wrap around to a huge unsigned number.
  std::vector<int> cnt(_id.empty() ? 0 : _id.size() - 1);
  // The file stores row lengths instead of starts: 0, 2, 5 is written as 2, 3, and readBinary adds
  // them up again.
  for (std::size_t i = 0; i < cnt.size(); ++i) cnt[i] = _id[i + 1] - _id[i];
  write_binMatrix(file, cnt, _col, _val);
}

void CRS_Matrix::readBinary(const std::string &file)
{
  std::vector<int> cnt, col;
  std::vector<double> val;
  read_binMatrix(file, cnt, col, val);
  std::vector<int> id(cnt.size() + 1, 0);
  // Wider than int, so that the sum cannot overflow before it is compared with the number of
  // columns.
  long long start = 0;
  for (std::size_t i = 0; i < cnt.size(); ++i) {
    if (cnt[i] < 0)
      throw InputError(file, "", "row " + std::to_string(i) + " has a negative entry count " +
                                     std::to_string(cnt[i]));
    start += cnt[i];
    if (start > static_cast<long long>(col.size()))
      throw InputError(file, "", "the entry counts of rows 0 to " + std::to_string(i) +
                                     " add up to " + std::to_string(start) +
                                     ", but the file holds only " + std::to_string(col.size()) +
                                     " column indices");
    id[i + 1] = static_cast<int>(start);
  }
  // The loop has already refused sums that are too large; this catches entries left over after the
  // last row, and a value count that differs from the column count.
  if (start != static_cast<long long>(col.size()) || col.size() != val.size())
    throw InputError(file, "", "the row entry counts add up to " + std::to_string(start) +
                                   ", but the file holds " + std::to_string(col.size()) +
                                   " column indices and " + std::to_string(val.size()) + " values");
  // Only a completely read file changes the matrix.
  InvalidateDiag();
  _id = std::move(id);
  _col = std::move(col);
  _val = std::move(val);
}

// Takes the larger of the diagonal entry and the sum of absolute off-diagonal values: a row with
// diagonal 2 and others -3 and 1 gives 4. Unlike GetDiag, it does not stop when the diagonal is
// not stored.
void CRS_Matrix::GetDiag_M(std::vector<double> &d) const
{
  const int n = std::min(_nrows, _ncols);
  FEM_PRECONDITION(static_cast<int>(d.size()) == n);
  collective_for(n, [&](int i) {
    double off_diagonal = 0.0;
    // The start value -1 is below any sum of absolute values, so a row without a stored diagonal
    // falls back to that sum, which is 0 for an empty row.
    double diagonal = -1.0;
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      if (_col[k] == i) diagonal = _val[k];
      else off_diagonal += std::abs(_val[k]);
    }
    d[i] = (diagonal > off_diagonal) ? diagonal : off_diagonal;
  });
#pragma omp master
  console() << "<<<<<<<  GetDiag_M (finished)   >>>>>>>>>" << std::endl;
}

} // namespace fem
