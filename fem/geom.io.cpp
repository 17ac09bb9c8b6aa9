// Mesh input: the mesh and subdomain text files, read with an InputError that
// names file, line and entry of the first malformed number, and the
// constructors that build a mesh from them.
#include "geom.h"

#include "console.h"
#include "geom.internal.h"
#include "input_error.h"
#include "precondition.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace fem {

using geom_internal::NumberReader;

namespace {

constexpr int max_int = std::numeric_limits<int>::max();

// Subdomains select rows of small material tables; a number beyond this bound
// can only come from a corrupted file.
constexpr int max_subdomain = 1000000;

std::string entry_name(const char *what, int entry, const char *of, int item)
{
  return std::string(what) + " " + std::to_string(entry) + " of " + of + " " + std::to_string(item);
}

// The four counts of a mesh file's header.
struct MeshHeader
{
  int nnode;
  int ndim;
  int nelem;
  int nvert_e;
};

MeshHeader read_header(NumberReader &in)
{
  MeshHeader header{};
  header.nnode = in.Integer([] { return "header entry 1 (nnode)"; }, "a node count", 0, max_int / 3);
  header.ndim = in.Integer([] { return "header entry 2 (ndim)"; }, "an integer",
                           std::numeric_limits<int>::min(), max_int);
  header.nelem =
      in.Integer([] { return "header entry 3 (nelem)"; }, "an element count", 0, max_int / 4);
  header.nvert_e = in.Integer([] { return "header entry 4 (nvert_e)"; }, "an integer",
                              std::numeric_limits<int>::min(), max_int);
  return header;
}

// The element types a mesh file may hold: triangles in 2-D, tetrahedra in 3-D.
void require_element_type(const NumberReader &in, const MeshHeader &header)
{
  if ((header.ndim == 2 && header.nvert_e == 3) || (header.ndim == 3 && header.nvert_e == 4)) return;
  in.Refuse("header entries 2 and 4 (ndim, nvert_e)",
            "expected 2 3 (triangles) or 3 4 (tetrahedra), found " + std::to_string(header.ndim) +
                " " + std::to_string(header.nvert_e));
}

// Counts from a corrupted file must not allocate: throws unless the rest of
// the file can hold the `needed` numbers that `what` (of the entry, may be
// empty) asks for.
void require_numbers_left(const NumberReader &in, long long needed, const std::string &entry,
                          const std::string &what)
{
  if (needed > in.MaxNumbersLeft())
    in.Refuse(entry, what + " need " + std::to_string(needed) +
                         " further numbers, but the rest of the file holds at most " +
                         std::to_string(in.MaxNumbersLeft()));
}

// ndim coordinates per node, node after node.
std::vector<double> read_coordinates(NumberReader &in, int nnode, int ndim)
{
  std::vector<double> xc(static_cast<std::size_t>(nnode) * ndim);
  for (int k = 0; k < nnode; ++k)
    for (int d = 0; d < ndim; ++d)
      xc[k * ndim + d] = in.Real([&] { return entry_name("coordinate", d + 1, "node", k + 1); });
  return xc;
}

// nvert_e node numbers per element, made 0-based.
std::vector<int> read_elements(NumberReader &in, int nelem, int nvert_e, int nnode)
{
  std::vector<int> ia(static_cast<std::size_t>(nelem) * nvert_e);
  for (int e = 0; e < nelem; ++e)
    for (int j = 0; j < nvert_e; ++j)
      ia[e * nvert_e + j] =
          in.Integer([&] { return entry_name("vertex", j + 1, "element", e + 1); },
                     "a node number", 1, nnode) - 1;
  return ia;
}

// The boundary edges of a 2-D mesh file, 0-based.
struct BoundaryPairs
{
  std::vector<int> nodes;           // two per edge
  std::vector<int> side_subdomains; // two per edge, -1 = outside
};

BoundaryPairs read_boundary_edges(NumberReader &in, int nnode)
{
  const int nbedges = in.Integer([] { return "boundary edge count"; }, "a boundary edge count",
                                 0, max_int / 2);
  require_numbers_left(in, 4LL * nbedges, "", std::to_string(nbedges) + " boundary edges");
  // Two numbers per edge, read 1-based and made 0-based.
  const auto read_pairs = [&](const char *entry, const char *expected, int lowest, int highest) {
    std::vector<int> pairs(2 * nbedges);
    for (int b = 0; b < nbedges; ++b)
      for (int j = 0; j < 2; ++j)
        pairs[2 * b + j] =
            in.Integer([&] { return entry_name(entry, j + 1, "boundary edge", b + 1); },
                       expected, lowest, highest) - 1;
    return pairs;
  };
  BoundaryPairs boundary;
  boundary.nodes = read_pairs("end node", "a node number", 1, nnode);
  boundary.side_subdomains =
      read_pairs("side subdomain", "a subdomain number (0 = outside)", 0, max_subdomain);
  return boundary;
}

// A repeated vertex leaves an element without area and without three edges.
void require_distinct_vertices(const std::string &fname, const std::vector<int> &ia, int nvert_e)
{
  const int nelem = nvert_e > 0 ? static_cast<int>(ia.size()) / nvert_e : 0;
  for (int e = 0; e < nelem; ++e)
    for (int j = 0; j < nvert_e; ++j)
      for (int k = j + 1; k < nvert_e; ++k)
        if (ia[e * nvert_e + j] == ia[e * nvert_e + k])
          throw InputError(fname, "element " + std::to_string(e + 1),
                           "node " + std::to_string(ia[e * nvert_e + j] + 1) +
                               " is given twice among its vertices");
}

// A node of no element has no equation, and a mesh without elements no
// matrix: the assembly needs every node in some element.
void require_nodes_in_elements(const std::string &fname, int nnode, const std::vector<int> &ia)
{
  if (ia.empty()) throw InputError(fname, "", "the mesh has no elements");
  std::vector<bool> used(nnode, false);
  for (const int node : ia) used[node] = true;
  const auto unused = std::find(used.begin(), used.end(), false);
  if (unused != used.end())
    throw InputError(fname, "", "node " + std::to_string(unused - used.begin() + 1) +
                                    " belongs to no element");
}

// The vertex re-derivation takes every boundary pair from the edge list, so a
// pair that is no side of an element is a fault of the file.
void require_boundary_edges_found(const std::string &fname, const std::vector<int> &bedges,
                                  const std::vector<int> &ebedges)
{
  for (std::size_t b = 0; b < ebedges.size(); ++b) {
    if (ebedges[b] >= 0) continue;
    const int lo = std::min(bedges[2 * b], bedges[2 * b + 1]);
    const int hi = std::max(bedges[2 * b], bedges[2 * b + 1]);
    const std::string pair = "boundary edge " + std::to_string(b + 1) + " (nodes " +
                             std::to_string(bedges[2 * b] + 1) + " " +
                             std::to_string(bedges[2 * b + 1] + 1) + ")";
    for (std::size_t earlier = 0; earlier < b; ++earlier)
      if (std::min(bedges[2 * earlier], bedges[2 * earlier + 1]) == lo &&
          std::max(bedges[2 * earlier], bedges[2 * earlier + 1]) == hi)
        throw InputError(fname, "", pair + " repeats boundary edge " + std::to_string(earlier + 1));
    throw InputError(fname, "", pair + " is not a side of any element");
  }
}

// The edge derivation of the constructor knows triangles only.
void require_triangles(const std::string &fname, const Mesh &mesh)
{
  if (mesh.Ndims() != 2)
    throw InputError(fname, "", "holds a tetrahedral mesh (ndim 3); a mesh is built from a "
                                "triangle mesh file (ndim 2, nvert_e 3) only");
}

} // namespace

