// Property checks of a compressed-row matrix (symmetry, zero row sums, M
// property) and the repair that forces the M property.
#include "getmatrix.h"

#include "console.h"
#include "getmatrix.internal.h"
#include "precondition.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace fem {

using getmatrix_internal::print_line;

// Looks up the transposed position of each stored entry with fetch, which stops when (j, i) is not
// stored. A false result therefore means differing values in a symmetric pattern, and each such
// pair is reported from both of its rows.
bool CRS_Matrix::CheckSymmetry() const
{
  console() << "+++  Check matrix symmetry  +++" << std::endl;
  bool symmetric = true;
#pragma omp parallel for schedule(static) reduction(&& : symmetric)
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      const int j = _col[k];
      const int p = fetch(j, i);
      if (std::abs(_val[k] - _val[p]) > 1e-13) {
        print_line(console(), "Matrix has non-symmetric entries at (", i, ",", j, ")");
        symmetric = false;
      }
    }
  return symmetric;
}

bool CRS_Matrix::CheckRowSum() const
{
  console() << "+++  Check row sum  +++" << std::endl;
  // Multiplying by a vector of ones leaves the sum of row i in w[i]. The bound below is absolute,
  // not relative to the size of the entries.
  const std::vector<double> ones(Ncols(), 1.0);
  std::vector<double> w(Nrows());
  Mult(w, ones);
  const int n = static_cast<int>(w.size());
  bool zero_sums = true;
#pragma omp parallel for schedule(static) reduction(&& : zero_sums)
  for (int i = 0; i < n; ++i)
    if (std::abs(w[i]) > 1e-14) {
      print_line(console(), "!! Nonzero row ", i, " : sum = ", w[i]);
      zero_sums = false;
    }
  return zero_sums;
}

bool CRS_Matrix::CheckMproperty() const
{
  console() << "+++  Check M property  +++" << std::endl;
  bool m_property = true;
  for (int i = 0; i < _nrows; ++i)
    for (int k = _id[i]; k < _id[i + 1]; ++k) {
      if (_col[k] == i) {
        // Written as a negated comparison so that zero and NaN fail as well as negative values.
        if (!(_val[k] > 0.0)) {
          console() << "## negative diag in row " << i << " : " << _val[k] << std::endl;
          m_property = false;
        }
      } else if (_val[k] > 0.0) {
        m_property = false;
      }
    }
  return m_property;
}

// Keeps each row sum while removing positive off-diagonal entries: a row 4, -1, 0.5 with diagonal
// 4 becomes 4.5, -1, 0. The zeroed entries stay in the pattern, and every row must store its
// diagonal, even if nothing moves.
bool CRS_Matrix::ForceMproperty()
{
  console() << "+++  Force M property  +++" << std::endl;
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
    // Added after the scan because positive entries may lie on either side of the diagonal.
    _val[diagonal] += moved_sum;
  }
  if (moved) InvalidateDiag();
  return moved;
}

bool CRS_Matrix::CheckMatrix() const
{
  // A symmetry failure is only printed; it does not affect the result.
  if (!CheckSymmetry()) console() << " !!!!  N O   S Y M M E T R Y" << std::endl;
  const bool zero_sums = CheckRowSum();
  if (!zero_sums) console() << " !!!!  R O W   S U M   E R R O R" << std::endl;
  const bool m_property = CheckMproperty();
  if (!m_property) console() << " !!!!  N O   M - M A T R I X" << std::endl;
  return zero_sums && m_property;
}

} // namespace fem
