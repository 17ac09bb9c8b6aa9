// Mesh construction from files: edge derivation, vertex re-derivation, outer
// edges, consistency check and the console lines of the readers.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

using IV = std::vector<int>;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The two-triangle mesh of the worked example with the given boundary part
// (count, pairs, side subdomains) in the file's 1-based numbering.
std::string two_triangles(const std::string &elements, const std::string &boundary)
{
  // The header gives nodes, dimensions, elements and vertices per element, followed by the corners
  // of the unit square. Both arguments are appended unchanged, so each must bring its own line
  // breaks.
  return "4 2 2 3\n0 0\n1 0\n0 1\n1 1\n" + elements + boundary;
}

} // namespace

TEST(MeshInput, WorkedExampleTables)
{
  CaptureStdout();
  const MeshProbe mesh(data_file("two_triangles.txt"));
  GetCapturedStdout();

  EXPECT_EQ(mesh.Nnodes(), 4);
  EXPECT_EQ(mesh.Nelems(), 2);
  EXPECT_EQ(mesh.Ndims(), 2);
  EXPECT_EQ(mesh.NverticesElement(), 3);
  EXPECT_EQ(mesh.NdofsElement(), 3);
  EXPECT_EQ(mesh.NedgesElements(), 3);
  EXPECT_EQ(mesh.Nedges(), 5);
  // Edges are grouped by their lower node: two start at node 0, two at node 1 and one at node 2.
  // The edge (1, 2) shared by both triangles is stored once, so there are 5 edges and not 6.
  EXPECT_EQ(mesh.Edges(), (IV{0, 1, 0, 2, 1, 2, 1, 3, 2, 3}));
  EXPECT_EQ(mesh.ElementEdges(), (IV{0, 1, 2, 3, 2, 4}));
  // The last pair is written "3 1" in the file: either orientation matches.
  EXPECT_EQ(mesh.BoundaryEdges(), (IV{0, 3, 4, 1}));
  // Re-derived from the edges: vertices ascending, pairs lower node first.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 1, 2, 3}));
  // The boundary pairs keep their places but lose their direction: (3,2) becomes (2,3) and (2,0)
  // becomes (0,2), matching edges 4 and 1 above.
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), (IV{0, 1, 1, 3, 2, 3, 0, 2}));
  EXPECT_EQ(mesh.GetCoords(), (std::vector<double>{0, 0, 1, 0, 0, 1, 1, 1}));
  // Two entries per boundary edge, one for each side. Subdomains are shifted to start at 0 like
  // the nodes, so the file's 0 for outside turns into -1.
  EXPECT_EQ(mesh.EdgeSubdomains(), (IV{-1, 0, -1, 0, -1, 0, -1, 0}));
  EXPECT_TRUE(mesh.GetFathersOfVertices().empty());
}

TEST(MeshInput, OneFileConstructorLeavesSubdomainDataEmpty)
{
  CaptureStdout();
  const Mesh mesh(data_file("two_triangles.txt"));
  const std::string out = GetCapturedStdout();
  // The whole text is compared: without a subdomain file only the reader's two lines appear and no
  // edge counts are printed.
  EXPECT_EQ(out, "ASCI file  " + data_file("two_triangles.txt") + "  opened\n4  2  2  3\n");
  // Element subdomains come from the second file and outer edges are determined only along with
  // them, so all four tables stay empty here.
  EXPECT_TRUE(mesh.ElementSubdomains().empty());
  EXPECT_TRUE(mesh.OuterEdges().empty());
  EXPECT_TRUE(mesh.OuterEdgesNodes().empty());
  EXPECT_TRUE(mesh.OuterEdgesSubdomains().empty());
}

TEST(MeshInput, TwoFileConstructorPrintsReaderAndCountLines)
{
  CaptureStdout();
  const Mesh mesh(data_file("two_triangles.txt"), data_file("two_triangles_sd.txt"));
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "ASCI file  " + data_file("two_triangles.txt") + "  opened\n4  2  2  3\n" +
                     "ASCI file  " + data_file("two_triangles_sd.txt") + "  opened\n2  2\n" +
                     "All boundary edges: 4\nOuter boundary edges: 4\n");
  EXPECT_EQ(mesh.ElementSubdomains(), (IV{0, 0}));
  // Equal to the boundary edges of this mesh, since each of them has the outside on one side.
  EXPECT_EQ(mesh.OuterEdges(), (IV{0, 3, 4, 1}));
  EXPECT_EQ(mesh.OuterEdgesSubdomains(), (IV{0, 0, 0, 0}));
  EXPECT_EQ(mesh.OuterEdgesNodes(), (IV{0, 1, 1, 3, 2, 3, 0, 2}));
}

