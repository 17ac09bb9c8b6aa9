/*
 * Drives Gmsh, whose state is global, in one session per public function: one turns a geometry
 * file into a triangulation, the other turns a triangulation into a Gmsh file. For meshing, the
 * file is run once to learn its ONELAB numbers, run again if one of them has to change, and then
 * meshed. The triangles are read first, because they decide which nodes exist and how they are
 * numbered; the lines of the physical curves are then translated into those numbers. The helpers
 * read Gmsh's current model, so they need an open session. Gmsh's node tags stay inside, and
 * callers see indices from 0.
 */
#include "gmsh_triangles.h"

#include <fem/input_error.h>
#include <fem/precondition.h>

#include <gmsh.h>

#include <cmath>
#include <fstream>
#include <map>
#include <unordered_map>

namespace
{
// Runs a Gmsh call; Gmsh reports its errors by throwing, and the last error
// message is the one worth showing.
template <class Call> void gmshCall(const std::string &geometry_file, Call call)
{
  try
  {
    call();
  }
  catch (...)
  {
    // Whatever was thrown is replaced by the logger's text, so callers have a single exception
    // type to handle.
    std::string message;
    gmsh::logger::getLastError(message);
    throw InputError(geometry_file, "", "Gmsh failed: " + (message.empty() ? std::string("no message") : message));
  }
}

// Empty unless Gmsh returns exactly one value. meshGeometry uses this both to see whether the file
// defines a parameter and to read back what it holds after the file has been run again.
std::optional<double> fileNumber(const std::string &parameter)
{
  std::vector<double> value;
  gmsh::onelab::getNumber(parameter, value);
  if (value.size() != 1) return std::nullopt;
  return value[0];
}

// Subdomain of every surface that belongs to a physical surface, and the
// names of the physical surfaces.
std::map<int, int> surfaceSubdomains(const std::string &geometry_file, std::map<int, std::string> &names)
{
  std::map<int, int> subdomain;
  gmsh::vectorpair groups;
  gmsh::model::getPhysicalGroups(groups, 2);
  for (const auto &[dim, tag] : groups)
  {
    if (tag < 1)
      throw InputError(geometry_file, "", "physical surface " + std::to_string(tag) + " has no subdomain number of 1 or more");
    gmsh::model::getPhysicalName(dim, tag, names[tag]);
    std::vector<int> surfaces;
    gmsh::model::getEntitiesForPhysicalGroup(dim, tag, surfaces);
    for (const int surface : surfaces)
    {
      // emplace keeps the first entry, so a surface in two groups still has both tags at hand:
      // with surface 5 in groups 1 and 2, where->second is 1 and tag is 2.
      const auto [where, added] = subdomain.emplace(surface, tag);
      if (!added)
        throw InputError(geometry_file, "", "surface " + std::to_string(surface) + " lies in physical surfaces " +
                                       std::to_string(where->second) + " and " + std::to_string(tag));
    }
  }
  return subdomain;
}

// The triangles of every meshed surface with the Gmsh tags of their nodes.
void collectTriangles(const std::string &geometry_file, std::vector<std::size_t> &node_tags,
                      std::vector<int> &subdomains, std::map<int, std::string> &names)
{
  const std::map<int, int> subdomain = surfaceSubdomains(geometry_file, names);
  const int triangle_type = gmsh::model::mesh::getElementType("triangle", 1);
  gmsh::vectorpair surfaces;
  gmsh::model::getEntities(surfaces, 2);
  for (const auto &[dim, surface] : surfaces)
  {
    std::vector<int> types;
    gmsh::model::mesh::getElementTypes(types, dim, surface);
    // Skipped before the subdomain lookup, so a surface without elements need not belong to a
    // physical surface.
    if (types.empty()) continue;
    // The surface must hold this one type and nothing else. A quadrangle or a second-order
    // triangle would break the three nodes per triangle that the arrays below rely on.
    if (types != std::vector<int>{triangle_type})
      throw InputError(geometry_file, "", "surface " + std::to_string(surface) + " holds elements other than linear triangles");
    const auto found = subdomain.find(surface);
    if (found == subdomain.end())
      throw InputError(geometry_file, "", "surface " + std::to_string(surface) + " lies in no physical surface, so its "
                                 "triangles have no subdomain");
    std::vector<std::size_t> element_tags, nodes;
    gmsh::model::mesh::getElementsByType(triangle_type, element_tags, nodes, surface);
    // Gmsh lists three node tags per triangle in a row, in the order of the elements. Two
    // triangles add six tags here and two subdomains below, so triangle t keeps its nodes at 3t to
    // 3t + 2 and its subdomain at t.
    node_tags.insert(node_tags.end(), nodes.begin(), nodes.end());
    subdomains.insert(subdomains.end(), element_tags.size(), found->second);
  }
}

// The lines of every physical curve, in the node numbers of the triangles.
std::vector<EdgeGroup> collectGroups(const std::string &geometry_file, const std::unordered_map<std::size_t, int> &number)
{
  std::vector<EdgeGroup> groups;
  gmsh::vectorpair physical_curves;
  gmsh::model::getPhysicalGroups(physical_curves, 1);
  const int line_type = gmsh::model::mesh::getElementType("line", 1);
  for (const auto &[dim, tag] : physical_curves)
  {
    EdgeGroup group;
    group.tag = tag;
    gmsh::model::getPhysicalName(dim, tag, group.name);
    std::vector<int> curves;
    gmsh::model::getEntitiesForPhysicalGroup(dim, tag, curves);
    for (const int curve : curves)
    {
      std::vector<std::size_t> element_tags, nodes;
      gmsh::model::mesh::getElementsByType(line_type, element_tags, nodes, curve);
      // Two consecutive tags are the ends of one line. Their order is kept, so group.nodes remains
      // a list of pairs across all curves of the group.
      for (const std::size_t node : nodes)
      {
        const auto found = number.find(node);
        if (found == number.end())
          throw InputError(geometry_file, "", "physical curve " + std::to_string(tag) +
                                                  " has a line off the triangles of the physical surfaces");
        group.nodes.push_back(found->second);
      }
    }
    // A group whose curves carry no lines is kept too, with an empty node list.
    groups.push_back(std::move(group));
  }
  return groups;
}

// The mesh of the current model: nodes numbered in order of first use by a
// triangle, so that nodes of no triangle are left out.
Triangulation currentMesh(const std::string &geometry_file)
{
  Triangulation mesh;
  std::vector<std::size_t> triangle_nodes;
  collectTriangles(geometry_file, triangle_nodes, mesh.subdomains, mesh.subdomain_names);
  if (mesh.subdomains.empty()) throw InputError(geometry_file, "", "the mesh has no triangles");

  std::vector<std::size_t> tags;
  std::vector<double> coords, parametric;
  gmsh::model::mesh::getNodes(tags, coords, parametric);
  // Node tags may have gaps and come in any order, so this finds the place of a tag in coords,
  // which holds x, y and z for each.
  std::unordered_map<std::size_t, std::size_t> position;
  for (std::size_t k = 0; k < tags.size(); ++k) position.emplace(tags[k], k);

  std::unordered_map<std::size_t, int> number;
  for (const std::size_t tag : triangle_nodes)
  {
    // The node count is taken before the coordinates are appended, so a new tag gets the index at
    // which its x and y are about to land. Tags 7, 3, 7 become 0, 1, 0, and only the first two add
    // coordinates.
    const auto [where, added] = number.emplace(tag, mesh.Nnodes());
    if (added)
    {
      const std::size_t k = position.at(tag);
      // The comparison is exact because z is dropped: even a tiny offset is refused rather than
      // flattened.
      if (coords[3 * k + 2] != 0.0) throw InputError(geometry_file, "", "the mesh does not lie in the plane z = 0");
      mesh.xy.insert(mesh.xy.end(), {coords[3 * k], coords[3 * k + 1]});
    }
    mesh.triangles.push_back(where->second);
  }
  mesh.groups = collectGroups(geometry_file, number);
  return mesh;
}
} // namespace

