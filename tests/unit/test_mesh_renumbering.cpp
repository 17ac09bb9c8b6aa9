// Node graph of a mesh and the two vertex renumberings.
#include "mesh_test_support.h"
#include <fem/omp_policy.h>

#include <gtest/gtest.h>

#include <numeric>

#include <omp.h>

using IV = std::vector<int>;
using DV = std::vector<double>;
using Graph = std::vector<std::vector<int>>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Worked-example mesh: nodes (0,0), (1,0), (0,1), (1,1); elements (0,1,2), (1,2,3).
MeshProbe two_triangles()
{
  // Output of the constructor is captured and dropped, so it does not mix with the test log.
  CaptureStdout();
  MeshProbe mesh(Mesh(data_file("two_triangles.txt"), data_file("two_triangles_sd.txt")));
  GetCapturedStdout();
  return mesh;
}

} // namespace

TEST(MeshNodeGraph, TwoTriangles)
{
  // The probe is cut down to a plain Mesh, since the graph functions are part of the public
  // interface.
  const Mesh mesh = two_triangles();
  // A row lists the nodes that share an element with its node, the node itself included, in
  // ascending order. Nodes 0 and 3 share none, so each is missing from the other's row.
  const Graph expected = {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 2, 3}};
  EXPECT_EQ(mesh.Node2NodeGraph(), expected);
  EXPECT_EQ(mesh.Node2NodeGraph_1(), expected);
  EXPECT_EQ(mesh.Node2NodeGraph_2(), expected);
}

TEST(MeshNodeGraph, InnerNodeOfTheCup)
{
  CaptureStdout();
  const Mesh mesh(data_file("small_cup.txt"));
  GetCapturedStdout();
  const Graph graph = mesh.Node2NodeGraph();
  ASSERT_EQ(graph.size(), 16u);
  // An inner node has a closed ring of triangles around it: six neighbours and the node itself
  // give seven entries.
  EXPECT_EQ(graph[5], (IV{0, 1, 4, 5, 6, 9, 10}));
  EXPECT_EQ(mesh.Node2NodeGraph_1(), graph);
}

TEST(MeshNodeGraph, RowsFollowTheLargestNodeNumber)
{
  // Node 2 lies below the largest number but in no element: an empty row.
  const Graph graph = Node2NodeGraph(2, 3, IV{0, 1, 3, 3, 1, 4});
  // The largest number is 4, so there are five rows. Node 4 occurs only in element (3,1,4) and is
  // joined to 1 and 3; nodes 1 and 3 are in both elements, and their common entries appear once.
  EXPECT_EQ(graph, (Graph{{0, 1, 3}, {0, 1, 3, 4}, {}, {0, 1, 3, 4}, {1, 3, 4}}));
  EXPECT_TRUE(Node2NodeGraph(0, 3, IV{}).empty());

  // Node 4 lies above the largest number used: the free function gives it no
  // row, the appending variant one per mesh node.
  Mesh mesh(2, 3, 3, 3);
  mesh.Resize_Coords(5, 2);
  mesh.Resize_Connectivity(1, 3);
  mesh.GetConnectivity() = {0, 2, 3};
  EXPECT_EQ(mesh.Node2NodeGraph().size(), 4u);
  EXPECT_EQ(mesh.Node2NodeGraph_1(), (Graph{{0, 2, 3}, {}, {0, 2, 3}, {0, 2, 3}, {}}));
}

TEST(MeshNodeGraph, RowsAreTheGraphForEveryTeamSize)
{
  // Large enough for the derivation to take teams of four threads; rows
  // compared with the appending derivation, which sorts each row.
  const Mesh_2d_3_square mesh(200, 200, 0, 1, 1);
  // The square has 2 * 200 * 200 = 80000 triangles. With fewer than four times the minimum per
  // thread, the larger teams would not be used and the loop below would compare the same run
  // repeatedly.
  ASSERT_GE(mesh.Nelems(), 4 * fem::min_elements_per_thread);
  const Graph expected = mesh.Node2NodeGraph_1();
  // The thread count set in the loop would outlast this test, so the old value is kept and put
  // back after it.
  const int saved = omp_get_max_threads();
  for (const int threads : {1, 2, 4}) {
    omp_set_num_threads(threads);
    const NodeGraphRows rows = mesh.Node2NodeGraphRows();
    // Row k occupies column[row_start[k]] up to, but not including, column[row_start[k + 1]], so n
    // rows need n + 1 starts. The size is asserted first because the row comparison indexes with k
    // + 1.
    ASSERT_EQ(rows.row_start.size(), expected.size() + 1) << threads << " threads";
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(IV(rows.column.begin() + rows.row_start[k], rows.column.begin() + rows.row_start[k + 1]),
                expected[k])
          << "row " << k << ", " << threads << " threads";
    EXPECT_EQ(mesh.Node2NodeGraph(), expected) << threads << " threads";
  }
  omp_set_num_threads(saved);
  // Without elements there are no rows, but the leading start 0 remains.
  EXPECT_EQ(Node2NodeGraphRows(0, 3, IV{}).row_start, IV{0});
}

