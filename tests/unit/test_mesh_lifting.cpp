// Lifting linear simplices to quadratic ones: node numbering of the
// midpoints, sharing between neighbours, refusals, and the midpoint helpers.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <unistd.h>

using DV = std::vector<double>;
using IV = std::vector<int>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Expects three coordinates per node and four vertices per element; the counts come from integer
// division, so an incomplete last group would not be counted. Resizing sets the counts and the
// assignment then replaces the array, which is why each resize precedes its assignment.
Mesh tetrahedra(const DV &xc, const IV &ia)
{
  Mesh mesh(3, 4, 4, 6);
  mesh.Resize_Coords(static_cast<int>(xc.size()) / 3, 3);
  mesh.GetCoords() = xc;
  mesh.Resize_Connectivity(static_cast<int>(ia.size()) / 4, 4);
  mesh.GetConnectivity() = ia;
  return mesh;
}

const DV unit_tetrahedron = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// Changes the given mesh in place and returns only what the lifting printed.
std::string lift(Mesh &mesh)
{
  CaptureStdout();
  mesh.liftToQuadratic();
  return GetCapturedStdout();
}

DV node(const Mesh &mesh, int k)
{
  const int d = mesh.Ndims();
  return DV(mesh.GetCoords().begin() + k * d, mesh.GetCoords().begin() + (k + 1) * d);
}

// Adds and halves without rounding for the small coordinates used here, so results can be compared
// exactly.
DV midpoint(const Mesh &mesh, int a, int b)
{
  DV m = node(mesh, a);
  const DV other = node(mesh, b);
  for (std::size_t d = 0; d < m.size(); ++d) m[d] = (m[d] + other[d]) / 2;
  return m;
}

// The lifting by the midpoint helpers themselves: one scan of all nodes per
// midpoint, the numbering the lifting must reproduce.
IV lifted_by_scan(const Mesh &mesh, DV &xc)
{
  // The order fixes the local positions 4 to 9 of the midpoints in an element: (0,1) goes to 4,
  // (2,0) to 6 and (2,3) to 9. The lifting must use the same order to give equal tables.
  constexpr int ends[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  // Works on a copy that grows with each new midpoint; the mesh stays linear, so it can still be
  // lifted afterwards.
  xc = mesh.GetCoords();
  IV ia;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int *vertex = &mesh.GetConnectivity()[4 * e];
    ia.insert(ia.end(), vertex, vertex + 4);
    // Returns the number of a node that already has these coordinates, or appends a new one. Nodes
    // appended for earlier elements are found too, which is how neighbours come to share
    // midpoints.
    for (const auto &end : ends) ia.push_back(appendMidpoint(vertex[end[0]], vertex[end[1]], xc, 3));
  }
  return ia;
}

} // namespace

TEST(MeshLifting, OneTetrahedron)
{
  Mesh mesh = tetrahedra(unit_tetrahedron, {0, 1, 2, 3});
  EXPECT_EQ(lift(mesh), "##  Mesh::liftToQuadratic  ##\n10  3  1  10  10\n");
  EXPECT_EQ(mesh.Nnodes(), 10);
  EXPECT_EQ(mesh.NverticesElement(), 10);
  EXPECT_EQ(mesh.NdofsElement(), 10);
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Ends the test on a wrong size, because `node` below reads up to node 9 without a range check.
  ASSERT_EQ(mesh.GetCoords().size(), 30u);
  const std::array<std::array<int, 2>, 6> ends = {{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}}};
  for (int m = 0; m < 6; ++m)
    EXPECT_EQ(node(mesh, 4 + m), midpoint(mesh, ends[m][0], ends[m][1])) << "node " << 4 + m;
  EXPECT_EQ(node(mesh, 3), (DV{0, 0, 1}));
}

