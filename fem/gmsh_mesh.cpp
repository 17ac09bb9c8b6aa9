// Gmsh meshes through the Gmsh C++ API: the file's own checks (format line,
// complete end), one guarded API session per read that leaves the process as
// it found it, and the triangles, nodes, boundary edges and physical curves
// taken from the model Gmsh built.
#include "gmsh_mesh.h"

#include "console.h"
#include "gmsh_mesh.internal.h"
#include "input_error.h"

#include <gmsh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace fem {

using gmsh_internal::GmshSession;

namespace {

// Gmsh's type of the 3-node triangle and the 2-node line.
constexpr int gmsh_triangle = 2;
constexpr int gmsh_line = 1;

// The largest subdomain number the text subdomain files accept too: material
// tables are indexed by it.
constexpr int max_subdomain = 1000000;

std::string point_text(double x, double y)
{
  std::ostringstream text;
  text << "(" << x << ", " << y << ")";
  return text.str();
}

// ---------------------------------------------------------------- the file itself

// Gmsh reads any file it is handed: one that is no mesh it runs as a geometry
// script, which may call programs. Only a file that opens as a mesh of a
// supported version goes to Gmsh.
void require_mesh_format(const std::string &file)
{
  // Binary mode leaves the line ends as they are in the file, and keeps the bytes of a binary mesh
  // untouched.
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) throw InputError(file, "", "cannot open the mesh file");
  std::string first, format;
  std::getline(in, first);
  std::getline(in, format);
  if (in.bad()) throw InputError(file, "", "cannot read the mesh file");
  // Windows line ends leave a '\r' on the first line, which would spoil the comparison. The second
  // line needs no such step, because >> stops at any white space.
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first != "$MeshFormat")
    throw InputError(file, 1, "", "expected \"$MeshFormat\", the first line of a Gmsh mesh file");
  std::istringstream fields(format);
  std::string version;
  // The -1 survives when the line ends right after the version, so a missing type is refused
  // below.
  int file_type = -1;
  fields >> version >> file_type;
  // The version is compared as text, so no rounding of a decimal number is involved and only these
  // two spellings pass.
  if (version != "2.2" && version != "4.1")
    throw InputError(file, 2, "", "MSH version \"" + version +
                                      "\"; the Gmsh meshes read are of MSH 4.1 or 2.2 (gmsh -format msh41 or msh22)");
  if (file_type != 0 && file_type != 1)
    throw InputError(file, 2, "", "expected the file type 0 (ASCII) or 1 (binary) after the version");
}

// Gmsh passes over some files that end too soon without an error; every
// complete mesh file ends with the line closing its last section.
void require_complete(const std::string &file)
{
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  // Only the last 256 bytes are read, or the whole file if it is shorter, so the cost does not
  // grow with the mesh.
  const std::streamoff tail_size = std::min<std::streamoff>(size, 256);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  in.seekg(size - tail_size);
  in.read(tail.data(), tail_size);
  if (!in) throw InputError(file, "", "cannot read the mesh file");
  const std::size_t last = tail.find_last_not_of(" \t\r\n");
  // When the tail holds no earlier line break, rfind returns npos and npos + 1 wraps to 0, the
  // start of the tail. For a tail ending in "\n$EndElements\n", last is the final "s" and
  // line_start the "$". A tail of nothing but blanks has no last character and is refused as well.
  const std::size_t line_start = last == std::string::npos ? 0 : tail.rfind('\n', last) + 1;
  if (last == std::string::npos || tail.compare(line_start, 4, "$End") != 0)
    throw InputError(file, "", "the file ends before its last section is closed (\"$End...\"); "
                               "it is truncated");
}

// ---------------------------------------------------------------- the model

std::string element_type_name(const GmshSession &session, int type)
{
  std::string name;
  int dim = 0, order = 0, nodes = 0, primary = 0;
  std::vector<double> local;
  // The API call fills all of these properties together; only the name is used.
  session.Call([&] { gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary); });
  return name;
}

