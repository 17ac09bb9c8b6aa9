#pragma once
// The solver's input files of a case: mesh text file, element-subdomain file
// and a uniform initial temperature field. Each writer throws
// std::runtime_error naming the file when it cannot be written completely.
#include "triangulation.h"

#include <string>

// Header, coordinates, 1-based triangle nodes, then the boundary edges with
// their nodes and their two side subdomains.
void writeMeshFile(const std::string &file_name, const Triangulation &mesh, const BoundaryEdges &edges);

// Triangle count, then the subdomain of every triangle.
void writeSubdomainFile(const std::string &file_name, const Triangulation &mesh);

// value once per node, one per line.
void writeUniformField(const std::string &file_name, int nnodes, double value);