TEST(MeshLifting, TwoTetrahedraShareTheirFaceMidpoints)
{
  DV xc = unit_tetrahedron;
  // The fifth node is the tip of a second tetrahedron on the face (1, 2, 3).
  xc.insert(xc.end(), {1, 1, 1});
  Mesh mesh = tetrahedra(xc, {0, 1, 2, 3, 1, 2, 3, 4});
  // 14 nodes are the 5 vertices plus 9 distinct edges: each tetrahedron has 6, and the 3 of the
  // common face count once.
  EXPECT_EQ(lift(mesh), "##  Mesh::liftToQuadratic  ##\n14  3  2  10  10\n");
  // The second element's edges (1,2), (2,3), (3,1) are the first's nodes 6, 10, 9.
  EXPECT_EQ(mesh.GetConnectivity(),
            (IV{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 6, 10, 9, 11, 12, 13}));
  EXPECT_EQ(mesh.GetCoords().size(), 42u);
  // Last midpoint of the second element, between its local vertices 2 and 3: nodes 3 at (0, 0, 1)
  // and 4 at (1, 1, 1).
  EXPECT_EQ(node(mesh, 13), (DV{0.5, 0.5, 1}));
}

TEST(MeshLifting, SecondCallIsRefused)
{
  Mesh mesh = tetrahedra(unit_tetrahedron, {0, 1, 2, 3});
  lift(mesh);
  // Taken between the two calls, so it holds the quadratic state that the refused call must leave
  // untouched.
  const Mesh lifted = mesh;
  EXPECT_EQ(lift(mesh), "##  Mesh::liftToQuadratic  ##\n"
                        "Mesh::liftToQuadratic(): Mesh elements must be linear.\n");
  EXPECT_EQ(mesh.GetConnectivity(), lifted.GetConnectivity());
  EXPECT_EQ(mesh.GetCoords(), lifted.GetCoords());
  EXPECT_EQ(mesh.Nnodes(), 10);
  EXPECT_EQ(mesh.NverticesElement(), 10);
}

TEST(MeshLifting, TrianglesGetSixNodes)
{
  CaptureStdout();
  Mesh mesh(data_file("two_triangles.txt"), data_file("two_triangles_sd.txt"));
  GetCapturedStdout();
  // Copies rather than references, since the lifting changes the mesh they are compared with.
  const IV boundary = mesh.BoundaryEdgeNodes();
  const IV edges = mesh.BoundaryEdges();

  // Elements (0, 1, 2) and (1, 2, 3) of the unit square.
  EXPECT_EQ(lift(mesh), "##  Mesh::liftToQuadratic  ##\n9  2  2  6  6\n");
  // Positions 3, 4, 5: midpoints of (P0,P1), (P1,P2), (P2,P0); (1,2) is shared.
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 2, 4, 5, 6, 1, 2, 3, 5, 7, 8}));
  EXPECT_EQ(mesh.GetCoords(),
            (DV{0, 0, 1, 0, 0, 1, 1, 1, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5, 1, 1, 0.5}));
  EXPECT_EQ(mesh.Nnodes(), 9);
  EXPECT_EQ(mesh.NdofsElement(), 6);
  // The linear edge and boundary data are kept.
  EXPECT_EQ(mesh.BoundaryEdgeNodes(), boundary);
  EXPECT_EQ(mesh.BoundaryEdges(), edges);
  EXPECT_EQ(mesh.Nedges(), 5);
}

TEST(MeshLifting, NumberingOfTheNodeScan)
{
  // Node 4 lies exactly at the midpoint of (0, 1), node 0 (stored with
  // x = -0.0) at that of (2, 5), and nodes 7 and 8 repeat the coordinates of
  // nodes 0 and 1: the scan of all nodes shares midpoints by coordinates, not
  // by edges.
  const DV xc = {-0.0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0,
                 0,    -2, 0, 0, 0, -2, 0, 0, 0, 2, 0, 0};
  const IV ia = {0, 1, 2, 3, 2, 5, 4, 3, 7, 8, 3, 5, 1, 0, 5, 3, 2, 5, 6, 3};
  Mesh mesh = tetrahedra(xc, ia);
  DV scanned_xc;
  // Computed before the lifting, because the scan needs the four-vertex connectivity that the
  // lifting replaces.
  const IV scanned_ia = lifted_by_scan(mesh, scanned_xc);

  lift(mesh);
  EXPECT_EQ(mesh.GetConnectivity(), scanned_ia);
  EXPECT_EQ(mesh.GetCoords(), scanned_xc);
  EXPECT_EQ(mesh.Nnodes(), static_cast<int>(scanned_xc.size()) / 3);
  // Local position 4 is the midpoint of the first two vertices, at index 10 * e + 4. Element 0
  // finds node 4 at (1, 0, 0). Element 1 gets (0, 0, 0) from nodes 2 and 5 and must take node 0,
  // as -0.0 equals 0.0 and the lowest number wins over node 7. Element 2 joins nodes 7 and 8 and
  // arrives at node 4 again.
  EXPECT_EQ(mesh.GetConnectivity()[4], 4);
  EXPECT_EQ(mesh.GetConnectivity()[10 + 4], 0);
  EXPECT_EQ(mesh.GetConnectivity()[20 + 4], 4);
}