TEST(MeshInput, ElementVerticesAreSortedAscending)
{
  ScratchDir dir;
  // The only element is written as "3 1 2", which is (2, 0, 1) after the shift; the final 0 is the
  // number of boundary edges.
  const std::string file = dir.Write("one.txt", "3 2 1 3\n0 0\n1 0\n0 1\n3 1 2\n0\n");
  CaptureStdout();
  const Mesh mesh(file);
  GetCapturedStdout();
  // The constructor rebuilds the vertices from the edges, and this is what sorts them. A caller
  // can't rely on the orientation given in the file.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2}));
}

TEST(MeshInput, OuterEdgesFollowSideSubdomains)
{
  // Pairs in the file: "1 2" with sides 0 2, "2 4" with 2 0, "4 3" with 1 2
  // (an interface) and "3 1" with 0 0 (outside on both sides).
  ScratchDir dir;
  // After the pairs follows one line of two side subdomains per pair, in the same order. Shifted
  // by one, "0 2" is read as outside and subdomain 1.
  const std::string mesh_file = dir.Write(
      "sides.txt",
      two_triangles("1 2 3\n2 4 3\n", "4\n1 2\n2 4\n4 3\n3 1\n0 2\n2 0\n1 2\n0 0\n"));
  // The number of elements, then one subdomain per element, again counted from 1, so "2 2" gives
  // {1, 1}.
  const std::string sd_file = dir.Write("sides_sd.txt", "2\n2 2\n");
  CaptureStdout();
  const Mesh mesh(mesh_file, sd_file);
  const std::string out = GetCapturedStdout();

  EXPECT_NE(out.find("All boundary edges: 4\nOuter boundary edges: 4\n"), std::string::npos);
  // Edge numbers 0, 3, 4, 1 belong to the four pairs in file order.
  EXPECT_EQ(mesh.OuterEdges(), (IV{0, 3, 1, 1}));
  // The subdomain is taken from the side that isn't outside, whichever column holds it: "0 2" and
  // "2 0" both give 1. With "0 0" there is no such side and -1 remains.
  EXPECT_EQ(mesh.OuterEdgesSubdomains(), (IV{1, 1, -1, -1}));
  EXPECT_EQ(mesh.OuterEdgesNodes(), (IV{0, 1, 1, 3, 0, 2, 0, 2}));
  EXPECT_EQ(mesh.ElementSubdomains(), (IV{1, 1}));
}

TEST(MeshInput, NoBoundaryEdges)
{
  ScratchDir dir;
  // With a count of 0 the file ends there, with neither pairs nor side subdomains to read.
  const std::string mesh_file = dir.Write("bare.txt", two_triangles("1 2 3\n2 4 3\n", "0\n"));
  const std::string sd_file = dir.Write("bare_sd.txt", "2\n1 1\n");
  CaptureStdout();
  const Mesh mesh(mesh_file, sd_file);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("All boundary edges: 0\nOuter boundary edges: 0\n"), std::string::npos);
  EXPECT_TRUE(mesh.BoundaryEdgeNodes().empty());
  EXPECT_TRUE(mesh.BoundaryEdges().empty());
  EXPECT_TRUE(mesh.EdgeSubdomains().empty());
  EXPECT_TRUE(mesh.OuterEdges().empty());
  EXPECT_TRUE(mesh.OuterEdgesNodes().empty());
  EXPECT_TRUE(mesh.OuterEdgesSubdomains().empty());
  // Edges come from the elements alone, so all five exist even without boundary data.
  EXPECT_EQ(mesh.Nedges(), 5);
}

