#pragma once
// The solver's mesh text file and subdomain file of a rectangle covered by
// nx x ny cells of two right triangles each, in the conventions of the cup
// files: triangles counter-clockwise, boundary edges running with the body on
// their left.
#include <string>

// Most cells nx * ny: every node, element and array index stays an int.
constexpr long long max_rectangle_cells = 100000000;

// True when the cells + 1 grid lines from `from` to `to` are distinct doubles
// in increasing order, so that no cell is degenerate.
bool GridLinesDistinct(double from, double to, int cells);

// Writes the mesh file and the subdomain file of [x0,x1] x [y0,y1] with
// nx x ny cells, every triangle in subdomain 1 and every edge of the
// rectangle's sides a boundary edge between subdomain 1 and the outside (0);
// the far sides lie exactly on x1 and y1. Throws std::runtime_error naming
// the file if one cannot be written.
void WriteRectangleMesh(const std::string &mesh_file, const std::string &subdomain_file, double x0, double x1,
                        double y0, double y1, int nx, int ny);
