#pragma once
// Gmsh meshes made at test time from small geometry files, through the Gmsh
// API, in each of the file flavours the library reads; no generated mesh is
// kept in the tree.
#include <gmsh.h>

#include <stdexcept>
#include <string>
#include <vector>

// A .msh file flavour: MSH version and ASCII or binary.
struct MshFlavour {
  const char *name;
  double version;
  bool binary;
};

inline const std::vector<MshFlavour> &msh_flavours()
{
  static const std::vector<MshFlavour> flavours = {
      {"msh41-ascii", 4.1, false}, {"msh41-binary", 4.1, true}, {"msh22-ascii", 2.2, false},
      {"msh22-binary", 2.2, true}};
  return flavours;
}

// Meshes the geometry file in dim dimensions and writes the mesh as msh_file
// in the flavour; throws std::runtime_error with Gmsh's message when it fails.
inline void make_gmsh_mesh(const std::string &geometry_file, const std::string &msh_file,
                           const MshFlavour &flavour, int dim = 2)
{
  gmsh::initialize(0, nullptr, false);
  try {
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::option::setNumber("General.AbortOnError", 3);
    gmsh::open(geometry_file);
    gmsh::model::mesh::generate(dim);
    gmsh::option::setNumber("Mesh.MshFileVersion", flavour.version);
    gmsh::option::setNumber("Mesh.Binary", flavour.binary ? 1 : 0);
    gmsh::write(msh_file);
  } catch (const std::string &message) {
    gmsh::finalize();
    throw std::runtime_error(geometry_file + ": " + message);
  }
  gmsh::finalize();
}
