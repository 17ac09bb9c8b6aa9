#pragma once
// Linear operators: the abstract Matrix, its compressed-row implementation
// CRS_Matrix with kernels and property checks, and the wall-clock stopwatch
// of the assembly timings.
//
// Threads: Mult and the checks marked self-parallel open their own region.
// Operations marked collective open none: inside a region every thread of
// the team calls them in the same order with the same arguments, outside
// one the calling thread does all the work.
#include <chrono>
#include <string>
#include <vector>

// Abstract linear operator of the solvers.
class Matrix {
public:
  // Stores the two counts; the diagonal cache starts empty.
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
  // The diagonal of GetDiag(d), computed on the first call and never refreshed; collective.
  const std::vector<double> &GetDiag() const;

protected:
  int _nrows;
  int _ncols;
  mutable std::vector<double> _dd;
};

// Sparse matrix in compressed row storage: the entries of row i are at the
// positions _id[i] .. _id[i+1]-1 of _col and _val.
class CRS_Matrix : public Matrix {
public:
  // The 0 x 0 matrix without storage.
  CRS_Matrix();
  // The square matrix of a binary matrix file.
  explicit CRS_Matrix(const std::string &file);
  CRS_Matrix(const CRS_Matrix &) = default;
  ~CRS_Matrix() override;

  // Prints the counts and every row with its (column, value) pairs.
  void Debug() const override;
  // d = diagonal, every diagonal entry must be stored; collective.
  void GetDiag(std::vector<double> &d) const override;
  using Matrix::GetDiag;
  // w = K*u; self-parallel.
  void Mult(std::vector<double> &w, const std::vector<double> &u) const override;
  // w = f - K*u; collective.
  void Defect(std::vector<double> &w, const std::vector<double> &f,
              const std::vector<double> &u) const override;
  // Damped Jacobi sweeps with the cached diagonal GetDiag(); collective.
  void JacobiSmoother(const std::vector<double> &f, std::vector<double> &u,
                      std::vector<double> &r, int nsmooth, double omega,
                      bool zero) const override;
  // Linear search of the row; prints "No column ..." and stops when absent.
  int fetch(int row, int col) const override;

  // True when the matrix equals the plain arrays (n rows, row starts id,
  // columns ik, values sk) exactly; reports each differing part.
  bool Compare2Old(int n, const int id[], const int ik[], const double sk[]) const;
  // Writes row lengths, columns and values as a binary matrix file.
  void writeBinary(const std::string &file) const;
  // Reads a binary matrix file into _id, _col and _val; the counts stay.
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

protected:
  int _nnz;
  std::vector<int> _id;
  std::vector<int> _col;
  std::vector<double> _val;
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
