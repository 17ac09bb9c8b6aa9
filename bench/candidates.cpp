/*
 * Runs Jacobi's method with a single OpenMP team that lives from clearing u to the last update.
 * Its threads walk the same while loop in step: the shared sigma and sigma0 decide when it ends,
 * while k and previous are private to each thread.
 */
#include "candidates.h"

#include "vdop.h"

#include <algorithm>
#include <cmath>
#include <iostream>

int JacobiSolveOneRegion(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u)
{
  const double omega = 1.0;
  const int max_iterations = 240;
  const double tolerance_squared = 1e-12;

  const int n = K.Nrows();
  std::cout << std::endl << " Start Jacobi solver for " << n << " d.o.f.s" << std::endl;
  std::vector<double> D(n), r(n), w(n);
  // Shared by the team: every thread reads them after the barriers of dscapr.
  double sigma0 = 0.0, sigma = 0.0;
  int iterations = 0;
#pragma omp parallel if (n >= kTeamRows)
  {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) u[i] = 0.0;
    K.GetDiag(D);
    K.Defect(r, f, u);
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) w[i] = r[i] / D[i];
    dscapr(w, r, sigma0);
#pragma omp single
    // The barrier ending single lets every thread see the new sigma before the loop test; threads
    // that disagreed there would miss collective calls.
    sigma = sigma0;
    int k = 0;
    while (sigma > tolerance_squared * sigma0 && k < max_iterations) {
      ++k;
      vdaxpy(u, u, omega, w);
      K.Defect(r, f, u);
#pragma omp for schedule(static)
      for (int i = 0; i < n; ++i) w[i] = r[i] / D[i];
      // Taken before dscapr overwrites the shared sigma.
      const double previous = sigma;
      dscapr(w, r, sigma);
#pragma omp master
      if (sigma > previous) std::cout << "Divergent at iter " << k << std::endl;
    }
#pragma omp master
    iterations = k;
  }
  // A relative error of 1e-6 after 100 iterations gives a rate of about 0.871.
  std::cout << "aver. Jacobi rate :  "
            << std::exp(std::log(std::sqrt(sigma / sigma0)) / iterations) << "  ("
            << iterations << " iter)" << std::endl;
  std::cout << "final error: " << std::sqrt(sigma / sigma0) << " (rel)   " << std::sqrt(sigma)
            << " (abs)\n";
  return iterations;
}