TEST(MeshPermutation, VertexBasedGathersCoordinatesAndRenumbersNodes)
{
  MeshProbe mesh = two_triangles();
  // New node i is old node perm[i].
  mesh.PermuteVertices(IV{3, 1, 0, 2});
  EXPECT_EQ(mesh.GetCoords(), (DV{1, 1, 1, 0, 0, 0, 0, 1}));
  // The old numbers are replaced through the inverse of perm, {2, 1, 3, 0}: element (0,1,2)
  // becomes (2,1,3) and (1,2,3) becomes (1,3,0). The order within an element is kept.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{2, 1, 3, 1, 3, 0}));
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), (IV{2, 1, 1, 0, 3, 0, 2, 3}));
  // Edges are written with the smaller number first, so old edge (0,1), renumbered to (2,1), is
  // stored as (1,2). The boundary pairs above keep their direction.
  EXPECT_EQ(mesh.Edges(), (IV{1, 2, 2, 3, 1, 3, 0, 1, 0, 3}));
  EXPECT_EQ(mesh.OuterEdgesNodes(), (IV{2, 1, 1, 0, 3, 0, 2, 3}));
  // Edge numbers stay.
  EXPECT_EQ(mesh.ElementEdges(), (IV{0, 1, 2, 3, 2, 4}));
  EXPECT_EQ(mesh.BoundaryEdges(), (IV{0, 3, 4, 1}));
}

TEST(MeshPermutation, IdentityChangesNothing)
{
  const MeshProbe original = two_triangles();
  MeshProbe mesh = original;
  mesh.PermuteVertices(IV{0, 1, 2, 3});
  EXPECT_EQ(mesh.GetCoords(), original.GetCoords());
  EXPECT_EQ(mesh.GetConnectivity(), original.GetConnectivity());
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), original.BoundaryEdgeNodes());
  EXPECT_EQ(mesh.Edges(), original.Edges());
  mesh.PermuteVertices_EdgeBased(IV{0, 1, 2, 3});
  EXPECT_EQ(mesh.GetCoords(), original.GetCoords());
  EXPECT_EQ(mesh.Edges(), original.Edges());
}

TEST(MeshPermutation, EdgeBasedScattersAndLeavesVertexDataForRederivation)
{
  MeshProbe mesh = two_triangles();
  // Old node v becomes old2new[v]: the inverse of the permutation above.
  mesh.PermuteVertices_EdgeBased(IV{2, 1, 3, 0});
  EXPECT_EQ(mesh.GetCoords(), (DV{1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(mesh.Edges(), (IV{1, 2, 2, 3, 1, 3, 0, 1, 0, 3}));
  // Only coordinates and edges have the new numbers at this point. Connectivity and boundary pairs
  // still hold the old ones, and the mesh is inconsistent until they are derived again.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), (IV{0, 1, 1, 3, 2, 3, 0, 2}));

  mesh.DeriveVertexFromEdgeBased();
  // The derived vertices come out in ascending order, so the first element is (1,2,3) here and
  // (2,1,3) after PermuteVertices: the same triangle with another local order.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{1, 2, 3, 0, 1, 3}));
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), (IV{1, 2, 0, 1, 0, 3, 2, 3}));
}

TEST(MeshPermutation, SameVectorGivesInverseRenumberings)
{
  CaptureStdout();
  const MeshProbe original(Mesh(data_file("small_cup.txt")));
  GetCapturedStdout();
  IV perm(16);
  std::iota(perm.begin(), perm.end(), 0);
  // The rotation and the swap give a permutation that is not its own inverse: perm[1] = 6 but
  // perm[6] = 11. With a self-inverse one, gathering and scattering would be the same operation
  // and a mix-up would pass.
  std::rotate(perm.begin(), perm.begin() + 5, perm.end());
  std::swap(perm[0], perm[9]);

  MeshProbe mesh = original;
  mesh.PermuteVertices(perm);
  mesh.PermuteVertices_EdgeBased(perm);
  // The first call puts old node perm[i] at place i, the second sends the node at place i to
  // perm[i], which brings it back to where it started.
  EXPECT_EQ(mesh.GetCoords(), original.GetCoords());
  EXPECT_EQ(mesh.Edges(), original.Edges());
}
