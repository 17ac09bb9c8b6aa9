#pragma once
// Independent references of the matrix tests: the product of a dense matrix
// with a vector, and vectors compared entry by entry.
#include <gtest/gtest.h>

#include <vector>

// a * u for a dense matrix a stored row by row.
inline std::vector<double> dense_mult(const std::vector<std::vector<double>> &a,
                                      const std::vector<double> &u)
{
  std::vector<double> w(a.size(), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < u.size(); ++j) w[i] += a[i][j] * u[j];
  return w;
}

// Same length, and every entry within tol of the other vector's.
inline void expect_near(const std::vector<double> &x, const std::vector<double> &y, double tol)
{
  ASSERT_EQ(x.size(), y.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], tol) << "entry " << i;
}
