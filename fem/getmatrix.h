#pragma once
// Linear operators: the abstract Matrix, its compressed-row implementation
// CRS_Matrix with kernels and property checks, the FEM_Matrix whose pattern
// and values come from a triangle mesh, the material table and element
// matrices of the linear triangle, the wall-clock stopwatch of the
// assembly timings, and the bisection grid transfer between the levels of a
// uniformly refined mesh hierarchy.
//
// The one public header of the module; its sources are split by job:
// getmatrix.cpp (Matrix, MyTimer), getmatrix.crs.cpp (CRS storage, kernels,
// files), getmatrix.checks.cpp (property checks), getmatrix.pattern.cpp (FEM
// pattern), getmatrix.assembly.cpp (materials, element loops, boundary
// conditions), getmatrix.triangle.cpp (element routines) and
// getmatrix.transfer.cpp (grid transfer); getmatrix.internal.h holds their
// shared private helper. Diagnostics name the module "getmatrix" for all.
//
// Threads: Mult, the element loops and the checks marked self-parallel open
// their own region (Mult and the element loops only when their size is worth
// more than one thread, omp_policy.h).
// Operations marked collective open none: inside a region every thread of
// the team calls them in the same order with the same arguments, outside
// one the calling thread does all the work. Alone (outside a region or in a
// team of one) they run plain loops, without barriers or atomic updates.
#include "precondition.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace fem {

class Mesh;

// Abstract linear operator of the solvers.
class Matrix {
public:
  // Stores the two counts; the diagonal cache starts out of date.
  Matrix(int nrows, int ncols);
  virtual ~Matrix();

  // Prints the whole matrix.
  virtual void Debug() const = 0;
  // Fills d with the diagonal the smoothers divide by.
  virtual void GetDiag(std::vector<double> &d) const = 0;
  // w = K*u.
  virtual void Mult(std::vector<double> &w, const std::vector<double> &u) const = 0;
  // w = f - K*u.
  virtual void Defect(std::vector<double> &w, const std::vector<double> &f,
                      const std::vector<double> &u) const = 0;
  // nsmooth damped Jacobi sweeps on K*u = f, r as defect workspace; with zero
  // set, u starts from omega*f/D. Matrices without a smoother stop here.
  virtual void JacobiSmoother(const std::vector<double> &f, std::vector<double> &u,
                              std::vector<double> &r, int nsmooth, double omega,
                              bool zero) const;
  // Position of the stored entry (row, col); stops when it is not stored.
  virtual int fetch(int row, int col) const = 0;

  int Nrows() const { return _nrows; }
  int Ncols() const { return _ncols; }
  // The diagonal of GetDiag(d), computed on the first call after the values
  // last changed; collective.
  const std::vector<double> &GetDiag() const;

protected:
  // Marks the cached diagonal out of date; every operation that changes the
  // values calls it. Any number of threads may call it at once.
  void InvalidateDiag();

  int _nrows;
  int _ncols;
  mutable std::vector<double> _dd; // the diagonal GetDiag() hands out
  mutable bool _dd_current;        // whether _dd belongs to the present values
};

class BisectInterpolation;

// Sparse matrix in compressed row storage: the entries of row i are at the
// positions _id[i] .. _id[i+1]-1 of _col and _val.
class CRS_Matrix : public Matrix {
public:
  // The 0 x 0 matrix without storage.
  CRS_Matrix();
  // The square matrix of a binary matrix file; throws InputError when the file cannot
  // be read, is malformed or has a column outside the square.
  explicit CRS_Matrix(const std::string &file);
  // The nrows x ncols matrix whose row i holds the entries at positions
  // row_start[i] .. row_start[i+1]-1 of columns and values.
  CRS_Matrix(int nrows, int ncols, std::vector<int> row_start, std::vector<int> columns,
             std::vector<double> values);
  CRS_Matrix(const CRS_Matrix &) = default;
  CRS_Matrix &operator=(const CRS_Matrix &) = default;
  ~CRS_Matrix() override;

