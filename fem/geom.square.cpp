// The structured triangle mesh of a sub-rectangle of the unit square, and the
// model functions of its examples.
#include "geom.h"

#include "geom.internal.h"
#include "output_file.h"
#include "precondition.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

namespace fem {

using geom_internal::report_unopened;

// Parts are numbered row by row from the lower left. With npartx 3 and nparty 2, part 4 has kx 1
// and ky 1: its neighbours are 1 below, 5 to the right, none above and 3 to the left, and it
// covers x from 1/3 to 2/3 and y from 1/2 to 1.
Mesh_2d_3_square::Mesh_2d_3_square(int nx, int ny, int part, int npartx, int nparty)
    : Mesh(2, 3, 3, 3), _part(part), _npartx(npartx), _nparty(nparty), _neighbours{-1, -1, -1, -1},
      _colour(0), _xl(0.0), _xr(0.0), _yb(0.0), _yt(0.0), _nx(nx), _ny(ny)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(npartx > 0 && nparty > 0);
  // Must hold before the split below, which gives a position inside the grid of parts only for a
  // number in this range.
  FEM_PRECONDITION(0 <= part && part < npartx * nparty);
  const int ky = part / npartx;
  const int kx = part % npartx;
  // The order bottom, right, top, left is the one Index_DirichletNodes walks its sides in; -1
  // marks a side on the boundary of the unit square.
  _neighbours[0] = (ky > 0) ? part - npartx : -1;
  _neighbours[1] = (kx + 1 < npartx) ? part + 1 : -1;
  _neighbours[2] = (ky + 1 < nparty) ? part + npartx : -1;
  _neighbours[3] = (kx > 0) ? part - 1 : -1;
  // A checkerboard: parts sharing a side differ by one in kx or ky, so their colours differ.
  _colour = (ky + kx) % 2;

  const double hx = 1.0 / npartx;
  const double hy = 1.0 / nparty;
  _xl = kx * hx;
  // The right neighbour forms its _xl from the same product, so both parts hold the same value for
  // the common side.
  _xr = (kx + 1) * hx;
  _yb = ky * hy;
  _yt = (ky + 1) * hy;

  // The arrays get their size first, because the two fillers write by index and never grow them.
  Resize_Coords((nx + 1) * (ny + 1), 2);
  GetCoordsInRectangle(nx, ny, _xl, _xr, _yb, _yt, _xc);
  Resize_Connectivity(2 * nx * ny, 3);
  GetConnectivityInRectangle(nx, ny, _ia);
}

Mesh_2d_3_square::~Mesh_2d_3_square() = default;

// Collects the nodes of the sides without a neighbour, in ascending order. With _nx = _ny = 2 and
// no neighbours, row is 3 and last is 8, and the result is every node but the inner one, 4.
std::vector<int> Mesh_2d_3_square::Index_DirichletNodes() const
{
  const int row = _nx + 1;
  const int last = (_ny + 1) * row - 1;
  // Start, end (inclusive) and step of the nodes on the bottom, right, top and left side.
  const int sides[4][3] = {{0, _nx, 1}, {_nx, last, row}, {_ny * row, last, 1}, {0, _ny * row, row}};
  std::vector<int> nodes;
  for (int s = 0; s < 4; ++s) {
    if (_neighbours[s] >= 0) continue;
    for (int k = sides[s][0]; k <= sides[s][1]; k += sides[s][2]) nodes.push_back(k);
  }
  // A corner between two such sides was pushed twice; std::unique drops only adjacent duplicates,
  // hence the sort.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

void Mesh_2d_3_square::SetU(std::vector<double> &u) const
{
  // A longer vector is accepted; entries past the last node keep their values.
  FEM_PRECONDITION(static_cast<int>(u.size()) >= Nnodes());
  std::fill(u.begin(), u.begin() + Nnodes(), 0.0);
}

void Mesh_2d_3_square::SetF(std::vector<double> &f) const
{
  FEM_PRECONDITION(static_cast<int>(f.size()) >= Nnodes());
  std::fill(f.begin(), f.begin() + Nnodes(), 1.0);
}

void Mesh_2d_3_square::SaveVectorP(const std::string &name, const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) >= Nnodes());
  // Pads the part number to three digits: part 7 gives name.007, part 123 gives name.123.
  const std::string file = name + "." + std::to_string(_part / 100) +
                           std::to_string(_part % 100 / 10) + std::to_string(_part % 10);
  OutputFile file_out(file);
  std::ofstream &out = file_out.Stream();
  report_unopened(out, file);
  FEM_PRECONDITION(out.is_open());
  out << std::fixed << std::setprecision(6);
  // k runs on across the rows, matching the numbering of GetCoordsInRectangle; a blank line closes
  // each row of constant y.
  int k = 0;
  for (int j = 0; j <= _ny; ++j) {
    for (int i = 0; i <= _nx; ++i, ++k)
      out << _xc[2 * k] << "   " << _xc[2 * k + 1] << "   " << u[k] << "\n";
    out << "\n";
  }
  file_out.Commit();
}

