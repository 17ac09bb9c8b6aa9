// Violated preconditions of the mesh operations stop the program with a
// diagnostic that names the condition, the operation and the module.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using DV = std::vector<double>;

namespace {

// One row of the table: a call that must stop the program and the diagnostic it must leave.
struct PreconditionCase {
  const char *name;
  // Takes no arguments, so each case creates or copies what it needs. References to the shared
  // meshes remain valid because the table lives inside the test.
  std::function<void()> violate;
  std::string diagnostic; // "<condition> in <function>"
};

// One tetrahedron without coordinates filled in.
Mesh solid()
{
  // Serves the cases that need a mesh of dimension 3 with six edges per element. No case gets as
  // far as using its coordinates.
  Mesh mesh(3, 4, 4, 6);
  // Sets the node count to 4, so a vector of length 4 satisfies the length check and one of length
  // 5 violates it.
  mesh.Resize_Coords(4, 3);
  mesh.Resize_Connectivity(1, 4);
  mesh.GetConnectivity() = {0, 1, 2, 3};
  return mesh;
}

} // namespace

// A table of calls, each breaking one condition while the arguments satisfy the checks that come
// before it. Otherwise a different diagnostic would appear and the case would fail.
TEST(MeshPreconditions, Diagnostics)
{
  // Has a subdomain for each element, which one_file lacks. The cases on missing subdomains
  // therefore use one_file with vectors of the right length.
  const Mesh plane = quiet_mesh(data_file("two_triangles.txt"), data_file("two_triangles_sd.txt"));
  const Mesh one_file = quiet_mesh(data_file("two_triangles.txt"));
  // The number of parameters selects the plane or the solid overload of SetValues. The returned
  // value is irrelevant, as the checks stop the call first.
  const auto one = [](double, double) { return 1.0; };
  const auto one_3d = [](double, double, double) { return 1.0; };

  // Indices lie right at the limits: with two elements, 0 and 1 are valid, so -1 and 2 are tried.
  // The permutations of plane have 3, 4 or 5 entries for its 4 nodes, and the entry 4 is the first
  // invalid node. The node graph gets 5 numbers where 2 elements with 3 nodes each require 6.
  const std::vector<PreconditionCase> cases = {
      {"2-D values of the wrong length",
       [&] { DV v(3); plane.SetValues(v, one); },
       "static_cast<int>(v.size()) == Nnodes() in Mesh::SetValues"},
      {"2-D values on a 3-D mesh",
       [&] { DV v(4); solid().SetValues(v, one); },
       "Ndims() == 2 in Mesh::SetValues"},
      {"3-D values on a 2-D mesh",
       [&] { DV v(4); plane.SetValues(v, one_3d); },
       "Ndims() == 3 in Mesh::SetValues"},
      {"3-D values of the wrong length",
       [&] { DV v(5); solid().SetValues(v, one_3d); },
       "static_cast<int>(v.size()) == Nnodes() in Mesh::SetValues"},
      {"angle of element -1", [&] { plane.largestAngle(-1); },
       "0 <= idx && idx < Nelems() in Mesh::largestAngle"},
      {"angle of element past the end", [&] { plane.largestAngle(2); },
       "0 <= idx && idx < Nelems() in Mesh::largestAngle"},
      {"angle in 3-D", [&] { solid().largestAngle(0); }, "Ndims() == 2 in Mesh::largestAngle"},
      {"boundary nodes in 3-D", [&] { solid().Index_DirichletNodes(); },
       "Ndims() == 2 in Mesh::Index_DirichletNodes"},
      {"2-D box in 3-D", [&] { solid().Index_DirichletNodes_Box(0, 1, 0, 1); },
       "Ndims() == 2 in Mesh::Index_DirichletNodes_Box"},
      {"3-D box in 2-D", [&] { plane.Index_DirichletNodes_Box(0, 1, 0, 1, 0, 1); },
       "Ndims() == 3 in Mesh::Index_DirichletNodes_Box"},
      {"subdomain values of the wrong length",
       [&] { DV v(5); plane.Init_Solution_mult(v, 0, one); },
       "static_cast<int>(v.size()) == Nnodes() in Mesh::Init_Solution_mult"},
      {"subdomain values without element subdomains",
       [&] { DV v(4); one_file.Init_Solution_mult(v, 0, one); },
       "static_cast<int>(_elementSubdomains.size()) == Nelems() in Mesh::Init_Solution_mult"},
      {"average of the wrong length",
       [&] { DV v(5); plane.AverageVectorFunction_perSubdomain(v, 0); },
       "static_cast<int>(v.size()) == Nnodes() in Mesh::AverageVectorFunction_perSubdomain"},
      {"average without element subdomains",
       [&] { DV v(4); one_file.AverageVectorFunction_perSubdomain(v, 0); },
       "static_cast<int>(_elementSubdomains.size()) == Nelems() in Mesh::AverageVectorFunction_perSubdomain"},
      {"hot share of the wrong length",
       [&] { DV v(3); plane.CheckTemp_mult(v, 0, 50.0); },
       "static_cast<int>(v.size()) == Nnodes() in Mesh::CheckTemp_mult"},
      {"hot share without element subdomains",
       [&] { DV v(4); one_file.CheckTemp_mult(v, 0, 50.0); },
       "static_cast<int>(_elementSubdomains.size()) == Nelems() in Mesh::CheckTemp_mult"},
      {"triangle edge derivation on tetrahedra",
       [&] { solid().DeriveEdgeFromVertexBased_fast_2(); },
       "_nedge_e == 3 in Mesh::DeriveEdgeFromVertexBased_fast_2"},
      {"edge derivation with a node beyond the node count",
       [&] {
         Mesh mesh(2, 3, 3, 3);
         mesh.Resize_Coords(3, 2);
         mesh.Resize_Connectivity(1, 3);
         // The mesh has nodes 0, 1 and 2, so 3 is the smallest number that is too large.
         mesh.GetConnectivity() = {0, 1, 3};
         mesh.DeriveEdgeFromVertexBased_fast_2();
       },
       "0 <= node && node < _nnode in Mesh::DeriveEdgeFromVertexBased_fast_2"},
      {"vertex re-derivation without edges",
       [&] {
         // Works on a copy, because plane is constant and shared by the other cases.
         Mesh mesh(plane);
         // Afterwards no element edges are stored, while 3 * 2 = 6 are required for the two
         // triangles.
         mesh.Del_EdgeConnectivity();
         mesh.DeriveVertexFromEdgeBased();
       },
       "static_cast<int>(_ea.size()) == 3 * _nelem in Mesh::DeriveVertexFromEdgeBased"},
      {"vertex re-derivation of an element with a repeated vertex",
       [&] {
         Mesh mesh(2, 3, 3, 3);
         mesh.Resize_Coords(2, 2);
         mesh.Resize_Connectivity(1, 3);
         // Vertex 0 occurs twice, so the triangle has only one proper edge, 0-1.
         mesh.GetConnectivity() = {0, 0, 1};
         // This step has to accept the degenerate element. The failure is expected in the next
         // call, which finds an edge number outside the valid range.
         mesh.DeriveEdgeFromVertexBased();
         mesh.DeriveVertexFromEdgeBased();
       },
       "0 <= edge && edge < _nedge in Mesh::DeriveVertexFromEdgeBased"},
      {"outer edges without boundary edge numbers",
       [&] {
         Mesh mesh(one_file);
         // Removes the boundary edge numbers but not the subdomain pairs read from the file, so
         // there are no longer two subdomain entries per boundary edge.
         mesh.Del_EdgeConnectivity();
         mesh.InitializeOuterEdges();
       },
       "_edgeSubdomains.size() == 2 * _ebedges.size() in Mesh::InitializeOuterEdges"},
      {"permutation of the wrong length",
       [&] { Mesh(plane).PermuteVertices({0, 1, 2}); },
       "static_cast<int>(perm.size()) == Nnodes() in Mesh::PermuteVertices"},
      {"permutation entry beyond the node count",
       [&] { Mesh(plane).PermuteVertices({0, 1, 2, 4}); },
       "0 <= old_node && old_node < Nnodes() in Mesh::PermuteVertices"},
      {"vertex-based permutation in 3-D", [&] { solid().PermuteVertices({0, 1, 2, 3}); },
       "static_cast<int>(_xc.size()) == 2 * Nnodes() in Mesh::PermuteVertices"},
      {"edge-based permutation of the wrong length",
       [&] { Mesh(plane).PermuteVertices_EdgeBased({0, 1, 2, 3, 4}); },
       "static_cast<int>(old2new.size()) == Nnodes() in Mesh::PermuteVertices_EdgeBased"},
      {"node graph of a connectivity of the wrong length",
       [&] { Node2NodeGraph(2, 3, {0, 1, 2, 1, 2}); },
       "static_cast<long long>(nelem) * ndof_e == static_cast<long long>(ia.size()) in Node2NodeGraph"},
      {"negative element count", [&] { Mesh().Resize_Connectivity(-1, 3); },
       "nelem >= 0 && nvert_e >= 0 in Mesh::Resize_Connectivity"},
  };

  for (const PreconditionCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each call runs in a child process, so a stopped program does not end the loop and changes to
    // a mesh do not reach later cases. The module suffix is the same for all rows and is appended
    // here.
    EXPECT_DEATH(c.violate(), quoted("precondition failed: " + c.diagnostic + " (geom)"));
  }
}