  // Prints the counts and every row with its (column, value) pairs.
  void Debug() const override;
  // d = diagonal, every diagonal entry must be stored; collective.
  void GetDiag(std::vector<double> &d) const override;
  using Matrix::GetDiag;
  // w = K*u; self-parallel.
  void Mult(std::vector<double> &w, const std::vector<double> &u) const override;
  // w += K*u, each row's product summed before it is added (the bits of Mult
  // into a scratch vector and a sum); self-parallel.
  void MultAdd(std::vector<double> &w, const std::vector<double> &u) const;
  // w = f - K*u; collective.
  void Defect(std::vector<double> &w, const std::vector<double> &f,
              const std::vector<double> &u) const override;
  // Damped Jacobi sweeps with the cached diagonal GetDiag(); collective.
  void JacobiSmoother(const std::vector<double> &f, std::vector<double> &u,
                      std::vector<double> &r, int nsmooth, double omega,
                      bool zero) const override;
  // Linear search of the row; prints "No column ..." and stops when absent. Inline (below).
  int fetch(int row, int col) const override;

  // True when the row loops should prefetch: the matrix is too large for a
  // core's caches to keep it from one pass to the next.
  bool StreamsFromMemory() const { return _nnz >= min_streamed_entries; }
  // Asks for the values and columns prefetch_distance entries beyond the
  // first entry of row i (nothing beyond the storage). A row loop over a
  // matrix that streams from memory calls it per row: the loop reads the
  // entries faster than the hardware prefetcher alone brings them (at 4*10^6
  // rows on one thread, a product in 24 ms instead of 34 ms). Inline (below).
  void PrefetchAhead(int i) const;
  // store(w[i], row i of K times u) for every row; self-parallel (Mult, MultAdd).
  template <class Store>
  void RowProducts(std::vector<double> &w, const std::vector<double> &u, Store store) const;
  // Entries from which the row loops prefetch, and how far ahead (2 KB of values).
  static constexpr int min_streamed_entries = 1 << 17;
  static constexpr int prefetch_distance = 256;

  // True when the matrix equals the plain arrays (n rows, row starts id,
  // columns ik, values sk) exactly; reports each differing part.
  bool Compare2Old(int n, const int id[], const int ik[], const double sk[]) const;
  // Writes row lengths, columns and values as a binary matrix file.
  void writeBinary(const std::string &file) const;
  // Reads a binary matrix file into _id, _col and _val; the counts stay. Throws
  // InputError when the file cannot be read or its row counts do not fit its
  // entries, and then leaves the matrix as it was.
  void readBinary(const std::string &file);

  // True when every entry equals its transposed entry within 1e-13; self-parallel.
  bool CheckSymmetry() const;
  // True when every row sum vanishes within 1e-14; self-parallel.
  bool CheckRowSum() const;
  // True when every diagonal entry is positive and no off-diagonal one is.
  bool CheckMproperty() const;
  // Moves positive off-diagonal entries onto the diagonal; true when any moved; self-parallel.
  bool ForceMproperty();
  // Runs the three checks; true when row sums and M property hold.
  bool CheckMatrix() const;
  // d[i] = max(a_ii, sum of |a_ij| over j != i); collective.
  void GetDiag_M(std::vector<double> &d) const;

  // Start of each row's entries in Columns() and Values(), Nrows() + 1 of them.
  const std::vector<int> &RowStarts() const { return _id; }
  // Column of every stored entry, row by row.
  const std::vector<int> &Columns() const { return _col; }
  // Value of every stored entry, row by row.
  const std::vector<double> &Values() const { return _val; }

  // Eliminates rows and columns in place and keeps what it removes.
  friend class DirichletConstraint;

  // Reads the rows directly, so the fine defect never has to be stored.
  friend void DefectRestrict(const CRS_Matrix &SK, const BisectInterpolation &P,
                             std::vector<double> &fc, const std::vector<double> &ff,
                             const std::vector<double> &uf);

protected:
  int _nnz;
  std::vector<int> _id;
  std::vector<int> _col;
  std::vector<double> _val;

private:
  // Prints "No column <col> in row <row>" in one piece: fetch found no such entry.
  static void ReportMissingEntry(int row, int col);
};

// Wall-clock stopwatch started at construction.
class MyTimer {
public:
  MyTimer();
  // Seconds since construction.
  double toc() const;

private:
  std::chrono::system_clock::time_point _start;
};