GmshTriangles meshGeometry(const std::string &geometry_file, std::optional<double> length, int refinements,
                           const std::map<std::string, double> &parameters)
{
  FEM_PRECONDITION(refinements >= 0);
  if (!std::ifstream(geometry_file)) throw InputError(geometry_file, "", "cannot be opened");

  // The last argument keeps Gmsh from reading configuration files, so personal settings on a
  // machine do not change the mesh.
  gmsh::initialize(0, nullptr, false);
  gmsh::option::setNumber("General.Verbosity", 2);
  // gmshCall can only report errors that arrive as exceptions, which this setting asks for.
  gmsh::option::setNumber("General.AbortOnError", 3);
  gmshCall(geometry_file, [&] { gmsh::open(geometry_file); });

  // Readable only after the file has been opened once, since running it is what registers its
  // parameters.
  const std::optional<double> own_length = fileNumber(length_parameter);
  if (!own_length)
    throw InputError(geometry_file, "", "defines no ONELAB parameter \"" + length_parameter + "\" for its characteristic length");
  // Refinement applies to a given length and to the file's own alike: 0.004 with two refinements
  // gives 0.001.
  const double used_length = length.value_or(*own_length) / std::pow(2.0, refinements);
  std::map<std::string, double> wanted = parameters;
  // Set after the copy, so the computed length wins over an entry of the same name in parameters.
  wanted[length_parameter] = used_length;
  bool changed = false;
  for (const auto &[name, value] : wanted)
  {
    if (!fileNumber(name))
      throw InputError(geometry_file, "", "defines no ONELAB parameter \"" + name + "\"");
    // With no length, no refinement and no other parameters, the length equals the file's own
    // exactly and the second run of the file is skipped.
    if (fileNumber(name) == value) continue;
    gmsh::onelab::setNumber(name, {value});
    changed = true;
  }
  if (changed)
  {
    // The geometry was built with the old numbers, so the model is dropped and the file run again
    // with the new ones.
    gmshCall(geometry_file, [&] {
      gmsh::clear();
      gmsh::open(geometry_file);
    });
    // If the second run put another number back, the mesh would not match the length returned to
    // the caller, so the values are compared once more.
    for (const auto &[name, value] : wanted)
      if (fileNumber(name) != value)
        throw InputError(geometry_file, "", "does not take its value of \"" + name + "\" from ONELAB");
  }
  gmshCall(geometry_file, [] { gmsh::model::mesh::generate(2); });

  // The mesh is copied out of Gmsh before finalize discards the model.
  GmshTriangles result{currentMesh(geometry_file), used_length};
  gmsh::finalize();
  return result;
}

