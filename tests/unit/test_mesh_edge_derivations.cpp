// The three edge derivations of a triangle mesh: their numberings, their
// handling of boundary pairs, and their agreement on real meshes.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

using IV = std::vector<int>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The vertex data of a mesh file as written (no sorting, no edges).
MeshProbe vertex_data(const std::string &file)
{
  // Starts from an empty mesh and calls only the reader, because the constructor taking a file
  // also derives edges and reorders the vertices. The reader's console lines are captured and
  // dropped.
  MeshProbe mesh;
  CaptureStdout();
  mesh.ReadVertexBasedMesh(file);
  GetCapturedStdout();
  return mesh;
}

struct Derivation {
  // For `fast` and `slow` this must equal the suffix of the method name, since the death tests
  // build the expected message from it.
  const char *name;
  // A member pointer lets the tests loop over the derivations; it is called as
  // `(mesh.*d.derive)()`.
  void (Mesh::*derive)();
};

const Derivation default_derivation = {"default", &Mesh::DeriveEdgeFromVertexBased_fast_2};
const Derivation fast = {"fast", &Mesh::DeriveEdgeFromVertexBased_fast};
const Derivation slow = {"slow", &Mesh::DeriveEdgeFromVertexBased_slow};

using Edge = std::pair<int, int>;

// The edge table is flat with two nodes per edge: in {0,1, 0,2, 1,2, 1,3, 2,3} edge 3 is read from
// positions 6 and 7 and gives (1, 3). The index isn't checked, so the marker -1 for an unmatched
// boundary pair must not be passed in.
Edge edge_nodes(const MeshProbe &mesh, int edge)
{
  return {mesh.Edges()[2 * edge], mesh.Edges()[2 * edge + 1]};
}

// The node pairs of the edges, of every element's edges and of the boundary
// edges: what a derivation must give independent of its numbering.
struct EdgeSets {
  std::set<Edge> edges;
  // One set per element, so the order of the three edges within an element doesn't count, while
  // the order of the elements does.
  std::vector<std::set<Edge>> element_edges;
  // A vector, because the boundary edges must stay in the order of the boundary pairs under any
  // numbering.
  std::vector<Edge> boundary_edges;
};

EdgeSets edge_sets(const MeshProbe &mesh)
{
  EdgeSets sets;
  for (int k = 0; k < mesh.Nedges(); ++k) sets.edges.insert(edge_nodes(mesh, k));
  for (int e = 0; e < mesh.Nelems(); ++e) {
    std::set<Edge> element;
    // Reads three entries per element, so this holds for triangle meshes only.
    for (int j = 0; j < 3; ++j) element.insert(edge_nodes(mesh, mesh.ElementEdges()[3 * e + j]));
    sets.element_edges.push_back(element);
  }
  for (const int edge : mesh.BoundaryEdges()) sets.boundary_edges.push_back(edge_nodes(mesh, edge));
  return sets;
}

// Default and fast derivation give the same tables; the slow one the same
// edges under its own numbering, and every element's entry m joins its local
// vertices m and m+1.
void expect_derivations_agree(const MeshProbe &original)
{
  // Each derivation works on its own copy, since it writes its edge tables into the mesh it is
  // called on.
  MeshProbe by_default(original);
  by_default.DeriveEdgeFromVertexBased_fast_2();
  MeshProbe by_fast(original);
  by_fast.DeriveEdgeFromVertexBased_fast();
  MeshProbe by_slow(original);
  by_slow.DeriveEdgeFromVertexBased_slow();

  // Stops here when no edges were derived; otherwise the comparisons below could pass on empty
  // tables.
  ASSERT_GT(by_default.Nedges(), 0);
  EXPECT_EQ(by_fast.Nedges(), by_default.Nedges());
  EXPECT_EQ(by_fast.Edges(), by_default.Edges());
  EXPECT_EQ(by_fast.ElementEdges(), by_default.ElementEdges());
  EXPECT_EQ(by_fast.BoundaryEdges(), by_default.BoundaryEdges());

  EXPECT_EQ(by_slow.Nedges(), by_default.Nedges());
  // Edge numbers differ between the default and the slow derivation, so both are translated into
  // node pairs before they are compared.
  const EdgeSets reference = edge_sets(by_default);
  const EdgeSets slow_sets = edge_sets(by_slow);
  EXPECT_EQ(slow_sets.edges, reference.edges);
  EXPECT_EQ(slow_sets.element_edges, reference.element_edges);
  EXPECT_EQ(slow_sets.boundary_edges, reference.boundary_edges);
  // The sets above ignore local positions, so the position rule of the slow derivation is checked
  // separately. The modulo closes the triangle: entry 2 joins vertices 2 and 0. Edges are stored
  // with the lower node first, hence min and max.
  for (int e = 0; e < by_slow.Nelems(); ++e)
    for (int m = 0; m < 3; ++m) {
      const int a = by_slow.GetConnectivity()[3 * e + m];
      const int b = by_slow.GetConnectivity()[3 * e + (m + 1) % 3];
      EXPECT_EQ(edge_nodes(by_slow, by_slow.ElementEdges()[3 * e + m]),
                Edge(std::min(a, b), std::max(a, b)))
          << "element " << e << ", local edge " << m;
    }
  // The vertex data stay as they were.
  EXPECT_EQ(by_slow.GetConnectivity(), original.GetConnectivity());
  EXPECT_EQ(by_fast.GetConnectivity(), original.GetConnectivity());
  EXPECT_EQ(by_slow.BoundaryEdgeNodes(), original.BoundaryEdgeNodes());
  EXPECT_EQ(by_fast.BoundaryEdgeNodes(), original.BoundaryEdgeNodes());
}

} // namespace

