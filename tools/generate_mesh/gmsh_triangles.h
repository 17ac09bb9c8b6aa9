#pragma once
// Meshing a Gmsh geometry file into linear triangles with their subdomains
// and named edge groups, and writing such a mesh back as a Gmsh file.
#include "triangulation.h"

#include <map>
#include <optional>
#include <string>

// ONELAB parameter through which a geometry file takes its characteristic length.
inline const std::string length_parameter = "Parameters/Characteristic length";
// ONELAB parameter that makes the cup's geometry its right half (1).
inline const std::string half_parameter = "Parameters/Right half only (body of revolution)";

// A mesh made by Gmsh and the characteristic length it was made with.
struct GmshTriangles
{
  Triangulation mesh;
  double length;
};

// Meshes geometry_file at length, or at the file's own length when none is
// given, halved refinements times, with the ONELAB parameters given set. The subdomain of a triangle is the tag of
// the physical surface that holds it; the physical surfaces' names and the
// physical curves come along. Errors in the file, surfaces without a
// subdomain, elements other than linear triangles and lines off the triangles
// throw InputError naming the file.
GmshTriangles meshGeometry(const std::string &geometry_file, std::optional<double> length, int refinements,
                           const std::map<std::string, double> &parameters = {});

// Writes the mesh as a Gmsh file of MSH 4.1 (ASCII): nodes and triangles with
// the tags 1, 2, ... in the mesh's order, one physical surface per subdomain
// and one physical curve per edge group, with their names. Throws
// std::runtime_error naming the file when Gmsh cannot write it.
void writeGmshFile(const std::string &file_name, const Triangulation &mesh);
