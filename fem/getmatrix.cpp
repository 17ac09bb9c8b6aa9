// The abstract operator with its diagonal cache, and the stopwatch of the
// assembly timings.
#include "getmatrix.h"

#include "precondition.h"

#include <chrono>
#include <iostream>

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

// ---------------------------------------------------------------- MyTimer

MyTimer::MyTimer() : _start(std::chrono::system_clock::now()) {}

double MyTimer::toc() const
{
  const auto elapsed = std::chrono::system_clock::now() - _start;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9;
}