TEST(MeshLifting, MidpointHelpers)
{
  DV xc = {0, 0, 0, 2, 4, 6, 1, 2, 3, 1, 2, 3};
  // Nodes 2 and 3 have the same coordinates, and the first match is returned.
  EXPECT_EQ(getVertexIndex({1, 2, 3}, xc, 3), 2);
  // Coordinates must match exactly; there is no tolerance, so a difference of 1e-10 already gives
  // -1, the value for not found.
  EXPECT_EQ(getVertexIndex({1, 2, 3.0000000001}, xc, 3), -1);
  EXPECT_EQ(getVertexIndex({2, 4}, {0, 0, 2, 4}, 2), 1);

  // The existing node 2 is the midpoint of 0 and 1.
  EXPECT_EQ(appendMidpoint(0, 1, xc, 3), 2);
  // The midpoint (1.5, 3, 4.5) is new and is appended as node 4. With the ends swapped the same
  // coordinates result, so the next call finds that node and appends nothing.
  EXPECT_EQ(appendMidpoint(1, 2, xc, 3), 4);
  EXPECT_EQ(appendMidpoint(2, 1, xc, 3), 4);
  EXPECT_EQ(xc, (DV{0, 0, 0, 2, 4, 6, 1, 2, 3, 1, 2, 3, 1.5, 3, 4.5}));
}

TEST(MeshLifting, Preconditions)
{
  DV xc = unit_tetrahedron;
  EXPECT_DEATH(appendMidpoint(0, 1, xc, 2),
               quoted("precondition failed: ndim == 3 in appendMidpoint (geom)"));
  // Four nodes are numbered 0 to 3, so 4 is the first index out of range.
  EXPECT_DEATH(appendMidpoint(0, 4, xc, 3),
               quoted("precondition failed: 0 <= a && a < nnode && 0 <= b && b < nnode in "
                      "appendMidpoint (geom)"));
  EXPECT_DEATH(getVertexIndex({0, 0}, xc, 3),
               quoted("precondition failed: static_cast<int>(xm.size()) == ndim in getVertexIndex (geom)"));

  Mesh line(1, 2, 2, 1);
  line.Resize_Coords(2, 1);
  line.Resize_Connectivity(1, 2);
  line.GetConnectivity() = {0, 1};
  // A death test compares stderr only, but the notice about the dimension goes to stdout. In the
  // child process descriptor 1 is therefore pointed at stderr, so that both lines arrive in order.
  // The flush comes first so that text already buffered still goes to the old stdout.
  EXPECT_DEATH(
      {
        std::cout.flush();
        dup2(2, 1);
        line.liftToQuadratic();
      },
      quoted("##  Mesh::liftToQuadratic  ##\nMesh::liftToQuadratic(): Wrong space dimension :1\n"
             "precondition failed: Ndims() == 2 || Ndims() == 3 in Mesh::liftToQuadratic (geom)"));

  Mesh more_dofs = tetrahedra(unit_tetrahedron, {0, 1, 2, 3});
  // Only the number of degrees of freedom is raised, so it no longer equals the four vertices per
  // element.
  more_dofs.SetNdofsElement(10);
  EXPECT_DEATH(lift(more_dofs), quoted("precondition failed: nv == NdofsElement() in "
                                       "Mesh::liftToQuadratic (geom)"));
  Mesh short_coords = tetrahedra(unit_tetrahedron, {0, 1, 2, 3});
  // Leaves 11 coordinates where 4 nodes in three dimensions need 12.
  short_coords.GetCoords().pop_back();
  EXPECT_DEATH(lift(short_coords), quoted("precondition failed: static_cast<int>(_xc.size()) == Ndims() * nnode in "
                                          "Mesh::liftToQuadratic (geom)"));
  Mesh far_vertex = tetrahedra(unit_tetrahedron, {0, 1, 2, 4});
  EXPECT_DEATH(lift(far_vertex), quoted("precondition failed: 0 <= node && node < nnode in "
                                        "Mesh::liftToQuadratic (geom)"));
}