// CRS matrix with the pattern of a mesh (nodes coupled by a common element)
// and the assembly of the heat system on it. The mesh is not owned and must
// outlive the matrix.
class FEM_Matrix : public CRS_Matrix {
public:
  // Square matrix with the final pattern of the mesh, all values 0.
  explicit FEM_Matrix(const Mesh &mesh);
  FEM_Matrix(const FEM_Matrix &) = default;
  ~FEM_Matrix() override;

  // Builds the pattern (fast derivation) and runs the row-sum check.
  void Derive_Matrix_Pattern();
  // Pattern from the node graph of the mesh; reports wall-clock time.
  void Derive_Matrix_Pattern_fast();
  // The same pattern through per-row linked lists; reports processor time.
  void Derive_Matrix_Pattern_slow();

  // ----- The coffee cup's material table and the assembly with it. These
  // belong to the cup, not to the library: they are defined by the cup model
  // of the program (driver/cup_model.cpp, CMake target cup_model), which a
  // program links to use them; libfem does not define them. The general
  // routines below take the tables as arguments.

  // Conductivity [W/(m K)] of a subdomain; stops on a subdomain outside the table.
  static double ThermalConductivity(int sd);
  // Volumetric heat capacity [J/(m^3 K)] of a subdomain; stops outside the table.
  static double VolumetricHeatCapacity(int sd);
  // Heat-transfer coefficient [W/(m^2 K)] of a subdomain with an outer boundary.
  static double Heat_transfer_coefficient(int sd);
  // Clears values and f, then adds the stiffness scaled by the element's conductivity; self-parallel.
  void CalculateLaplace_mult(std::vector<double> &f);
  // Adds the mass matrix scaled by heat capacity times factor; self-parallel.
  void AddMass_mult(std::vector<double> &f, double factor);
  // Adds the convective term and its ambient load on the outer edges.
  void ApplyRobinBC_mult(std::vector<double> &f, double u_amb);

  // ----- General assembly

  // Clears values and f, then adds the plain stiffness and the fNice load; self-parallel.
  void CalculateLaplace(std::vector<double> &f);
  // Clears f, then adds the centroid load of the source; self-parallel.
  void CalculateRHS(std::vector<double> &f, const std::function<double(double, double)> &source);
  // Adds the convective term of every outer edge, with the coefficient
  // alpha(sd) of the subdomain sd on its inner side, and its ambient load
  // alpha u_amb L / 2 at both ends.
  void ApplyRobinBC_mult(std::vector<double> &f, double u_amb,
                         const std::function<double(int sd)> &alpha);
  // Clears values and f, then adds the stiffness scaled by conductivity[subdomain
  // of the element]; self-parallel.
  void CalculateLaplace_mult(std::vector<double> &f, const std::vector<double> &conductivity);
  // Adds the mass matrix scaled by heat_capacity[subdomain of the element] times factor; self-parallel.
  void AddMass_mult(std::vector<double> &f, double factor, const std::vector<double> &heat_capacity);
  // Adds the convective term of straight edges, the integral of alpha phi_i phi_j
  // with one coefficient alpha per edge: two nodes per edge in edge_nodes.
  void AddRobinEdges(const std::vector<int> &edge_nodes, const std::vector<double> &coefficient);
  // Eliminates the mesh's Dirichlet nodes symmetrically with the values of u.
  void ApplyDirichletBC(const std::vector<double> &u, std::vector<double> &f);
  // The mesh of the pattern.
  const Mesh &GetMesh() const { return _mesh; }
  // Sets every stored value to zero, keeping the pattern.
  void ClearValues();
  // Adds bb, cc at the diagonal entries of nodes b and c and bc at both
  // entries between them: the matrix of one edge term.
  void AddEdgeMatrix(int b, int c, double bb, double cc, double bc);
  // Adds value at the diagonal entry of node b.
  void AddToDiagonal(int b, double value);
  // The element matrix of every element, kernel(e, ial, ske) filling it in
  // (ske starts at zero), added at the element's nodes: blocks of elements
  // shared out to a parallel region of its own as large as the element count
  // is worth, every entry receiving its additions in the order of the
  // elements. kernel is called concurrently; self-parallel.
  void AddElementMatrices(const std::function<void(int e, const int ial[3], double ske[3][3])> &kernel);