TEST(MeshEdgeDerivations, NumberingsOfTwoTriangles)
{
  // Elements (0, 1, 2) and (1, 3, 2); boundary pairs (0,1), (1,3), (3,2), (2,0),
  // the last two against the stored edge orientation.
  const MeshProbe original = vertex_data(data_file("two_triangles.txt"));
  // The expected tables below hold only for this vertex order, so a different input ends the test
  // at once.
  ASSERT_EQ(original.GetConnectivity(), (IV{0, 1, 2, 1, 3, 2}));
  ASSERT_EQ(original.BoundaryEdgeNodes(), (IV{0, 1, 1, 3, 3, 2, 2, 0}));

  struct Case {
    Derivation derivation;
    IV edges, element_edges, boundary_edges;
  };
  // Sorted by lower node, then by upper node.
  const IV ascending = {0, 1, 0, 2, 1, 2, 1, 3, 2, 3};
  // The slow derivation numbers edges as it meets them going round each element. Element (0, 1, 2)
  // gives (0,1) = 0, (1,2) = 1 and (2,0) = 2; element (1, 3, 2) gives (1,3) = 3, (3,2) = 4 and
  // finds (2,1) again as 1, so its entries are 3, 4, 1. The last boundary pair (2,0) is therefore
  // edge 2 here but edge 1 in the other two.
  const std::vector<Case> cases = {
      {default_derivation, ascending, {0, 1, 2, 3, 2, 4}, {0, 3, 4, 1}},
      {fast, ascending, {0, 1, 2, 3, 2, 4}, {0, 3, 4, 1}},
      {slow, {0, 1, 1, 2, 0, 2, 1, 3, 2, 3}, {0, 1, 2, 3, 4, 1}, {0, 3, 4, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.derivation.name);
    MeshProbe mesh(original);
    (mesh.*c.derivation.derive)();
    EXPECT_EQ(mesh.Nedges(), 5);
    EXPECT_EQ(mesh.Edges(), c.edges);
    EXPECT_EQ(mesh.ElementEdges(), c.element_edges);
    EXPECT_EQ(mesh.BoundaryEdges(), c.boundary_edges);
  }
}

TEST(MeshEdgeDerivations, BoundaryPairThatIsNoEdge)
{
  // The diagonal (0, 3) of the square is no side of either triangle.
  const ScratchDir dir;
  // Numbers in the file start at 1, so the pair "1 4" becomes (0, 3).
  const std::string file = dir.Write("diagonal.txt", "4 2 2 3\n0 0\n1 0\n0 1\n1 1\n1 2 3\n2 4 3\n"
                                                     "2\n1 2\n1 4\n0 1\n0 1\n");
  const MeshProbe original = vertex_data(file);

  MeshProbe by_default(original);
  by_default.DeriveEdgeFromVertexBased_fast_2();
  // The default derivation keeps a place for the unmatched pair and marks it with -1, so positions
  // still agree with the boundary pairs.
  EXPECT_EQ(by_default.BoundaryEdges(), (IV{0, -1}));

  for (const Derivation &d : {fast, slow}) {
    SCOPED_TRACE(d.name);
    MeshProbe mesh(original);
    // The statement runs in a child process, so the abort leaves this process running and the next
    // derivation can be tried.
    EXPECT_DEATH((mesh.*d.derive)(),
                 quoted(std::string("precondition failed: boundary_pair_is_edge in "
                                    "Mesh::DeriveEdgeFromVertexBased_") +
                        d.name + " (geom)"));
  }
}

TEST(MeshEdgeDerivations, OnlyTriangleMeshes)
{
  // This mesh violates both conditions, with four edges and four vertices per element. The message
  // names the edge count, so that condition is tested first.
  Mesh quadrilaterals(2, 4, 4, 4);
  quadrilaterals.Resize_Coords(4, 2);
  quadrilaterals.Resize_Connectivity(1, 4);
  quadrilaterals.GetConnectivity() = {0, 1, 3, 2};
  // Claims three edges per element to get past the first condition and reach the one on the vertex
  // count.
  Mesh four_vertices(2, 4, 4, 3);
  four_vertices.Resize_Coords(4, 2);
  four_vertices.Resize_Connectivity(1, 4);
  four_vertices.GetConnectivity() = {0, 1, 3, 2};

  for (const Derivation &d : {fast, slow}) {
    SCOPED_TRACE(d.name);
    const std::string function = std::string("Mesh::DeriveEdgeFromVertexBased_") + d.name;
    EXPECT_DEATH((quadrilaterals.*d.derive)(),
                 quoted("precondition failed: _nedge_e == 3 in " + function + " (geom)"));
    EXPECT_DEATH((four_vertices.*d.derive)(),
                 quoted("precondition failed: _nvert_e == 3 in " + function + " (geom)"));
  }
}

TEST(MeshEdgeDerivations, AgreeOnSmallCup)
{
  expect_derivations_agree(vertex_data(data_file("small_cup.txt")));
}

TEST(MeshEdgeDerivations, AgreeOnCupMesh)
{
  const std::string cup = std::string(FEM_SOURCE_DIR) + "/case/generate_mesh/coffee_cup.txt";
  // A missing mesh file skips the test instead of failing it, so the small cup above is the
  // comparison that needs no file from the case directory.
  if (!std::filesystem::exists(cup)) GTEST_SKIP() << "no cup mesh at " << cup;
  expect_derivations_agree(vertex_data(cup));
}
