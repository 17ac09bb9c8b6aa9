/*
 * Computes entry-wise vector updates and scalar products with OpenMP, and compares vectors
 * serially. One scalar product opens its own team; the other is called by a whole team and leaves
 * its result in a shared variable. When several threads work, both sum into a private partial per
 * thread and combine these atomically. The comparisons use a tolerance that mixes relative and
 * absolute error, and the detailed one prints the largest differences on a mismatch.
 */
#include "vdop.h"

#include "omp_policy.h"
#include "precondition.h"
#include "utils.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace fem {

void vddiv(std::vector<double> &x, const std::vector<double> &y,
           const std::vector<double> &z)
{
  FEM_PRECONDITION(x.size() == y.size() && y.size() == z.size());
  const long n = static_cast<long>(x.size());
  parallel_for(team_size_for(n, min_vector_entries_per_thread), n,
               [&](long i) { x[i] = y[i] / z[i]; });
}

void vdcopy(std::vector<double> &x, const std::vector<double> &y)
{
  FEM_PRECONDITION(x.size() == y.size());
  collective_for(static_cast<long>(x.size()), [&](long i) { x[i] = y[i]; });
}

void vdzero(std::vector<double> &x)
{
  collective_for(static_cast<long>(x.size()), [&](long i) { x[i] = 0.0; });
}

void vdaxpy(std::vector<double> &x, const std::vector<double> &y, double a,
            const std::vector<double> &z)
{
  FEM_PRECONDITION(x.size() == y.size() && y.size() == z.size());
  const long n = static_cast<long>(x.size());
  // Entry i reads only index i of y and z, so x may be z as well as y.
  collective_for(n, [&](long i) { x[i] = y[i] + a * z[i]; });
}

double dscapr(const std::vector<double> &x, const std::vector<double> &y)
{
  FEM_PRECONDITION(x.size() == y.size());
  const long n = static_cast<long>(x.size());
  double sum = 0.0;
  const int threads = team_size_for(n, min_vector_entries_per_thread);
  // One thread adds in index order without atomics. With more, the partial sums arrive in no fixed
  // order, so the last digits can vary between runs.
  if (threads == 1) {
    for (long i = 0; i < n; ++i) sum += x[i] * y[i];
    return sum;
  }
#pragma omp parallel num_threads(threads)
  {
    double partial = 0.0;
#pragma omp for schedule(static) nowait
    // nowait lets a thread add its partial as soon as its share is done; the barrier ending the
    // parallel region completes sum before it is returned.
    for (long i = 0; i < n; ++i) partial += x[i] * y[i];
    atomic_add(sum, partial);
  }
  return sum;
}

void dscapr(const std::vector<double> &x, const std::vector<double> &y, double &s)
{
  FEM_PRECONDITION(x.size() == y.size());
  const long n = static_cast<long>(x.size());
  if (works_alone()) {
    double sum = 0.0;
    for (long i = 0; i < n; ++i) sum += x[i] * y[i];
    s = sum;
    return;
  }
  // Every thread has read the result of an earlier call on the same s before
  // it is cleared for this one.
#pragma omp barrier
#pragma omp single
  s = 0.0;
  // A local of a function that each thread of the team calls, hence private; only s is shared.
  double partial = 0.0;
#pragma omp for schedule(static) nowait
  for (long i = 0; i < n; ++i) partial += x[i] * y[i];
#pragma omp barrier
  // The barrier after this addition holds each thread until all partials are in, so none returns
  // with an incomplete s.
  atomic_add(s, partial);
#pragma omp barrier
}

void DebugVector(const std::vector<double> &x)
{
  std::cout << "\nVector  (nnode = " << x.size() << ")\n";
  for (double entry : x) std::cout << entry << "   ";
  std::cout << std::endl;
}

bool CompareVectors(const std::vector<double> &x, int n, const double y[], double tol)
{
  if (n != static_cast<int>(x.size())) {
    std::cout << "#########   Error: " << "number of elements" << std::endl;
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const double a = x[i];
    const double b = y[i];
    // With tol 0.1, 9 and 11 differ by 2 against a limit of 0.1 * 11 = 1.1 and fail, while 0 and
    // 0.05 pass. The negated test makes a NaN fail too. Being strict, it rejects even equal
    // entries when tol is 0.
    if (!(std::abs(a - b) < tol * ((std::abs(a) + std::abs(b)) * 0.5 + 1.0))) {
      std::cout << "#########   Error: " << "values" << std::endl;
      return false;
    }
  }
  return true;
}

std::vector<double> getAbsError(const std::vector<double> &x, const std::vector<double> &y)
{
  FEM_PRECONDITION(x.size() == y.size());
  std::vector<double> d(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) d[i] = x[i] - y[i];
  return d;
}

std::pair<double, int> findLargestAbsError(const std::vector<double> &x,
                                           const std::vector<double> &y, double tol,
                                           int nlarge)
{
  const std::vector<double> d = getAbsError(x, y);
  if (d.empty()) return {0.0, -1};
  // Tested before the cast below, which would turn a negative nlarge into a huge count.
  if (nlarge > 0) {
    const std::vector<int> order = sort_indexes_desc(d);
    const std::size_t shown = std::min(static_cast<std::size_t>(nlarge), order.size());
    for (std::size_t m = 0; m < shown; ++m) {
      const int k = order[m];
      if (d[k] >= tol)
        std::cout << "err[" << k << "] = " << d[k] << "     " << x[k] << "  vs.  " << y[k]
                  << std::endl;
    }
  }
  const auto largest = std::max_element(d.begin(), d.end());
  return {*largest, static_cast<int>(largest - d.begin())};
}

bool vectorsAreEqual(const std::vector<double> &x, const std::vector<double> &y,
                     double tol, int nlarge)
{
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a = x[i];
    const double b = y[i];
    // Unlike in CompareVectors, equal finite entries pass with tol 0.
    if (!(std::abs(a - b) <= tol * ((std::abs(a) + std::abs(b)) / 2 + 1.0))) {
      // Called for its printing only; the lengths already agree, as getAbsError requires.
      findLargestAbsError(x, y, tol, nlarge);
      return false;
    }
  }
  return true;
}

} // namespace fem