  // Adds an element matrix and element vector at the element's nodes, atomically
  // in a team of more than one thread.
  void AddElem_3(const int ial[3], const double ske[3][3], const double fe[3],
                 std::vector<double> &f);
  // AddElem_3 for count consecutive elements: ial holds three nodes, ske nine
  // values (row by row) and fe three per element; each entry receives its
  // additions in the order of the elements.
  void AddElements_3(int count, const int ial[], const double ske[], const double fe[],
                     std::vector<double> &f);
  // The matrix part of AddElements_3 alone.
  void AddElementMatrices_3(int count, const int ial[], const double ske[]);
  // Elements AddElements_3 handles at once: their entries' positions and
  // values stay in the first-level cache between finding and adding them.
  static constexpr int elements_per_block = 64;
  // Adds an element vector at the element's nodes, atomically in a team of more
  // than one thread.
  void AddElemRHS_3(const int ial[3], const double fe[3], std::vector<double> &f);
  // AddElemRHS_3 for count consecutive elements (three nodes and three values each).
  void AddElementLoads_3(int count, const int ial[], const double fe[], std::vector<double> &f);

  // The Jacobi diagonal max(a_ii, sum of |a_ij|, j != i) of GetDiag_M; collective.
  void GetDiag(std::vector<double> &d) const override;
  using Matrix::GetDiag;

private:
  // The positions of the nine entries (ial[3k + i], ial[3k + j]) of each of
  // count elements, at position[9k + 3i + j]; stops on an entry outside the pattern.
  void FindElementEntries(int count, const int ial[], int position[]) const;
  // Adds the convective term alpha * (mass matrix of the edge b-c) to the
  // four entries of the edge; returns the edge's length.
  double AddEdgeConvection(int b, int c, double alpha);
  // The element loops of the _mult routines, with the material of subdomain
  // sd from material(sd), which checks it; subdomains: one per element.
  template <class Material>
  void AssembleConduction(std::vector<double> &f, const std::vector<int> &subdomains,
                          const Material &conductivity);
  template <class Material>
  void AssembleHeatCapacity(std::vector<double> &f, const std::vector<int> &subdomains,
                            double factor, const Material &heat_capacity);

  const Mesh &_mesh;
};

// Element routines of the linear triangle. ial: the three node numbers of the
// element, xc: the mesh coordinates (x, y per node), ske: 3 x 3 element
// matrix, fe: element vector, both ordered by the local nodes.

// Stiffness matrix and centroid load of fNice.
void CalcElem(const int ial[3], const double xc[], double ske[3][3], double fe[3]);
// Stiffness matrix scaled by the conductivity lambda.
void CalcElemSpecific(const int ial[3], const double xc[], double lambda, double ske[3][3]);
// Centroid load of a source function: source at the centroid times a third of the area.
void CalcElem_RHS(const int ial[3], const double xc[], double fe[3],
                  const std::function<double(double, double)> &source);
// Adds the consistent mass matrix to ske.
void CalcElem_Masse(const int ial[3], const double xc[], double ske[3][3]);
// Overwrites ske with the consistent mass matrix scaled by c.
void CalcElem_MasseSpecific(const int ial[3], const double xc[], double c, double ske[3][3]);
// Overwrites ske with c times the consistent mass matrix of the triangle in a
// body of revolution about x = 0: the integrals of 2 pi r phi_i phi_j, exactly.
void CalcElem_MasseAxisymmetric(const int ial[3], const double xc[], double c, double ske[3][3]);
// Source of the plain Laplace problem: sin(5 pi/2 y) ((5 pi/2)^2 x^2 - 2).
double fNice(double x, double y);

// ============================================ grid transfer between mesh levels

// Bisection interpolation from a coarse mesh to its uniform refinement: a fine
// node takes the mean of its two father nodes (twice the same node for a node
// the coarse mesh already had). Rows are fine nodes, columns coarse nodes; two
// stored entries per row.
class BisectInterpolation : public Matrix {
public:
  // The 0 x 0 operator.
  BisectInterpolation();
  // The operator of a fathers-of-vertices vector: two coarse nodes per fine node.
  explicit BisectInterpolation(const std::vector<int> &fathers);
  ~BisectInterpolation() override;