// What the mesh would hold instead of linear triangles or lines.
std::string refused_type(const GmshSession &session, int type)
{
  const std::string name = element_type_name(session, type);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the node count after the word out of the comparison.
  const std::string kind = name.rfind("Quadrilateral", 0) == 0 ? "quadrilaterals" : "second-order or other elements";
  return kind + " (Gmsh's \"" + name + "\")";
}

// A triangle that counts, as Gmsh gives it.
struct GmshTriangle {
  // Gmsh's element tag: it fixes the final order of the triangles and names them in messages.
  std::size_t element;
  // Gmsh node tags, which may have gaps. They become mesh node numbers only in orient_triangles.
  std::array<std::size_t, 3> nodes;
  int physical; // 0 when the file has no physical surfaces
};

// names maps each physical surface's tag to its name, which may be empty, and is itself empty when
// the file has no physical surfaces. The triangles stand in reading order until order_triangles
// sorts them.
struct Surfaces {
  std::map<int, std::string> names;
  std::vector<GmshTriangle> triangles;
};

std::string physical_name(const GmshSession &session, int dim, int tag)
{
  std::string name;
  session.Call([&] { gmsh::model::getPhysicalName(dim, tag, name); });
  return name;
}

// Tag 3 with the name steel gives: physical surface 3 "steel". Without a name only the number
// appears.
std::string surface_text(int tag, const std::map<int, std::string> &names)
{
  const auto named = names.find(tag);
  const std::string name = named == names.end() || named->second.empty() ? "" : " \"" + named->second + "\"";
  return "physical surface " + std::to_string(tag) + name;
}

// The triangles of one surface entity; anything else there is refused.
void collect_surface(const GmshSession &session, const std::string &file, int entity, int physical,
                     const std::string &where, std::vector<GmshTriangle> &triangles)
{
  // The types are checked before any triangle is taken, so a surface that mixes triangles with
  // other elements stops the read instead of silently losing a part of its area.
  std::vector<int> types;
  session.Call([&] { gmsh::model::mesh::getElementTypes(types, 2, entity); });
  for (const int type : types)
    if (type != gmsh_triangle)
      throw InputError(file, "", where + " holds " + refused_type(session, type) +
                                     "; solid-heat solves on linear triangles (3 nodes) only");
  std::vector<std::size_t> elements, nodes;
  session.Call([&] { gmsh::model::mesh::getElementsByType(gmsh_triangle, elements, nodes, entity); });
  // nodes is one flat list with three tags per element: element k = 1 owns entries 3 to 5.
  for (std::size_t k = 0; k < elements.size(); ++k)
    triangles.push_back({elements[k], {nodes[3 * k], nodes[3 * k + 1], nodes[3 * k + 2]}, physical});
}

// With physical surfaces, the triangles of their entities; without, all.
Surfaces read_surfaces(const GmshSession &session, const std::string &file)
{
  Surfaces surfaces;
  gmsh::vectorpair groups;
  session.Call([&] { gmsh::model::getPhysicalGroups(groups, 2); });
  for (const auto &group : groups) {
    const int tag = group.second;
    // The lower limit matters to orient_triangles too, which subtracts 1 from the tag and takes 0
    // to mean that there are no physical surfaces.
    if (tag < 1 || tag > max_subdomain)
      throw InputError(file, "", "physical surface " + std::to_string(tag) +
                                     ": subdomain numbers run from 1 to " + std::to_string(max_subdomain));
    surfaces.names[tag] = physical_name(session, 2, tag);
  }
  for (const auto &group : groups) {
    const int tag = group.second;
    std::vector<int> entities;
    session.Call([&] { gmsh::model::getEntitiesForPhysicalGroup(2, tag, entities); });
    // An entity that belongs to two physical surfaces is collected once for each. order_triangles
    // then meets its triangles twice and refuses them.
    for (const int entity : entities)
      collect_surface(session, file, entity, tag,
                      "surface " + std::to_string(entity) + " of " + surface_text(tag, surfaces.names),
                      surfaces.triangles);
  }
  // Without physical surfaces every triangle carries physical number 0 and ends up in subdomain 0.
  if (groups.empty()) {
    gmsh::vectorpair entities;
    session.Call([&] { gmsh::model::getEntities(entities, 2); });
    for (const auto &entity : entities)
      collect_surface(session, file, entity.second, 0, "surface " + std::to_string(entity.second),
                      surfaces.triangles);
  }
  return surfaces;
}

