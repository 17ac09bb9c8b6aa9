// Mesh input: the mesh and subdomain text files, read with a diagnostic that
// names file, line and entry of the first malformed number, and the
// constructors that build a mesh from them.
#include "geom.h"

#include "geom.internal.h"
#include "precondition.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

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

// Counts from a corrupted file must not allocate: stops unless the rest of
// the file can hold the `needed` numbers that `what` asks for.
void require_numbers_left(const std::string &fname, const NumberReader &in, long long needed,
                          const std::string &what)
{
  if (needed > in.MaxNumbersLeft())
    input_error(fname, "line " + std::to_string(in.Line()) + ": " + what + " need " +
                           std::to_string(needed) +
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

BoundaryPairs read_boundary_edges(const std::string &fname, NumberReader &in, int nnode)
{
  const int nbedges = in.Integer([] { return "boundary edge count"; }, "a boundary edge count",
                                 0, max_int / 2);
  require_numbers_left(fname, in, 4LL * nbedges, std::to_string(nbedges) + " boundary edges");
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
          input_error(fname, "element " + std::to_string(e + 1) + ": node " +
                                 std::to_string(ia[e * nvert_e + j] + 1) +
                                 " is given twice among its vertices");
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
        input_error(fname, pair + " repeats boundary edge " + std::to_string(earlier + 1));
    input_error(fname, pair + " is not a side of any element");
  }
}

} // namespace

Mesh::Mesh(const std::string &fname) : Mesh()
{
  ReadVertexBasedMesh(fname);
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
  std::ifstream ifs(fname);
  if (!ifs.is_open() || !ifs.good())
    std::cerr << "Mesh::ReadVertexBasedMesh: Error cannot open file " << fname << std::endl;
  FEM_PRECONDITION(ifs.is_open());
  std::cout << "ASCI file  " << fname << "  opened" << std::endl;
  NumberReader in(fname, ifs);

  const auto [nnode, ndim, nelem, nvert_e] = read_header(in);
  std::cout << nnode << "  " << ndim << "  " << nelem << "  " << nvert_e << std::endl;
  FEM_PRECONDITION((ndim == 2 && nvert_e == 3) || (ndim == 3 && nvert_e == 4));
  require_numbers_left(fname, in,
                       static_cast<long long>(nnode) * ndim + static_cast<long long>(nelem) * nvert_e +
                           (ndim == 2 ? 1 : 0),
                       "header: " + std::to_string(nnode) + " nodes and " + std::to_string(nelem) +
                           " elements");
  std::vector<double> xc = read_coordinates(in, nnode, ndim);
  std::vector<int> ia = read_elements(in, nelem, nvert_e, nnode);
  require_distinct_vertices(fname, ia, nvert_e);
  BoundaryPairs boundary;
  if (ndim == 2) boundary = read_boundary_edges(fname, in, nnode);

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
    std::cout << std::endl << "NO boundary information available for 3D mesh" << std::endl;
    return;
  }
  _bedges = std::move(boundary.nodes);
  _edgeSubdomains = std::move(boundary.side_subdomains);
}

std::vector<int> Mesh::ReadElementSubdomains(const std::string &fname) const
{
  std::ifstream ifs(fname);
  if (!ifs.is_open() || !ifs.good())
    std::cerr << "Mesh::ReadElementSubdomain: Error cannot open file " << fname << std::endl;
  FEM_PRECONDITION(ifs.is_open());
  std::cout << "ASCI file  " << fname << "  opened" << std::endl;
  NumberReader in(fname, ifs);

  const int nelem = in.Integer([] { return "element count"; }, "an element count", 0, max_int);
  std::cout << nelem << "  " << Nelems() << std::endl;
  FEM_PRECONDITION(nelem == Nelems());

  std::vector<int> subdomains(nelem, -1);
  for (int e = 0; e < nelem; ++e)
    subdomains[e] = in.Integer([&] { return "subdomain of element " + std::to_string(e + 1); },
                               "a subdomain number", 1, max_subdomain) - 1;
  return subdomains;
}