  // Prints fathers and weights row by row.
  void Debug() const override;
  // d[i] = 1 where fine node i is a coarse node, else 0.
  void GetDiag(std::vector<double> &d) const override;
  using Matrix::GetDiag;
  // Prolongation wf = P*uc; collective.
  void Mult(std::vector<double> &wf, const std::vector<double> &uc) const override;
  // w = f - P*u.
  void Defect(std::vector<double> &w, const std::vector<double> &f,
              const std::vector<double> &u) const override;
  // Position of the entry (row, col) in the father and weight arrays; stops
  // when col is no father of row.
  int fetch(int row, int col) const override;
  // Restriction uc = P^T*wf; collective. Each coarse entry sums its fine
  // contributions in the order of the fine rows, whatever the team.
  virtual void MultT(const std::vector<double> &wf, std::vector<double> &uc) const;
  // Restriction by weighted averaging, uc = (P^T*wf) / (P^T*1) entry by entry.
  void MultT_Full(const std::vector<double> &wf, std::vector<double> &uc) const;

  friend void DefectRestrict(const CRS_Matrix &SK, const BisectInterpolation &P,
                             std::vector<double> &fc, const std::vector<double> &ff,
                             const std::vector<double> &uf);

protected:
  std::vector<int> _iv;    // two coarse fathers per fine node
  std::vector<double> _vv; // their weights, all 0.5
  // P^T by coarse node: the positions p in _iv and _vv (fine node p / 2)
  // that name coarse node k are _tentry[_tstart[k] .. _tstart[k + 1] - 1],
  // ascending, so that the restriction gathers without atomic additions.
  std::vector<int> _tstart;
  std::vector<int> _tentry;
};

// Bisection interpolation whose restriction keeps the coarse Dirichlet nodes at zero.
class BisectIntDirichlet : public BisectInterpolation {
public:
  // The 0 x 0 operator without Dirichlet nodes.
  BisectIntDirichlet() = default;
  // The operator of the fathers vector; the coarse Dirichlet node list is taken over.
  BisectIntDirichlet(const std::vector<int> &fathers, std::vector<int> dirichletNodes);
  ~BisectIntDirichlet() override;

  // Restriction uc = P^T*wf with zeros at the Dirichlet nodes; collective.
  void MultT(const std::vector<double> &wf, std::vector<double> &uc) const override;

protected:
  std::vector<int> _dirichletNodes; // coarse nodes whose restricted values are zero
};

// fc = P^T*(ff - SK*uf) row by row, without storing the fine defect; collective.
void DefectRestrict(const CRS_Matrix &SK, const BisectInterpolation &P, std::vector<double> &fc,
                    const std::vector<double> &ff, const std::vector<double> &uf);

// ============================================================ inline definitions

inline void CRS_Matrix::PrefetchAhead(int i) const
{
  const std::size_t ahead = static_cast<std::size_t>(_id[i]) + prefetch_distance;
  if (ahead < _val.size()) {
    __builtin_prefetch(&_val[ahead]);
    __builtin_prefetch(&_col[ahead]);
  }
}

// In the header, so that the element loops of the assembly, in sources of
// their own, inline the lookup of every entry they add to.
inline int CRS_Matrix::fetch(int row, int col) const
{
  FEM_PRECONDITION(row >= 0 && row < _nrows);
  for (int p = _id[row]; p < _id[row + 1]; ++p)
    if (_col[p] == col) return p;
  ReportMissingEntry(row, col);
  const bool entry_in_pattern = false;
  FEM_PRECONDITION(entry_in_pattern);
}

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::Matrix;
using fem::CRS_Matrix;
using fem::MyTimer;
using fem::FEM_Matrix;
using fem::CalcElem;
using fem::CalcElemSpecific;
using fem::CalcElem_RHS;
using fem::CalcElem_Masse;
using fem::CalcElem_MasseSpecific;
using fem::fNice;
using fem::BisectInterpolation;
using fem::BisectIntDirichlet;
using fem::DefectRestrict;
#endif