void refuse_volume_elements(const GmshSession &session, const std::string &file)
{
  // The query covers the whole model. A volume mesh can also carry triangles on its surfaces,
  // which would otherwise be read as if they were a plane mesh.
  std::vector<int> types;
  session.Call([&] { gmsh::model::mesh::getElementTypes(types, 3); });
  if (!types.empty())
    throw InputError(file, "", "holds 3-D elements (Gmsh's \"" + element_type_name(session, types.front()) +
                                   "\"); solid-heat solves on 2-D triangle meshes");
}

// Node coordinates by Gmsh tag.
class GmshNodes
{
public:
  explicit GmshNodes(const GmshSession &session)
  {
    std::vector<double> parametric;
    // The two -1 arguments ask for the nodes of all entities. _coords receives x, y, z for each
    // tag, in the order of _tags; parametric coordinates are not requested.
    session.Call([&] { gmsh::model::mesh::getNodes(_tags, _coords, parametric, -1, -1, false, false); });
    _position.reserve(_tags.size());
    for (std::size_t k = 0; k < _tags.size(); ++k) _position.emplace(_tags[k], k);
  }

  // Points to x, y and z inside _coords, so the pointer lives only as long as this object. An
  // unknown tag makes at() throw std::out_of_range.
  const double *At(std::size_t tag) const { return &_coords[3 * _position.at(tag)]; }

private:
  std::vector<std::size_t> _tags;
  std::vector<double> _coords;
  // From a node's tag to its index in _tags; three times that index is its offset in _coords.
  std::unordered_map<std::size_t, std::size_t> _position;
};

std::string triangle_place(const GmshNodes &nodes, const GmshTriangle &t)
{
  double x = 0.0, y = 0.0;
  for (const std::size_t node : t.nodes) {
    x += nodes.At(node)[0] / 3.0;
    y += nodes.At(node)[1] / 3.0;
  }
  return "the triangle at " + point_text(x, y);
}

// Sorted by element tag; a triangle given twice (the same three nodes) is
// refused, naming the physical surfaces when they differ.
void order_triangles(const std::string &file, const Surfaces &surfaces, const GmshNodes &nodes,
                     std::vector<GmshTriangle> &triangles)
{
  // Sorting a copy makes the comparison independent of starting corner and direction: (7, 2, 5)
  // and (5, 7, 2) both give (2, 5, 7). The triangle's own node order stays as it was.
  const auto corners = [](const GmshTriangle &t) {
    std::array<std::size_t, 3> sorted = t.nodes;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  std::vector<std::size_t> order(triangles.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The corners come first in the key, so equal triangles become neighbours. The physical surface
  // comes next, so that the two ends of a run show whether it spans several surfaces. The element
  // tag settles the rest and makes the message repeatable.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::make_tuple(corners(triangles[a]), triangles[a].physical, triangles[a].element) <
           std::make_tuple(corners(triangles[b]), triangles[b].physical, triangles[b].element);
  });
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && corners(triangles[order[last]]) == corners(triangles[order[first]])) ++last;
    if (last - first > 1) {
      // Sorted by physical surface within the run: its ends differ if any do.
      const GmshTriangle &one = triangles[order[first]], &other = triangles[order[last - 1]];
      const GmshTriangle &next = triangles[order[first + 1]];
      // In a run with physical surfaces 1, 1, 2 the ends differ, so the first and last are
      // reported. In a run of 1, 1, 1 the first two are.
      const GmshTriangle &second = one.physical != other.physical ? other : next;
      // Both tags are equal when one element was collected through two physical surfaces; it is
      // then named once.
      const std::string elements = one.element == second.element
                                       ? "element " + std::to_string(one.element)
                                       : "elements " + std::to_string(one.element) + " and " +
                                             std::to_string(second.element);
      if (one.physical != second.physical)
        throw InputError(file, "", elements + " (" + triangle_place(nodes, one) + ") lie in " +
                                       surface_text(one.physical, surfaces.names) + " and " +
                                       surface_text(second.physical, surfaces.names) +
                                       "; a triangle belongs to one subdomain");
      throw InputError(file, "", elements + " (" + triangle_place(nodes, one) + ") give the same triangle twice");
    }
    first = last;
  }
  // The mesh's triangle numbers follow from this order, so they do not depend on the order in
  // which the surfaces were read.
  std::sort(triangles.begin(), triangles.end(),
            [](const GmshTriangle &a, const GmshTriangle &b) { return a.element < b.element; });
}

