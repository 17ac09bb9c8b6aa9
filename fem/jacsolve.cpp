#include "jacsolve.h"

#include "precondition.h"
#include "vdop.h"

#include <algorithm>
#include <cmath>
#include <iostream>

void JacobiSolve(const CRS_Matrix &K, const std::vector<double> &f, std::vector<double> &u)
{
  const double omega = 1.0;
  const int max_iterations = 240;
  // The relative accuracy 1e-6 applies to the norm; sigma is its square.
  const double tolerance_squared = 1e-12;

  FEM_PRECONDITION(K.Nrows() == static_cast<int>(f.size()));
  FEM_PRECONDITION(f.size() == u.size());
  const int n = K.Nrows();
  std::cout << std::endl << " Start Jacobi solver for " << n << " d.o.f.s" << std::endl;
  std::fill(u.begin(), u.end(), 0.0);

  std::vector<double> D(n), r(n), w(n);
  K.GetDiag(D);
  K.Defect(r, f, u);
  vddiv(w, r, D);
  // Squared defect in the norm weighted by the inverse diagonal.
  const double sigma0 = dscapr(w, r);
  double sigma = sigma0;
  int k = 0;
  while (sigma > tolerance_squared * sigma0 && k < max_iterations) {
    ++k;
    vdaxpy(u, u, omega, w);
    K.Defect(r, f, u);
    vddiv(w, r, D);
    const double previous = sigma;
    sigma = dscapr(w, r);
    if (sigma > previous) std::cout << "Divergent at iter " << k << std::endl;
  }
  std::cout << "aver. Jacobi rate :  " << std::exp(std::log(std::sqrt(sigma / sigma0)) / k)
            << "  (" << k << " iter)" << std::endl;
  std::cout << "final error: " << std::sqrt(sigma / sigma0) << " (rel)   " << std::sqrt(sigma)
            << " (abs)\n";
}

void JacobiSmoother(const Matrix &K, const std::vector<double> &f, std::vector<double> &u,
                    std::vector<double> &r, int nsmooth, double omega, bool zero)
{
  K.JacobiSmoother(f, u, r, nsmooth, omega, zero);
}

void DiagPrecond(const Matrix &K, const std::vector<double> &r, std::vector<double> &w,
                 double omega)
{
  const std::vector<double> &D = K.GetDiag();
  FEM_PRECONDITION(r.size() >= w.size() && D.size() >= w.size());
  const long n = static_cast<long>(w.size());
#pragma omp for schedule(static)
  for (long i = 0; i < n; ++i) w[i] = r[i] * omega / D[i];
}