// Node (i, j) gets the number j * (nx + 1) + i, which GetConnectivityInRectangle and the side
// lists rely on.
void Mesh_2d_3_square::GetCoordsInRectangle(int nx, int ny, double xl, double xr, double yb,
                                            double yt, std::vector<double> &xc)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(static_cast<int>(xc.size()) >= 2 * (nx + 1) * (ny + 1));
  const double hx = (xr - xl) / nx;
  const double hy = (yt - yb) / ny;
  int k = 0;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i, ++k) {
      xc[2 * k] = i * hx + xl;
      xc[2 * k + 1] = j * hy + yb;
    }
}

void Mesh_2d_3_square::GetConnectivityInRectangle(int nx, int ny, std::vector<int> &ia)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(static_cast<int>(ia.size()) >= 6 * nx * ny);
  int k = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // b is the lower left node of the cell, which is cut along the diagonal from b to b + nx +
      // 2. With nx = 2, cell 0 gives the triangles 0 1 4, counter-clockwise, and 0 3 4, clockwise.
      const int b = j * (nx + 1) + i;
      for (const int node : {b, b + 1, b + nx + 2, b, b + nx + 1, b + nx + 2}) ia[k++] = node;
    }
}

double FunctF(double x, double y) { return x * x * std::sin(7.853981633974483 * y); }

double FunctU(double, double) { return 1.0; }

Mesh RectangleMesh(double x0, double x1, double y0, double y1, int nx, int ny)
{
  FEM_PRECONDITION(nx > 0 && ny > 0 && x0 < x1 && y0 < y1);
  // The product is formed in long long, as that of two int counts can leave the int range before
  // it is compared.
  FEM_PRECONDITION(static_cast<long long>(nx + 1) * (ny + 1) <= (1LL << 30));
  const int row = nx + 1;
  std::vector<double> xc(2 * static_cast<std::size_t>(row) * (ny + 1));
  Mesh_2d_3_square::GetCoordsInRectangle(nx, ny, x0, x1, y0, y1, xc);
  // i * (x1 - x0) / nx + x0 can miss x1 in the last place; a side found by
  // its coordinate, or shared with another rectangle, must lie exactly there.
  for (int j = 0; j <= ny; ++j) xc[2 * (j * row + nx)] = x1;
  for (int i = 0; i <= nx; ++i) xc[2 * (ny * row + i) + 1] = y1;
  std::vector<int> ia(6 * static_cast<std::size_t>(nx) * ny);
  Mesh_2d_3_square::GetConnectivityInRectangle(nx, ny, ia);
  // Turns the second triangle of each cell counter-clockwise like the first: 0 3 4 becomes 0 4 3.
  for (std::size_t upper = 3; upper < ia.size(); upper += 6) std::swap(ia[upper + 1], ia[upper + 2]);
  // The sides once round, counter-clockwise from the lower left corner.
  const int top_left = ny * row;
  // Two nodes per side, each side starting where the previous one ended. A single cell gives 0 1,
  // 1 3, 3 2, 2 0.
  std::vector<int> sides;
  for (int i = 0; i < nx; ++i) sides.insert(sides.end(), {i, i + 1});
  for (int j = 0; j < ny; ++j) sides.insert(sides.end(), {j * row + nx, (j + 1) * row + nx});
  for (int i = nx; i > 0; --i) sides.insert(sides.end(), {top_left + i, top_left + i - 1});
  for (int j = ny; j > 0; --j) sides.insert(sides.end(), {j * row, (j - 1) * row});
  // Taken before the return, since ia is handed over there and the order in which arguments are
  // evaluated is unspecified.
  const std::size_t nelem = ia.size() / 3;
  // The body (subdomain 0) on the left of every side, the outside on its right.
  std::vector<int> side_subdomains(sides.size());
  for (std::size_t k = 0; k < sides.size(); k += 2) {
    side_subdomains[k] = 0;
    side_subdomains[k + 1] = -1;
  }
  return Mesh(std::move(xc), std::move(ia), std::vector<int>(nelem, 0), std::move(sides),
              std::move(side_subdomains));
}

} // namespace fem