// The mesh's nodes: those of the triangles, by ascending Gmsh tag.
struct NodeNumbers {
  // From Gmsh node tag to mesh node number. Only nodes of triangles have an entry, which
  // read_curves relies on to recognise the others.
  std::unordered_map<std::size_t, int> of_tag;
  // Mesh node n has its x at 2n and its y at 2n + 1.
  std::vector<double> xy;
};

NodeNumbers number_nodes(const std::string &file, const std::vector<GmshTriangle> &triangles,
                         const GmshNodes &nodes)
{
  // A node enters once for each triangle that uses it; sorting and unique leave it once. Nodes
  // without a triangle, such as points used only for construction, never enter.
  std::vector<std::size_t> tags;
  tags.reserve(3 * triangles.size());
  for (const GmshTriangle &t : triangles) tags.insert(tags.end(), t.nodes.begin(), t.nodes.end());
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());

  NodeNumbers numbers;
  numbers.of_tag.reserve(tags.size());
  numbers.xy.reserve(2 * tags.size());
  // The largest |x| or |y| of all nodes sets the scale for the flatness test, so this pass must
  // finish before the next one starts. With an extent of 100, a z of up to 1e-10 still counts as
  // rounding.
  double extent = 0.0;
  for (const std::size_t tag : tags) {
    const double *p = nodes.At(tag);
    extent = std::max({extent, std::abs(p[0]), std::abs(p[1])});
  }
  for (const std::size_t tag : tags) {
    const double *p = nodes.At(tag);
    // A plane mesh drawn in Gmsh has z = 0 exactly; a surface in space is no 2-D mesh.
    if (std::abs(p[2]) > 1e-12 * extent)
      throw InputError(file, "", "node " + std::to_string(tag) + " lies at z = " + std::to_string(p[2]) +
                                     "; the mesh must lie in the plane z = 0");
    // The number is taken before the coordinates are appended: with two nodes stored, xy has 4
    // values and the next node becomes 2. Tags 3, 8, 12 thus get the numbers 0, 1, 2.
    numbers.of_tag.emplace(tag, static_cast<int>(numbers.xy.size() / 2));
    numbers.xy.insert(numbers.xy.end(), {p[0], p[1]});
  }
  return numbers;
}

// The triangles in mesh node numbers, counter-clockwise, with their subdomains.
struct Triangles {
  std::vector<int> nodes;
  std::vector<int> subdomains;
};