TEST(MeshInput, ConsistencyCheck)
{
  CaptureStdout();
  MeshProbe mesh(data_file("two_triangles.txt"));
  GetCapturedStdout();

  // The check reports on stderr, so that stream is captured; a consistent mesh must print nothing
  // at all.
  CaptureStderr();
  EXPECT_TRUE(mesh.Check_array_dimensions());
  EXPECT_EQ(GetCapturedStderr(), "");

  mesh.Del_EdgeConnectivity();
  EXPECT_EQ(mesh.Nedges(), 0);
  // The capacity is tested rather than the size because the deletion has to give the memory back,
  // not just clear the tables.
  EXPECT_EQ(mesh.Edges().capacity(), 0u);
  EXPECT_EQ(mesh.ElementEdges().capacity(), 0u);
  EXPECT_TRUE(mesh.BoundaryEdges().empty());
  // The vertex tables survive the deletion: the connectivity is unchanged and the 4 boundary pairs
  // still take 8 entries.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(mesh.BoundaryEdgeNodes().size(), 8u);
  CaptureStderr();
  EXPECT_FALSE(mesh.Check_array_dimensions());
  // The two elements now lack their entries in the element-edge table. The edge count was reset to
  // 0 and so agrees with the empty edge table, which leaves a single misfit.
  EXPECT_EQ(GetCapturedStderr(), "misfit: _nelem vs. _ea\n");
}

TEST(MeshInput, ConsistencyCheckReportsEveryMisfit)
{
  Mesh mesh(2, 3, 3, 3);
  CaptureStderr();
  // A shell without nodes and elements is consistent, as all counts and all tables are zero, and
  // the same holds for a default-constructed mesh.
  EXPECT_TRUE(mesh.Check_array_dimensions());
  EXPECT_TRUE(Mesh().Check_array_dimensions());
  EXPECT_EQ(GetCapturedStderr(), "");

  // These setters change the counts only and leave the arrays empty, which produces a mismatch in
  // every table.
  mesh.SetNelem(1);
  mesh.SetNnode(2);
  mesh.SetNedge(1);
  CaptureStderr();
  EXPECT_FALSE(mesh.Check_array_dimensions());
  // All four messages are expected in a fixed order, so the check must not stop at the first
  // misfit.
  EXPECT_EQ(GetCapturedStderr(), "misfit: _nelem vs. _ia\nmisfit: _nnode vs. _xc\n"
                                 "misfit: _nelem vs. _ea\nmisfit: _nedge vs. _edges\n");
}

TEST(MeshInput, EmptyShellAndResizing)
{
  Mesh mesh(2, 3, 3, 3);
  EXPECT_EQ(mesh.Ndims(), 2);
  EXPECT_EQ(mesh.NverticesElement(), 3);
  EXPECT_EQ(mesh.NdofsElement(), 3);
  EXPECT_EQ(mesh.NedgesElements(), 3);
  EXPECT_EQ(mesh.Nelems(), 0);
  EXPECT_EQ(mesh.Nnodes(), 0);
  EXPECT_EQ(mesh.Nedges(), 0);

  // Resizing sets the count as well as the array: 4 nodes of 2 coordinates give 8 values, and 2
  // elements of 3 vertices give 6. The number of items comes first in both calls.
  mesh.Resize_Coords(4, 2);
  mesh.Resize_Connectivity(2, 3);
  EXPECT_EQ(mesh.Nnodes(), 4);
  EXPECT_EQ(mesh.GetCoords().size(), 8u);
  EXPECT_EQ(mesh.Nelems(), 2);
  EXPECT_EQ(mesh.GetConnectivity().size(), 6u);

  const Mesh empty;
  EXPECT_EQ(empty.Ndims(), 0);
  EXPECT_EQ(empty.NverticesElement(), 0);
  EXPECT_EQ(empty.NedgesElements(), 0);
}

TEST(MeshInput, ShellFilledThroughSettersDerivesEdges)
{
  MeshProbe mesh(2, 3, 3, 3);
  mesh.Resize_Coords(4, 2);
  mesh.GetCoords() = {0, 0, 1, 0, 0, 1, 1, 1};
  mesh.Resize_Connectivity(2, 3);
  // The same two triangles with their vertices in descending order, so that both steps below have
  // something to reorder.
  mesh.GetConnectivity() = {2, 1, 0, 3, 2, 1};
  // Must come first, as the second call rebuilds the vertices from the edge tables that this one
  // fills.
  mesh.DeriveEdgeFromVertexBased();
  mesh.DeriveVertexFromEdgeBased();
  EXPECT_EQ(mesh.Nedges(), 5);
  // Within one lower node, edges are numbered as the element's vertex order meets them.
  EXPECT_EQ(mesh.Edges(), (IV{0, 2, 0, 1, 1, 2, 1, 3, 2, 3}));
  EXPECT_EQ(mesh.ElementEdges(), (IV{0, 1, 2, 3, 2, 4}));
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 1, 2, 3}));
}

