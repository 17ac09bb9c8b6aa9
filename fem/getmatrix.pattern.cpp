// The sparsity pattern of a FEM matrix: the nodes coupled by a common element
// of its mesh.
#include "getmatrix.h"

#include "console.h"
#include "geom.h"
#include "precondition.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <list>
#include <vector>

namespace fem {

// Builds the compressed-row pattern of a matrix whose rows and columns are the nodes of a mesh.
// Construction derives the pattern at once: it takes over the mesh's node graph and then runs
// CheckRowSum. A second derivation collects the nodes of each element in one list per row instead.
// Both fill _id, _col, _nnz, _nrows and _ncols and size _val to match.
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
  console() << "\n############   FEM_Matrix::Derive_Matrix_Pattern " << std::flush;
  InvalidateDiag();
  const MyTimer timer;
  const int nelem = _mesh.Nelems();
  const int ndof_e = _mesh.NdofsElement();
  const std::vector<int> &ia = _mesh.GetConnectivity();
  // The product is formed in long, as elements times nodes per element can outgrow an int. The
  // bounds keep the search below inside ia and ensure it has at least one entry to dereference.
  const long nentries = static_cast<long>(nelem) * ndof_e;
  FEM_PRECONDITION(nentries > 0 && nentries <= static_cast<long>(ia.size()));
  const auto [smallest, largest] = std::minmax_element(ia.begin(), ia.begin() + nentries);
  FEM_PRECONDITION(*smallest == 0);
  // Nodes count from 0, so a largest index of 11 means 12 rows.
  _nrows = *largest + 1;

  // The mesh's graph in compressed rows is the pattern, ascending in each row.
  NodeGraphRows graph = _mesh.Node2NodeGraphRows();
  FEM_PRECONDITION(static_cast<int>(graph.row_start.size()) == _nrows + 1);
  _id = std::move(graph.row_start);
  _col = std::move(graph.column);
  _nnz = _id[_nrows];
  _val.assign(_nnz, 0.0);
  int largest_column = -1;
  // The last entry of a row is its largest column. An empty row is skipped, since _id[i + 1] - 1
  // would then point before its start.
  for (int i = 0; i < _nrows; ++i)
    if (_id[i + 1] > _id[i]) largest_column = std::max(largest_column, _col[_id[i + 1] - 1]);
  _ncols = largest_column + 1;
  FEM_PRECONDITION(_ncols == _nrows);
  console() << "finished in  " << timer.toc() << " sec.    ########\n" << std::flush;
}

void FEM_Matrix::Derive_Matrix_Pattern_slow()
{
  console() << "\n############   FEM_Matrix::Derive_Matrix_Pattern slow " << std::flush;
  InvalidateDiag();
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
    // Every node of the element couples with the whole element, itself included: (4, 7, 9) is
    // appended to rows 4, 7 and 9.
    for (int m = 0; m < ndof_e; ++m)
      rows[element[m]].insert(rows[element[m]].end(), element, element + ndof_e);
  }
  _nnz = 0;
  for (std::list<int> &row : rows) {
    // unique drops only adjacent equals, so the sort must come first. Elements (4, 7, 9) and (4,
    // 7, 2) leave 4 7 9 4 7 2 in row 4, which becomes 2 4 7 9.
    row.sort();
    row.unique();
    _nnz += static_cast<int>(row.size());
  }

  _id.resize(_nrows + 1);
  _col.resize(_nnz);
  _id[0] = 0;
  for (int j = 0; j < _nrows; ++j) {
    // Row sizes 3, 4 and 3 give the starts 0, 3, 7 and the end 10.
    _id[j + 1] = _id[j] + static_cast<int>(rows[j].size());
    std::copy(rows[j].begin(), rows[j].end(), _col.begin() + _id[j]);
  }
  FEM_PRECONDITION(_nnz == _id[_nrows]);
  _val.resize(_nnz);
  _ncols = *std::max_element(_col.begin(), _col.end()) + 1;
  FEM_PRECONDITION(_ncols == _nrows);
  console() << "finished in  " << static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC
            << " sec.    ########\n" << std::flush;
}

} // namespace fem