// Gmsh tags start at 1, so node and triangle tags are the indices plus 1. A subdomain number
// serves both as the tag of its surface and as that of its physical surface.
void writeGmshFile(const std::string &file_name, const Triangulation &mesh)
{
  gmsh::initialize(0, nullptr, false);
  gmsh::option::setNumber("General.Terminal", 0);
  gmsh::option::setNumber("General.AbortOnError", 3);
  try
  {
    gmsh::model::add("mesh");
    // One discrete surface per subdomain, holding its triangles and the nodes
    // they meet first; one discrete curve per edge group.
    std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> surface; // triangles, their nodes
    std::map<int, std::vector<std::size_t>> surface_nodes;
    std::vector<bool> placed(mesh.Nnodes(), false);
    for (int t = 0; t < mesh.Ntriangles(); ++t)
    {
      auto &[triangles, nodes] = surface[mesh.subdomains[t]];
      triangles.push_back(static_cast<std::size_t>(t) + 1);
      for (int j = 0; j < 3; ++j)
      {
        const int node = mesh.triangles[3 * t + j];
        nodes.push_back(static_cast<std::size_t>(node) + 1);
        // A node may be added to Gmsh once only, so the first subdomain to meet it owns it. If
        // triangle 0, 1, 2 lies in subdomain 1 and triangle 1, 3, 2 in subdomain 2, surface 1 gets
        // tags 1, 2, 3 and surface 2 only tag 4, although its triangle lists 2, 4, 3.
        if (!placed[node]) surface_nodes[mesh.subdomains[t]].push_back(static_cast<std::size_t>(node) + 1);
        placed[node] = true;
      }
    }
    // Every node before the first element: a triangle may use the nodes of another surface.
    for (const auto &[subdomain, elements] : surface)
    {
      gmsh::model::addDiscreteEntity(2, subdomain);
      std::vector<double> coordinates;
      // A subdomain whose nodes all went to others gets an empty list here.
      for (const std::size_t node : surface_nodes[subdomain])
        coordinates.insert(coordinates.end(), {mesh.xy[2 * (node - 1)], mesh.xy[2 * (node - 1) + 1], 0.0});
      gmsh::model::mesh::addNodes(2, subdomain, surface_nodes[subdomain], coordinates);
    }
    const int triangle_type = gmsh::model::mesh::getElementType("triangle", 1);
    for (const auto &[subdomain, elements] : surface)
    {
      gmsh::model::mesh::addElementsByType(subdomain, triangle_type, elements.first, elements.second);
      gmsh::model::addPhysicalGroup(2, {subdomain}, subdomain);
      const auto name = mesh.subdomain_names.find(subdomain);
      if (name != mesh.subdomain_names.end()) gmsh::model::setPhysicalName(2, subdomain, name->second);
    }
    const int line_type = gmsh::model::mesh::getElementType("line", 1);
    // Lines and triangles share one range of element tags, so lines continue after the triangles:
    // with 100 triangles the first line is 101.
    std::size_t next_element = static_cast<std::size_t>(mesh.Ntriangles()) + 1;
    for (std::size_t g = 0; g < mesh.groups.size(); ++g)
    {
      const EdgeGroup &group = mesh.groups[g];
      // The curve's own tag is just its position plus 1; the group's tag goes to the physical
      // curve below.
      const int curve = static_cast<int>(g) + 1;
      gmsh::model::addDiscreteEntity(1, curve);
      std::vector<std::size_t> lines, nodes;
      for (std::size_t k = 0; k < group.nodes.size(); ++k)
      {
        // A line starts at every even k, so four nodes make two lines.
        if (k % 2 == 0) lines.push_back(next_element++);
        nodes.push_back(static_cast<std::size_t>(group.nodes[k]) + 1);
      }
      gmsh::model::mesh::addElementsByType(curve, line_type, lines, nodes);
      gmsh::model::addPhysicalGroup(1, {curve}, group.tag);
      gmsh::model::setPhysicalName(1, group.tag, group.name);
    }
    gmsh::option::setNumber("Mesh.MshFileVersion", 4.1);
    gmsh::option::setNumber("Mesh.Binary", 0);
    gmsh::write(file_name);
  }
  catch (...)
  {
    // The message is fetched before finalize shuts the logger down, and finalize runs on this path
    // too so that the session does not stay open.
    std::string message;
    gmsh::logger::getLastError(message);
    gmsh::finalize();
    throw std::runtime_error(file_name + ": Gmsh cannot write it: " + (message.empty() ? "no reason given" : message));
  }
  gmsh::finalize();
}