TEST(MeshInput, CopyKeepsEveryField)
{
  CaptureStdout();
  // Built from both files so that the subdomain and outer edge tables are filled too; comparing
  // empty tables would show little.
  const MeshProbe original(Mesh(data_file("small_cup.txt"), data_file("small_cup_sd.txt")));
  GetCapturedStdout();
  const MeshProbe copy(original);
  // Compared getter by getter, so a new field of the mesh is covered only once it gets its own
  // line here.
  EXPECT_EQ(copy.GetCoords(), original.GetCoords());
  EXPECT_EQ(copy.GetConnectivity(), original.GetConnectivity());
  EXPECT_EQ(copy.Edges(), original.Edges());
  EXPECT_EQ(copy.ElementEdges(), original.ElementEdges());
  EXPECT_EQ(copy.BoundaryEdges(), original.BoundaryEdges());
  EXPECT_EQ(copy.BoundaryEdgeNodes(), original.BoundaryEdgeNodes());
  EXPECT_EQ(copy.EdgeSubdomains(), original.EdgeSubdomains());
  EXPECT_EQ(copy.ElementSubdomains(), original.ElementSubdomains());
  EXPECT_EQ(copy.OuterEdges(), original.OuterEdges());
  EXPECT_EQ(copy.OuterEdgesNodes(), original.OuterEdgesNodes());
  EXPECT_EQ(copy.OuterEdgesSubdomains(), original.OuterEdgesSubdomains());
  EXPECT_EQ(copy.Nedges(), original.Nedges());
}

TEST(MeshInput, DerivationKeepsUnmatchedBoundaryPair)
{
  // Pair "1 4" is the diagonal the two triangles do not have.
  ScratchDir dir;
  const std::string file =
      dir.Write("diagonal.txt", two_triangles("1 2 3\n2 4 3\n", "2\n1 2\n1 4\n0 1\n0 1\n"));
  // Reading and deriving are called one by one instead of through the constructor, so the vertex
  // rebuild never runs on a mesh that holds the marker -1.
  MeshProbe mesh;
  CaptureStdout();
  mesh.ReadVertexBasedMesh(file);
  GetCapturedStdout();
  mesh.DeriveEdgeFromVertexBased_fast_2();
  // "1 2" is edge 0. "1 4", read as (0, 3), matches no edge and keeps its place as -1.
  EXPECT_EQ(mesh.BoundaryEdges(), (IV{0, -1}));
}

TEST(MeshInput, ThreeDimensionalFileHasNoBoundaryPart)
{
  ScratchDir dir;
  const std::string file =
      dir.Write("tet.txt", "4 3 1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n4 3 2 1\n");
  Mesh mesh;
  CaptureStdout();
  mesh.ReadVertexBasedMesh(file);
  // In three dimensions this only prints a notice and derives nothing, which is why the edge count
  // stays 0 below.
  mesh.DeriveEdgeFromVertexBased();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "ASCI file  " + file + "  opened\n4  3  1  4\n\n"
                 "NO boundary information available for 3D mesh\n\n"
                 "ToDo:  DeriveEdgeFromVertexBased for 3D!\n");
  EXPECT_EQ(mesh.Ndims(), 3);
  EXPECT_EQ(mesh.NverticesElement(), 4);
  EXPECT_EQ(mesh.NdofsElement(), 4);
  // The edges per element are known from the element type: a tetrahedron has 6 even though no edge
  // tables exist.
  EXPECT_EQ(mesh.NedgesElements(), 6);
  // Only shifted by one, not sorted, because no edges exist from which the vertices could be
  // rebuilt.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{3, 2, 1, 0}));
  EXPECT_EQ(mesh.Nedges(), 0);
}

TEST(MeshInput, SmallCupCounts)
{
  CaptureStdout();
  const Mesh mesh(data_file("small_cup.txt"), data_file("small_cup_sd.txt"));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("All boundary edges: 18\nOuter boundary edges: 12\n"), std::string::npos);
  // Euler's formula for a triangulated region without holes: edges = nodes + elements - 1, here
  // 33. It also fits the 12 outer edges, since 18 triangles have 54 sides and 2 * 33 - 12 = 54.
  EXPECT_EQ(mesh.Nedges(), 16 + 18 - 1);
  // Every boundary pair must have found a real edge, so the marker -1 may not occur.
  for (const int edge : mesh.BoundaryEdges()) {
    EXPECT_GE(edge, 0);
    EXPECT_LT(edge, mesh.Nedges());
  }
  // The coffee (subdomain 1) never lies on the outer boundary.
  for (const int sd : mesh.OuterEdgesSubdomains()) EXPECT_NE(sd, 1);
}