Triangles orient_triangles(const std::string &file, const std::vector<GmshTriangle> &triangles,
                           const NodeNumbers &numbers, const GmshNodes &nodes)
{
  Triangles result;
  result.nodes.reserve(3 * triangles.size());
  result.subdomains.reserve(triangles.size());
  for (const GmshTriangle &t : triangles) {
    std::array<int, 3> v;
    for (int j = 0; j < 3; ++j) v[j] = numbers.of_tag.at(t.nodes[j]);
    const double *a = &numbers.xy[2 * v[0]], *b = &numbers.xy[2 * v[1]], *c = &numbers.xy[2 * v[2]];
    // Positive for counter-clockwise corners: (0,0), (1,0), (0,1) give 1, and exchanging the last
    // two gives -1. A value of zero has no direction to correct and is refused.
    const double twice_area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    if (twice_area == 0.0)
      throw InputError(file, "", "element " + std::to_string(t.element) + " (" + triangle_place(nodes, t) +
                                     ") has no area");
    // Exchanging two corners reverses the direction and keeps the first corner in place. The
    // pointers a, b and c still refer to the old order, so they must not be used as corners after
    // this.
    if (twice_area < 0.0) std::swap(v[1], v[2]);
    result.nodes.insert(result.nodes.end(), v.begin(), v.end());
    // Subdomains count from 0 while physical surfaces count from 1, so surface 3 becomes subdomain
    // 2.
    result.subdomains.push_back(t.physical > 0 ? t.physical - 1 : 0);
  }
  return result;
}

// The outer edges and the edges between two subdomains, each once, running as
// in its first triangle; an edge of more than two triangles is refused.
struct BoundaryEdges {
  // Two entries per edge, its from and to nodes.
  std::vector<int> nodes;
  // Two entries per edge: the subdomain to the left of its direction, then the one to the right,
  // with -1 for outside the mesh.
  std::vector<int> sides;
};

BoundaryEdges find_boundary_edges(const std::string &file, const Triangles &triangles, const NodeNumbers &numbers)
{
  // lower node, higher node, triangle, from, to
  std::vector<std::array<int, 5>> sides;
  const int ntriangles = static_cast<int>(triangles.subdomains.size());
  sides.reserve(3 * static_cast<std::size_t>(ntriangles));
  for (int t = 0; t < ntriangles; ++t)
    for (int j = 0; j < 3; ++j) {
      // The remainder closes the triangle: for j = 2 the side runs from corner 2 back to corner 0.
      const int from = triangles.nodes[3 * t + j], to = triangles.nodes[3 * t + (j + 1) % 3];
      sides.push_back({std::min(from, to), std::max(from, to), t, from, to});
    }
  // The lower and higher node lead each entry, so the sides that share an edge become neighbours
  // even though their triangles run along it in opposite directions. Among them the lower triangle
  // number comes first.
  std::sort(sides.begin(), sides.end());

  BoundaryEdges edges;
  for (std::size_t first = 0; first < sides.size();) {
    std::size_t last = first + 1;
    while (last < sides.size() && sides[last][0] == sides[first][0] && sides[last][1] == sides[first][1]) ++last;
    const auto &[low, high, t, from, to] = sides[first];
    if (last - first > 2)
      throw InputError(file, "", "the edge from " + point_text(numbers.xy[2 * low], numbers.xy[2 * low + 1]) +
                                     " to " + point_text(numbers.xy[2 * high], numbers.xy[2 * high + 1]) +
                                     " belongs to " + std::to_string(last - first) +
                                     " triangles; a 2-D mesh has at most two at an edge");
    // Triangles are counter-clockwise here, so the first triangle lies to the left of from-to. An
    // edge with one triangle gets -1 on the right, which no subdomain equals, and is therefore
    // kept. Subdomains 0 and 1 are kept as an interface, while 0 and 0 is an inner edge and is
    // dropped.
    const int left = triangles.subdomains[t];
    const int right = last - first == 2 ? triangles.subdomains[sides[first + 1][2]] : -1;
    if (left != right) {
      edges.nodes.insert(edges.nodes.end(), {from, to});
      edges.sides.insert(edges.sides.end(), {left, right});
    }
    first = last;
  }
  return edges;
}

