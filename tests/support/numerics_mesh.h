#pragma once
// Small triangle meshes for the matrix and assembly tests, written as mesh
// and subdomain text files and read back through the two-file constructor.
#include <fem/geom.h>
#include "test_files.h"

#include <fstream>
#include <string>
#include <vector>

// A mesh in memory, 0-based, in the terms of the text files.
struct MeshLayout {
  std::vector<double> xy;          // x, y per node
  std::vector<int> elements;       // three nodes per element
  std::vector<int> subdomains;     // per element, 0-based
  std::vector<int> boundary;       // node pairs of the boundary edges
  std::vector<int> boundary_sides; // per boundary edge two subdomains, -1 = outside
};

// Writes the two files into a private directory that is removed afterwards.
class MeshFiles {
public:
  explicit MeshFiles(const MeshLayout &layout)
  {
    std::ofstream mesh(mesh_file());
    mesh << layout.xy.size() / 2 << " 2 " << layout.elements.size() / 3 << " 3\n";
    for (std::size_t k = 0; k < layout.xy.size(); k += 2) mesh << layout.xy[k] << " " << layout.xy[k + 1] << "\n";
    for (std::size_t k = 0; k < layout.elements.size(); k += 3)
      mesh << layout.elements[k] + 1 << " " << layout.elements[k + 1] + 1 << " " << layout.elements[k + 2] + 1 << "\n";
    mesh << layout.boundary.size() / 2 << "\n";
    for (std::size_t k = 0; k < layout.boundary.size(); k += 2)
      mesh << layout.boundary[k] + 1 << " " << layout.boundary[k + 1] + 1 << "\n";
    for (std::size_t k = 0; k < layout.boundary_sides.size(); k += 2)
      mesh << layout.boundary_sides[k] + 1 << " " << layout.boundary_sides[k + 1] + 1 << "\n";
    std::ofstream sd(subdomain_file());
    sd << layout.subdomains.size() << "\n";
    for (int s : layout.subdomains) sd << s + 1 << "\n";
  }

  std::string mesh_file() const { return _dir.File("mesh.txt"); }
  std::string subdomain_file() const { return _dir.File("mesh_sd.txt"); }

private:
  ScratchDir _dir;
};

// Writes the layout as files and reads it back through the two-file constructor.
template <class MeshType = Mesh> MeshType read_mesh(const MeshLayout &layout)
{
  const MeshFiles files(layout);
  return MeshType(files.mesh_file(), files.subdomain_file());
}

// Two triangles (0,1,2) and (1,3,2) on the unit square, subdomain 0, all
// four sides outer edges.
inline MeshLayout two_triangles()
{
  return {{0, 0, 1, 0, 0, 1, 1, 1},
          {0, 1, 2, 1, 3, 2},
          {0, 0},
          {0, 1, 1, 3, 3, 2, 2, 0},
          {-1, 0, -1, 0, -1, 0, -1, 0}};
}

// The reference triangle (0,0), (1,0), (0,1) scaled by s, in subdomain sd,
// with the listed outer edges (node pairs).
inline MeshLayout one_triangle(double s, int sd, std::vector<int> outer_edges)
{
  std::vector<int> sides;
  for (std::size_t k = 0; k < outer_edges.size(); k += 2) sides.insert(sides.end(), {-1, sd});
  return {{0, 0, s, 0, 0, s}, {0, 1, 2}, {sd}, std::move(outer_edges), std::move(sides)};
}
