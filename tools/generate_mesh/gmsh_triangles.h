#pragma once
// Meshing a Gmsh geometry file into linear triangles with their subdomains.
#include "triangulation.h"

#include <optional>
#include <string>

// ONELAB parameter through which a geometry file takes its characteristic length.
inline const std::string length_parameter = "Parameters/Characteristic length";

// A mesh made by Gmsh and the characteristic length it was made with.
struct GmshTriangles
{
  Triangulation mesh;
  double length;
};

// Meshes geometry_file at length, or at the file's own length when none is
// given, halved refinements times. The subdomain of a triangle is the tag of
// the physical surface that holds it. Errors in the file, surfaces without a
// subdomain and elements other than linear triangles throw InputError
// naming the file.
GmshTriangles meshGeometry(const std::string &geometry_file, std::optional<double> length, int refinements);
