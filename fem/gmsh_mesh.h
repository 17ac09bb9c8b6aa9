#pragma once
// Meshes drawn in Gmsh: a .msh file (MSH 4.1 or 2.2, ASCII or binary) read
// through the Gmsh C++ API into a triangle mesh, with the names the file
// gives its physical groups. Physical surfaces are the subdomains, physical
// curves named groups of boundary edges.
//
// Subdomain numbers: a physical surface's tag is its subdomain number as the
// case file and the subdomain text file write it (1, 2, ...); in the Mesh, as
// everywhere in the library, subdomains are 0-based, tag - 1.
//
// Gmsh keeps one global state per process. The reader initialises the API for
// each read and finalises it afterwards, one read at a time (a lock), with
// Gmsh's terminal output off and its errors thrown, never ending the process;
// what initialising Gmsh changes in the process (the OpenMP thread count, the
// locale, PATH and PYTHONPATH, the stack limit) is put back after the read.
// It must not be called while the caller itself has the Gmsh API initialised.
#include "geom.h"

#include <map>
#include <string>
#include <vector>

namespace fem {

// A physical curve: a named group of boundary edges.
struct GmshCurve {
  int tag = 0;
  std::string name;                       // empty when the file gives none
  std::vector<int> edge_nodes;            // two mesh nodes per line element; -1 for an end no triangle uses
  std::vector<std::size_t> edge_elements; // the Gmsh element tag of each line, for messages
};

struct GmshMesh {
  // Nodes in ascending order of their Gmsh tags, triangles in ascending order
  // of theirs, each counter-clockwise; edges, element subdomains (tag - 1) and
  // outer edges derived. The boundary edges are the outer edges and the edges
  // between two subdomains, each running with its first triangle on its left.
  Mesh mesh;
  std::map<int, std::string> surface_names; // every physical surface: tag -> name (may be empty)
  std::vector<GmshCurve> curves;            // every physical curve, by ascending tag
};

// True when the file name ends in ".msh", the mark of a Gmsh mesh to a caller
// that accepts both formats.
bool IsGmshMeshFile(const std::string &file);

// Reads a Gmsh mesh of linear triangles in the plane z = 0. With physical
// surfaces only their triangles count, and each counts in exactly one;
// without, every triangle is in subdomain 0. Nodes no counted triangle uses
// are dropped. Throws InputError naming the file when it cannot be read, is
// not a mesh of MSH 2.2 or 4.1, is truncated, or holds what the library does
// not solve on: second-order or quadrilateral elements where triangles count,
// second-order lines in a physical curve, 3-D elements, no triangle, a
// triangle in two physical surfaces (or given twice), a triangle without
// area, a node off z = 0, an edge of more than two triangles.
GmshMesh ReadGmshMesh(const std::string &file);

} // namespace fem
