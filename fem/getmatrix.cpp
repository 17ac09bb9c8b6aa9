// The abstract operator with its diagonal cache, and the stopwatch of the
// assembly timings.
#include "getmatrix.h"

#include "omp_policy.h"
#include "precondition.h"

#include <chrono>
#include <iostream>

namespace fem {

// ---------------------------------------------------------------- Matrix

Matrix::Matrix(int nrows, int ncols) : _nrows(nrows), _ncols(ncols), _dd(), _dd_current(false) {}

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
  // Every thread tests the cache before the barrier and nobody refreshes it
  // before all have passed it, so the whole team takes the same branch.
  bool current;
#pragma omp atomic read
  current = _dd_current;
  if (!current) {
    if (!works_alone()) {
#pragma omp barrier
    }
    on_one_thread([&] {
      _dd.resize(Nrows());
#pragma omp atomic write
      _dd_current = true;
    });
    GetDiag(_dd);
  }
  FEM_PRECONDITION(static_cast<int>(_dd.size()) == Nrows());
  return _dd;
}

void Matrix::InvalidateDiag()
{
  // Read first, so that the threads of an assembly write the shared flag
  // once, not once per element.
  bool current;
#pragma omp atomic read
  current = _dd_current;
  if (current) {
#pragma omp atomic write
    _dd_current = false;
  }
}

// ---------------------------------------------------------------- MyTimer

MyTimer::MyTimer() : _start(std::chrono::system_clock::now()) {}

double MyTimer::toc() const
{
  const auto elapsed = std::chrono::system_clock::now() - _start;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1e9;
}

} // namespace fem