Mesh::Mesh(const std::string &fname) : Mesh()
{
  ReadVertexBasedMesh(fname);
  require_triangles(fname, *this);
  RequireSoundTriangleGeometry(fname, _xc, _ia);
  DeriveEdgeFromVertexBased();
  require_boundary_edges_found(fname, _bedges, _ebedges);
  DeriveVertexFromEdgeBased();
}

Mesh::Mesh(const std::string &fname, const std::string &sd_fname) : Mesh(fname)
{
  _elementSubdomains = ReadElementSubdomains(sd_fname);
  InitializeOuterEdges();
}

void Mesh::SetElementSubdomains(std::vector<int> subdomains)
{
  FEM_PRECONDITION(static_cast<int>(subdomains.size()) == _nelem);
  FEM_PRECONDITION(_elementSubdomains.empty() && _outerEdges.empty());
  _elementSubdomains = std::move(subdomains);
  InitializeOuterEdges();
}

void Mesh::ReadVertexBasedMesh(const std::string &fname)
{
  NumberReader in(fname, "mesh file");
  console() << "ASCI file  " << fname << "  opened" << std::endl;

  const MeshHeader header = read_header(in);
  const auto [nnode, ndim, nelem, nvert_e] = header;
  console() << nnode << "  " << ndim << "  " << nelem << "  " << nvert_e << std::endl;
  require_element_type(in, header);
  require_numbers_left(in,
                       static_cast<long long>(nnode) * ndim + static_cast<long long>(nelem) * nvert_e +
                           (ndim == 2 ? 1 : 0),
                       "header",
                       std::to_string(nnode) + " nodes and " + std::to_string(nelem) + " elements");
  std::vector<double> xc = read_coordinates(in, nnode, ndim);
  std::vector<int> ia = read_elements(in, nelem, nvert_e, nnode);
  require_distinct_vertices(fname, ia, nvert_e);
  BoundaryPairs boundary;
  if (ndim == 2) boundary = read_boundary_edges(in, nnode);
  // After the whole file, so that a malformed number is reported as before.
  require_nodes_in_elements(fname, nnode, ia);
  in.RequireEnd(ndim == 2 ? "the boundary edges" : "the elements");

  // Only a completely read file changes the mesh.
  _ndim = ndim;
  _nvert_e = nvert_e;
  _ndof_e = _nvert_e;
  _nedge_e = (_ndim == 2) ? 3 : 6;
  _nnode = nnode;
  _xc = std::move(xc);
  _nelem = nelem;
  _ia = std::move(ia);
  if (ndim != 2) {
    console() << std::endl << "NO boundary information available for 3D mesh" << std::endl;
    return;
  }
  _bedges = std::move(boundary.nodes);
  _edgeSubdomains = std::move(boundary.side_subdomains);
}

std::vector<int> Mesh::ReadElementSubdomains(const std::string &fname) const
{
  NumberReader in(fname, "subdomain file");
  console() << "ASCI file  " << fname << "  opened" << std::endl;

  const int nelem = in.Integer([] { return "element count"; }, "an element count", 0, max_int);
  console() << nelem << "  " << Nelems() << std::endl;
  if (nelem != Nelems())
    in.Refuse("element count", "expected the mesh's " + std::to_string(Nelems()) +
                                   " elements, found \"" + std::to_string(nelem) + "\"");

  std::vector<int> subdomains(nelem, -1);
  for (int e = 0; e < nelem; ++e)
    subdomains[e] = in.Integer([&] { return "subdomain of element " + std::to_string(e + 1); },
                               "a subdomain number", 1, max_subdomain) - 1;
  return subdomains;
}

void RequireNothingAfterSubdomains(const std::string &fname, int nelem)
{
  NumberReader in(fname, "subdomain file");
  in.Skip(1 + static_cast<long long>(nelem));
  in.RequireEnd("the subdomain of the last element (" + std::to_string(nelem) + ")");
}

} // namespace fem