std::vector<GmshCurve> read_curves(const GmshSession &session, const std::string &file, const NodeNumbers &numbers)
{
  std::vector<GmshCurve> curves;
  gmsh::vectorpair groups;
  session.Call([&] { gmsh::model::getPhysicalGroups(groups, 1); });
  for (const auto &group : groups) {
    GmshCurve curve;
    curve.tag = group.second;
    curve.name = physical_name(session, 1, curve.tag);
    const std::string where =
        "physical curve " + std::to_string(curve.tag) + (curve.name.empty() ? "" : " \"" + curve.name + "\"");
    std::vector<int> entities;
    session.Call([&] { gmsh::model::getEntitiesForPhysicalGroup(1, curve.tag, entities); });
    for (const int entity : entities) {
      std::vector<int> types;
      session.Call([&] { gmsh::model::mesh::getElementTypes(types, 1, entity); });
      for (const int type : types)
        if (type != gmsh_line)
          throw InputError(file, "", where + " holds " + refused_type(session, type) +
                                         "; its edges must be linear lines (2 nodes)");
      std::vector<std::size_t> elements, nodes;
      session.Call([&] { gmsh::model::mesh::getElementsByType(gmsh_line, elements, nodes, entity); });
      for (std::size_t k = 0; k < elements.size(); ++k) {
        for (int end = 0; end < 2; ++end) {
          // A curve may touch nodes that no triangle uses. They are recorded as -1 rather than
          // skipped, so that each edge keeps exactly two entries.
          const auto number = numbers.of_tag.find(nodes[2 * k + end]);
          curve.edge_nodes.push_back(number == numbers.of_tag.end() ? -1 : number->second);
        }
        // Runs parallel to edge_nodes: edge k has its element here at k and its nodes at 2k and 2k
        // + 1.
        curve.edge_elements.push_back(elements[k]);
      }
    }
    curves.push_back(std::move(curve));
  }
  // Sorting by tag makes the result independent of the order in which Gmsh lists the groups.
  std::sort(curves.begin(), curves.end(), [](const GmshCurve &a, const GmshCurve &b) { return a.tag < b.tag; });
  return curves;
}

} // namespace

// The length is tested first, since the subtraction would wrap around for a name shorter than the
// extension. The comparison is case-sensitive.
bool IsGmshMeshFile(const std::string &file)
{
  const std::string extension = ".msh";
  return file.size() >= extension.size() &&
         file.compare(file.size() - extension.size(), extension.size(), extension) == 0;
}

GmshMesh ReadGmshMesh(const std::string &file)
{
  // Both checks read the file directly and must pass before Gmsh is handed it.
  require_mesh_format(file);
  require_complete(file);

  // The session has to outlive every query below, as they all read the model that merge loads into
  // it.
  const GmshSession session(file);
  session.Call([&] { gmsh::merge(file); });
  refuse_volume_elements(session, file);
  Surfaces surfaces = read_surfaces(session, file);
  // An empty triangle list stops here, before the later steps would build a mesh without nodes.
  if (surfaces.triangles.empty())
    throw InputError(file, "", surfaces.names.empty() ? "the mesh has no triangles"
                                                      : "the physical surfaces hold no triangles");
  const GmshNodes nodes(session);
  // Sorts surfaces.triangles in place; the surfaces argument serves only to look up names for
  // messages. The order must be final before orient_triangles, which numbers the triangles as they
  // stand.
  order_triangles(file, surfaces, nodes, surfaces.triangles);
  NodeNumbers numbers = number_nodes(file, surfaces.triangles, nodes);
  Triangles triangles = orient_triangles(file, surfaces.triangles, numbers, nodes);
  BoundaryEdges boundary = find_boundary_edges(file, triangles, numbers);
  std::vector<GmshCurve> curves = read_curves(session, file, numbers);

  // The counts are printed before the vectors are moved into the mesh below, after which they
  // could no longer be relied on.
  console() << "Gmsh file  " << file << "  read: " << numbers.xy.size() / 2 << " nodes, "
            << triangles.subdomains.size() << " triangles" << std::endl;
  return {Mesh(std::move(numbers.xy), std::move(triangles.nodes), std::move(triangles.subdomains),
               std::move(boundary.nodes), std::move(boundary.sides)),
          std::move(surfaces.names), std::move(curves)};
}

} // namespace fem
