// The structured mesh of one sub-rectangle of the unit square: geometry,
// place in the grid, Dirichlet nodes, simple data and the per-part file.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <unistd.h>

using DV = std::vector<double>;
using IV = std::vector<int>;

namespace {

// Shows where a sub-rectangle lies in the grid.
class SquareProbe : public Mesh_2d_3_square
{
public:
  using Mesh_2d_3_square::Mesh_2d_3_square;
  // The order is bottom, right, top, left, with -1 where the rectangle touches the border of the
  // unit square.
  std::array<int, 4> Neighbours() const { return _neighbours; }
  int Colour() const { return _colour; }
  // The order is left, right, bottom, top, unlike that of the neighbours.
  std::array<double, 4> Extent() const { return {_xl, _xr, _yb, _yt}; }
};

} // namespace

TEST(MeshSquare, OneRectangleOfTwoCells)
{
  const SquareProbe mesh(2, 1, 0, 1, 1);
  EXPECT_EQ(mesh.Ndims(), 2);
  EXPECT_EQ(mesh.NverticesElement(), 3);
  EXPECT_EQ(mesh.NdofsElement(), 3);
  EXPECT_EQ(mesh.NedgesElements(), 3);
  // The structured mesh is built from nodes and triangles only; no edges are derived, although the
  // number of edges per element is known.
  EXPECT_EQ(mesh.Nedges(), 0);
  EXPECT_EQ(mesh.Nnodes(), 6);
  EXPECT_EQ(mesh.Nelems(), 4);
  EXPECT_EQ(mesh.GetCoords(), (DV{0, 0, 0.5, 0, 1, 0, 0, 1, 0.5, 1, 1, 1}));
  // Each cell is cut along the diagonal from lower left to upper right, the triangle below it
  // first: the first cell, with corners 0, 1, 3, 4, gives (0,1,4) and (0,3,4).
  EXPECT_EQ(mesh.GetConnectivity(), (IV{0, 1, 4, 0, 3, 4, 1, 2, 5, 1, 4, 5}));
  EXPECT_EQ(mesh.Neighbours(), (std::array<int, 4>{-1, -1, -1, -1}));
  EXPECT_EQ(mesh.Colour(), 0);
  // With a single row of cells, the six nodes lie on the bottom or the top side, so none is an
  // inner one.
  EXPECT_EQ(mesh.Index_DirichletNodes(), (IV{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(mesh.BoundaryEdgeNodes().empty());
}

TEST(MeshSquare, PlaceInTheGrid)
{
  struct Case {
    int part, npartx, nparty;
    std::array<int, 4> neighbours; // bottom, right, top, left
    int colour;
    std::array<double, 4> extent; // left, right, bottom, top
    IV dirichlet;                 // with 2 x 2 cells
  };
  // Parts are numbered row by row from the bottom left: part 4 of 3 x 3 is column 1, row 1, with 1
  // below, 5 right, 7 above and 3 left. The colour is column plus row modulo 2, so parts sharing a
  // side differ. Dirichlet nodes are those on sides without a neighbour: part 0 of 2 x 2 has
  // bottom 0 1 2 and left 0 3 6, and the inner part has none.
  const std::vector<Case> cases = {
      {0, 2, 2, {-1, 1, 2, -1}, 0, {0, 0.5, 0, 0.5}, {0, 1, 2, 3, 6}},
      {1, 2, 2, {-1, -1, 3, 0}, 1, {0.5, 1, 0, 0.5}, {0, 1, 2, 5, 8}},
      {2, 2, 2, {0, 3, -1, -1}, 1, {0, 0.5, 0.5, 1}, {0, 3, 6, 7, 8}},
      {3, 2, 2, {1, -1, -1, 2}, 0, {0.5, 1, 0.5, 1}, {2, 5, 6, 7, 8}},
      {0, 2, 1, {-1, 1, -1, -1}, 0, {0, 0.5, 0, 1}, {0, 1, 2, 3, 6, 7, 8}},
      {1, 2, 1, {-1, -1, -1, 0}, 1, {0.5, 1, 0, 1}, {0, 1, 2, 5, 6, 7, 8}},
      {4, 3, 3, {1, 5, 7, 3}, 0, {1.0 / 3, 2.0 / 3, 1.0 / 3, 2.0 / 3}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("part " + std::to_string(c.part) + " of " + std::to_string(c.npartx) + " x " +
                 std::to_string(c.nparty));
    const SquareProbe mesh(2, 2, c.part, c.npartx, c.nparty);
    EXPECT_EQ(mesh.Neighbours(), c.neighbours);
    EXPECT_EQ(mesh.Colour(), c.colour);
    EXPECT_EQ(mesh.Extent(), c.extent);
    // Called through the base class, as the boundary routines do.
    EXPECT_EQ(static_cast<const Mesh &>(mesh).Index_DirichletNodes(), c.dirichlet);
    // The corners of the grid are the corners of the extent.
    const DV &xc = mesh.GetCoords();
    EXPECT_EQ((DV{xc[0], xc[1]}), (DV{c.extent[0], c.extent[2]}));
    // Node 8 is the last of the 3 x 3 nodes, the upper right corner. It is compared up to
    // rounding, since its position may be computed from the step width.
    EXPECT_DOUBLE_EQ(xc[2 * 8], c.extent[1]);
    EXPECT_DOUBLE_EQ(xc[2 * 8 + 1], c.extent[3]);
  }
}

TEST(MeshSquare, RectangleHelpers)
{
  // The vector has exactly the needed length, 2 coordinates for each of 3 * 2 nodes. The fill
  // value -7 is no coordinate of the rectangle, so an entry left unwritten would show.
  DV xc(2 * 3 * 2, -7);
  Mesh_2d_3_square::GetCoordsInRectangle(2, 1, 1, 2, -1, 3, xc);
  EXPECT_EQ(xc, (DV{1, -1, 1.5, -1, 2, -1, 1, 3, 1.5, 3, 2, 3}));
  // Six entries per cell: two triangles with three vertices each.
  IV ia(6 * 2 * 2);
  Mesh_2d_3_square::GetConnectivityInRectangle(2, 2, ia);
  EXPECT_EQ(ia, (IV{0, 1, 4, 0, 3, 4, 1, 2, 5, 1, 4, 5, 3, 4, 7, 3, 6, 7, 4, 5, 8, 4, 7, 8}));
}

TEST(MeshSquare, SimpleData)
{
  const Mesh_2d_3_square mesh(2, 1, 0, 1, 1);
  // Entries beyond the nodes are left alone.
  DV u(7, 5);
  mesh.SetU(u);
  EXPECT_EQ(u, (DV{0, 0, 0, 0, 0, 0, 5}));
  mesh.SetF(u);
  EXPECT_EQ(u, (DV{1, 1, 1, 1, 1, 1, 5}));

  EXPECT_DOUBLE_EQ(FunctF(0.5, 0.2), 0.25);
  // The sine of a multiple of pi is not exactly zero in floating point, and a relative comparison
  // with 0 would fail, hence the absolute bound.
  EXPECT_NEAR(FunctF(3, 0.4), 0.0, 1e-14);
  EXPECT_DOUBLE_EQ(FunctF(2, 1), 4 * std::sin(2.5 * M_PI));
  EXPECT_EQ(FunctU(0.3, 0.7), 1.0);
}

TEST(MeshSquare, SaveVectorPWritesGridFile)
{
  const ScratchDir dir;
  const std::string name = (dir.path() / "u").string();
  // Part 12 of a 4 x 4 grid: [0, 0.25] x [0.75, 1].
  const Mesh_2d_3_square mesh(2, 1, 12, 4, 4);
  mesh.SaveVectorP(name, {1, 2, 3, 4, 5, 6.5});
  // The part number is padded to three digits in the file name. A blank line follows each row of
  // grid nodes, the last one included.
  EXPECT_EQ(file_contents(name + ".012"), "0.000000   0.750000   1.000000\n"
                                     "0.125000   0.750000   2.000000\n"
                                     "0.250000   0.750000   3.000000\n"
                                     "\n"
                                     "0.000000   1.000000   4.000000\n"
                                     "0.125000   1.000000   5.000000\n"
                                     "0.250000   1.000000   6.500000\n"
                                     "\n");

  const Mesh_2d_3_square part7(1, 1, 7, 3, 3);
  part7.SaveVectorP(name, DV(4, 0));
  EXPECT_TRUE(std::filesystem::exists(name + ".007"));
}

TEST(MeshSquare, Preconditions)
{
  const Mesh_2d_3_square mesh(2, 1, 0, 1, 1);
  // The mesh has six nodes, so five entries are one too few.
  DV short_vector(5);
  EXPECT_DEATH(Mesh_2d_3_square(0, 1, 0, 1, 1),
               quoted("precondition failed: nx > 0 && ny > 0 in Mesh_2d_3_square::Mesh_2d_3_square"));
  // Parts run from 0 to 3 in a 2 x 2 grid; 4 is the first number outside.
  EXPECT_DEATH(Mesh_2d_3_square(1, 1, 4, 2, 2),
               quoted("precondition failed: 0 <= part && part < npartx * nparty in "
                      "Mesh_2d_3_square::Mesh_2d_3_square"));
  EXPECT_DEATH(mesh.SetU(short_vector),
               quoted("precondition failed: static_cast<int>(u.size()) >= Nnodes() in Mesh_2d_3_square::SetU"));
  EXPECT_DEATH(mesh.SetF(short_vector),
               quoted("precondition failed: static_cast<int>(f.size()) >= Nnodes() in Mesh_2d_3_square::SetF"));
  EXPECT_DEATH(mesh.SaveVectorP("u", short_vector),
               quoted("precondition failed: static_cast<int>(u.size()) >= Nnodes() in Mesh_2d_3_square::SaveVectorP"));
  // One entry short of the 2 * 3 * 2 = 12 that are needed; the connectivity vector below is
  // likewise one short of 6 * 2 * 1 = 12.
  DV xc(11);
  EXPECT_DEATH(Mesh_2d_3_square::GetCoordsInRectangle(2, 1, 0, 1, 0, 1, xc),
               quoted("precondition failed: static_cast<int>(xc.size()) >= 2 * (nx + 1) * (ny + 1) in "
                      "Mesh_2d_3_square::GetCoordsInRectangle"));
  IV ia(11);
  EXPECT_DEATH(Mesh_2d_3_square::GetConnectivityInRectangle(2, 1, ia),
               quoted("precondition failed: static_cast<int>(ia.size()) >= 6 * nx * ny in "
                      "Mesh_2d_3_square::GetConnectivityInRectangle"));
}

TEST(MeshSquare, SaveVectorPReportsUnopenedFile)
{
  const Mesh_2d_3_square mesh(1, 1, 0, 1, 1);
  // A death test compares only the error stream, while the first part of this message goes to
  // standard output. So the child process redirects descriptor 1 to descriptor 2, after flushing,
  // so that text buffered earlier does not end up in the comparison. The vector has the four
  // entries a mesh of one cell needs and passes the length check, so the failure is that of
  // opening the file.
  EXPECT_DEATH(
      {
        std::cout.flush();
        dup2(2, 1);
        mesh.SaveVectorP("/nonexistent-directory/u", DV(4));
      },
      quoted("\nFile /nonexistent-directory/u.000 has not been opened.\n\n"
             "precondition failed: out.is_open() in Mesh_2d_3_square::SaveVectorP (geom)"));
}
