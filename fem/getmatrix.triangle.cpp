// Element matrices and loads of the linear triangle.
#include "getmatrix.h"

#include <cmath>
#include <functional>

namespace fem {

namespace {

// Twice the area of the triangle (absolute Jacobian determinant).
double twice_area(const int ial[3], const double xc[])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  return std::abs((x1 - x2) * (y3 - y1) - (x3 - x1) * (y1 - y2));
}

// ske[i][j] = (e_i . e_j) * s with e_i the edge vector opposite corner i.
void scaled_stiffness(const int ial[3], const double xc[], double s, double ske[3][3])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  const double ex[3] = {x2 - x3, x3 - x1, x1 - x2};
  const double ey[3] = {y2 - y3, y3 - y1, y1 - y2};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] = (ex[i] * ex[j] + ey[i] * ey[j]) * s;
}

// All three entries: the source at the centroid times a third of the area.
template <class Source>
void centroid_load(const int ial[3], const double xc[], const Source &source, double fe[3])
{
  const double x1 = xc[2 * ial[0]], y1 = xc[2 * ial[0] + 1];
  const double x2 = xc[2 * ial[1]], y2 = xc[2 * ial[1] + 1];
  const double x3 = xc[2 * ial[2]], y3 = xc[2 * ial[2] + 1];
  const double xs = (x3 + (x1 + x2)) / 3.0;
  const double ys = (y3 + (y1 + y2)) / 3.0;
  const double value = source(xs, ys) * (twice_area(ial, xc) * 0.5) / 3.0;
  fe[0] = fe[1] = fe[2] = value;
}

} // namespace

void CalcElem(const int ial[3], const double xc[], double ske[3][3], double fe[3])
{
  scaled_stiffness(ial, xc, 0.5 / twice_area(ial, xc), ske);
  centroid_load(ial, xc, fNice, fe);
}

void CalcElemSpecific(const int ial[3], const double xc[], double lambda, double ske[3][3])
{
  scaled_stiffness(ial, xc, (0.5 * lambda) / twice_area(ial, xc), ske);
}

void CalcElem_RHS(const int ial[3], const double xc[], double fe[3],
                  const std::function<double(double, double)> &source)
{
  centroid_load(ial, xc, source, fe);
}

void CalcElem_Masse(const int ial[3], const double xc[], double ske[3][3])
{
  const double jacobian = twice_area(ial, xc);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] += (i == j) ? jacobian / 12.0 : jacobian / 24.0;
}

void CalcElem_MasseSpecific(const int ial[3], const double xc[], double c, double ske[3][3])
{
  const double jacobian = twice_area(ial, xc);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ske[i][j] = (i == j) ? c * jacobian / 12.0 : c * jacobian / 24.0;
}

void CalcElem_MasseAxisymmetric(const int ial[3], const double xc[], double c, double ske[3][3])
{
  // With r = sum r_k phi_k the integrand is cubic; the integrals of the
  // products of three barycentric coordinates are |T| (2 / 20, 2 / 60, 1 / 60)
  // for the exponents (3), (2, 1) and (1, 1, 1).
  const double r[3] = {xc[2 * ial[0]], xc[2 * ial[1]], xc[2 * ial[2]]};
  const double scale = 6.283185307179586 * c * (twice_area(ial, xc) * 0.5) / 60.0;
  const double r_sum = r[0] + r[1] + r[2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      ske[i][j] = (i == j) ? scale * 2.0 * (r_sum + 2.0 * r[i]) : scale * (r_sum + r[i] + r[j]);
}

double fNice(double x, double y)
{
  return std::sin(7.853981633974483 * y) * (61.685027506808495 * x * x - 2.0);
}

} // namespace fem
