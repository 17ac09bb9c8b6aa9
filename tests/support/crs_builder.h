#pragma once
// Builds CRS matrices by hand for the tests and reads back their storage.
#include <fem/getmatrix.h>

#include <vector>

class HandCRS : public CRS_Matrix {
public:
  // Rows given as (column, value) lists in storage order.
  struct Entry {
    int col;
    double val;
  };
  HandCRS(int nrows, int ncols, const std::vector<std::vector<Entry>> &rows)
  {
    _nrows = nrows;
    _ncols = ncols;
    _id.assign(1, 0);
    for (const auto &row : rows) {
      for (const Entry &e : row) {
        _col.push_back(e.col);
        _val.push_back(e.val);
      }
      _id.push_back(static_cast<int>(_col.size()));
    }
    _nnz = _id.back();
  }

  // Stores every entry of a dense square matrix that is non-zero or on the diagonal.
  static HandCRS dense(const std::vector<std::vector<double>> &a)
  {
    const int n = static_cast<int>(a.size());
    std::vector<std::vector<Entry>> rows(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (a[i][j] != 0.0 || i == j) rows[i].push_back({j, a[i][j]});
    return HandCRS(n, n, rows);
  }

  const std::vector<int> &id() const { return _id; }
  const std::vector<int> &col() const { return _col; }
  std::vector<double> &val() { return _val; }
  const std::vector<double> &val() const { return _val; }
  int nnz() const { return _nnz; }
};

// Storage of any CRS matrix, read through a derived view.
struct CRS_Storage : CRS_Matrix {
  static const std::vector<int> &id(const CRS_Matrix &m) { return (m.*(&CRS_Storage::_id)); }
  static const std::vector<int> &col(const CRS_Matrix &m) { return (m.*(&CRS_Storage::_col)); }
  static const std::vector<double> &val(const CRS_Matrix &m) { return (m.*(&CRS_Storage::_val)); }
  static int nnz(const CRS_Matrix &m) { return (m.*(&CRS_Storage::_nnz)); }
};
