#include "rectangle_mesh.h"

#include <fem/geom.h>
#include <fem/precondition.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

// Side subdomains of every boundary edge in the file: the body on the left, the outside on the right.
constexpr int body = 1, outside = 0;

// Shortest text that reads back as the same double.
std::string exact(double value)
{
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

[[noreturn]] void write_failed(const std::string &file, const std::string &why)
{
  throw std::runtime_error(file + ": cannot be written (" + why + ")");
}

std::ofstream open_for_writing(const std::string &file)
{
  errno = 0;
  std::ofstream out(file, std::ios::trunc);
  if (!out) write_failed(file, errno != 0 ? std::strerror(errno) : "cannot be opened");
  return out;
}

void finish(std::ofstream &out, const std::string &file)
{
  out.close();
  if (!out) write_failed(file, "the data could not be written completely");
}

// Grid coordinates of the library's rectangle, with the last column and row
// put exactly on x1 and y1: i * (x1 - x0) / nx + x0 can miss x1 by a unit in
// the last place, and a case file that selects a side by its coordinate, or
// two rectangles that share a side, must find the same number there.
std::vector<double> grid_coordinates(double x0, double x1, double y0, double y1, int nx, int ny)
{
  std::vector<double> xc(2 * (nx + 1) * (ny + 1));
  Mesh_2d_3_square::GetCoordsInRectangle(nx, ny, x0, x1, y0, y1, xc);
  for (int j = 0; j <= ny; ++j) xc[2 * (j * (nx + 1) + nx)] = x1;
  for (int i = 0; i <= nx; ++i) xc[2 * (ny * (nx + 1) + i) + 1] = y1;
  return xc;
}

// The library's two triangles per cell, the upper one turned counter-clockwise.
std::vector<int> counter_clockwise_triangles(int nx, int ny)
{
  std::vector<int> ia(6 * nx * ny);
  Mesh_2d_3_square::GetConnectivityInRectangle(nx, ny, ia);
  for (std::size_t upper = 3; upper < ia.size(); upper += 6) std::swap(ia[upper + 1], ia[upper + 2]);
  return ia;
}

// Node pairs of the rectangle's sides, once round counter-clockwise from the
// lower left corner, so that the body lies on the left of every pair.
std::vector<int> boundary_pairs(int nx, int ny)
{
  const int row = nx + 1;
  const int top_left = ny * row;
  std::vector<int> pairs;
  pairs.reserve(4 * (nx + ny));
  for (int i = 0; i < nx; ++i) pairs.insert(pairs.end(), {i, i + 1});
  for (int j = 0; j < ny; ++j) pairs.insert(pairs.end(), {j * row + nx, (j + 1) * row + nx});
  for (int i = nx; i > 0; --i) pairs.insert(pairs.end(), {top_left + i, top_left + i - 1});
  for (int j = ny; j > 0; --j) pairs.insert(pairs.end(), {j * row, (j - 1) * row});
  return pairs;
}

void write_mesh_file(const std::string &file, const std::vector<double> &xc, const std::vector<int> &ia,
                     const std::vector<int> &pairs)
{
  std::ofstream out = open_for_writing(file);
  const std::size_t nnodes = xc.size() / 2, nelems = ia.size() / 3, nedges = pairs.size() / 2;
  out << nnodes << " 2 " << nelems << " 3\n";
  for (std::size_t k = 0; k < nnodes; ++k) out << exact(xc[2 * k]) << ' ' << exact(xc[2 * k + 1]) << '\n';
  for (std::size_t e = 0; e < nelems; ++e)
    out << ia[3 * e] + 1 << ' ' << ia[3 * e + 1] + 1 << ' ' << ia[3 * e + 2] + 1 << '\n';
  out << nedges << '\n';
  for (std::size_t b = 0; b < nedges; ++b) out << pairs[2 * b] + 1 << ' ' << pairs[2 * b + 1] + 1 << '\n';
  for (std::size_t b = 0; b < nedges; ++b) out << body << ' ' << outside << '\n';
  finish(out, file);
}

void write_subdomain_file(const std::string &file, int nelems)
{
  std::ofstream out = open_for_writing(file);
  out << nelems << '\n';
  for (int e = 0; e < nelems; ++e) out << body << '\n';
  finish(out, file);
}

} // namespace

bool GridLinesDistinct(double from, double to, int cells)
{
  if (!(std::isfinite(from) && std::isfinite(to) && from < to && cells >= 1)) return false;
  // The coordinates as the library's rectangle computes them, the last one on `to`.
  const double h = (to - from) / cells;
  double previous = from;
  for (int i = 1; i <= cells; ++i) {
    const double next = (i == cells) ? to : i * h + from;
    if (!(previous < next)) return false;
    previous = next;
  }
  return true;
}

void WriteRectangleMesh(const std::string &mesh_file, const std::string &subdomain_file, double x0, double x1,
                        double y0, double y1, int nx, int ny)
{
  FEM_PRECONDITION(nx >= 1 && ny >= 1 && static_cast<long long>(nx) * ny <= max_rectangle_cells);
  FEM_PRECONDITION(GridLinesDistinct(x0, x1, nx) && GridLinesDistinct(y0, y1, ny));

  const std::vector<double> xc = grid_coordinates(x0, x1, y0, y1, nx, ny);
  const std::vector<int> ia = counter_clockwise_triangles(nx, ny);
  const std::vector<int> pairs = boundary_pairs(nx, ny);

  write_mesh_file(mesh_file, xc, ia, pairs);
  write_subdomain_file(subdomain_file, 2 * nx * ny);
}
