/*
 * Derives sparse matrix patterns from small meshes and checks them, together with the 3 x 3
 * element matrices, against numbers worked out by hand. A mesh goes into the FEM_Matrix
 * constructor, which derives row starts and column numbers, and CRS_Storage then exposes those
 * arrays for comparison. SlowPattern derives the pattern a second way as a cross-check. The
 * element routines run without a matrix, on bare node and coordinate arrays. Deriving a pattern
 * prints its run time, so tests that build a matrix capture standard output around the
 * construction.
 */
#include <fem/getmatrix.h>

#include "crs_builder.h"
#include "numerics_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

using IV = std::vector<int>;
using V = std::vector<double>;

namespace {

// Rebuilds the pattern of a copy with the slow derivation.
class SlowPattern : public FEM_Matrix {
public:
  // The base copy refers to the same mesh as m, so the slow derivation in the body works on
  // exactly the input that gave the fast pattern.
  explicit SlowPattern(const FEM_Matrix &m) : FEM_Matrix(m) { Derive_Matrix_Pattern_slow(); }
};

// Both derivations on one mesh: the slow one must reproduce the fast pattern.
void expect_fast_equals_slow(const Mesh &mesh)
{
  testing::internal::CaptureStdout();
  const FEM_Matrix fast(mesh);
  const SlowPattern slow(fast);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(CRS_Storage::id(slow), CRS_Storage::id(fast));
  EXPECT_EQ(CRS_Storage::col(slow), CRS_Storage::col(fast));
  EXPECT_EQ(CRS_Storage::nnz(slow), CRS_Storage::nnz(fast));
  EXPECT_EQ(slow.Nrows(), fast.Nrows());
  EXPECT_EQ(slow.Ncols(), fast.Ncols());
}

// A mesh of the coordinates and 0-based elements, set directly: the mesh
// files refuse a node of no element.
Mesh set_mesh(const V &xy, const IV &elements)
{
  // Both arrays are resized before they are filled, so the counts the mesh holds agree with the
  // data: 8 coordinates make 4 nodes, 3 node numbers make 1 element.
  Mesh mesh(2, 3, 3, 3);
  mesh.Resize_Coords(static_cast<int>(xy.size()) / 2, 2);
  mesh.GetCoords() = xy;
  mesh.Resize_Connectivity(static_cast<int>(elements.size()) / 3, 3);
  mesh.GetConnectivity() = elements;
  return mesh;
}

} // namespace

TEST(FEMPattern, TwoTriangles)
{
  const Mesh mesh = read_mesh(two_triangles());
  testing::internal::CaptureStdout();
  const FEM_Matrix m(mesh);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.Nrows(), 4);
  EXPECT_EQ(m.Ncols(), 4);
  // The two triangles share the edge 1-2, so of the 16 node pairs only (0,3) and (3,0) are
  // missing: 14 entries, in rows of 3, 4, 4 and 3.
  EXPECT_EQ(CRS_Storage::nnz(m), 14);
  EXPECT_EQ(CRS_Storage::id(m), (IV{0, 3, 7, 11, 14}));
  EXPECT_EQ(CRS_Storage::col(m), (IV{0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(CRS_Storage::val(m), V(14, 0.0));
  // The time differs from run to run, so it is matched as a number pattern; the text around it has
  // to agree to the character, line breaks included.
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      out, "\n############   FEM_Matrix::Derive_Matrix_Pattern finished in  [0-9.e+-]+ sec.    ########\n"
           "\\+\\+\\+  Check row sum  \\+\\+\\+\n"))
      << out;
}

TEST(FEMPattern, FastEqualsSlow)
{
  expect_fast_equals_slow(read_mesh(two_triangles()));
  expect_fast_equals_slow(Mesh(data_file("numerics_three_materials.txt"),
                               data_file("numerics_three_materials_sd.txt")));
  // Node numbers scattered over the elements.
  expect_fast_equals_slow(read_mesh(MeshLayout{{0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1},
                                             {4, 0, 1, 3, 0, 4, 2, 4, 1, 4, 2, 5},
                                             {0, 0, 0, 0},
                                             {},
                                             {}}));
}

TEST(FEMPattern, InnerNodeOfSixTrianglesHasSevenEntries)
{
  const Mesh mesh(data_file("numerics_three_materials.txt"),
                  data_file("numerics_three_materials_sd.txt"));
  testing::internal::CaptureStdout();
  const FEM_Matrix m(mesh);
  testing::internal::GetCapturedStdout();
  // Row 12 occupies col from id[12] up to, not including, id[13]. Its neighbours differ by 1, 5
  // and 6, since each grid square is cut along the diagonal from node n to n + 6.
  const IV &id = CRS_Storage::id(m);
  const IV &col = CRS_Storage::col(m);
  // Node 12 is the centre of the 5 x 5 grid.
  EXPECT_EQ(IV(col.begin() + id[12], col.begin() + id[13]), (IV{6, 7, 11, 12, 13, 17, 18}));
  // Strictly ascending columns also rule out a column stored twice in a row.
  for (int i = 0; i < m.Nrows(); ++i)
    for (int k = id[i] + 1; k < id[i + 1]; ++k) ASSERT_LT(col[k - 1], col[k]) << "row " << i;
}

TEST(FEMPattern, CopyRefersToTheSameMesh)
{
  const Mesh mesh = read_mesh(two_triangles());
  testing::internal::CaptureStdout();
  const FEM_Matrix m(mesh);
  FEM_Matrix copy(m);
  // One load entry for each of the four nodes. Assembling into the copy must leave m at zero,
  // which shows that the values are separate although the mesh is shared.
  V f(4, 0.0);
  copy.CalculateLaplace_mult(f, {6.0});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(CRS_Storage::col(copy), CRS_Storage::col(m));
  EXPECT_EQ(CRS_Storage::val(m), V(14, 0.0));
  EXPECT_EQ(CRS_Storage::val(copy)[0], 6.0); // the copy assembled on the shared mesh
}

TEST(FEMPatternDeathTest, NodeNumbersMustStartAtZero)
{
  // Node 0 belongs to no element.
  const Mesh mesh = set_mesh({5, 5, 0, 0, 1, 0, 0, 1}, {1, 2, 3});
  // The element uses nodes 1 to 3, so the smallest number found is 1. The expected message is a
  // regular expression, hence the escaped star and parentheses.
  EXPECT_DEATH(FEM_Matrix{mesh}, "precondition failed: \\*smallest == 0 in "
                                 "FEM_Matrix::Derive_Matrix_Pattern_fast \\(getmatrix\\)");
}

TEST(FEMPatternDeathTest, UnusedNodeGetsAnEmptyRow)
{
  // Node 2 lies below the largest node number but in no element.
  const Mesh mesh = set_mesh({0, 0, 1, 0, 9, 9, 0, 1, 1, 1}, {0, 1, 3, 1, 4, 3});
  testing::internal::CaptureStdout();
  const FEM_Matrix m(mesh);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.Nrows(), 5);
  // Equal row starts mean a row of no entries, so even the diagonal (2,2) is outside the pattern
  // and fetch aborts instead of returning zero.
  EXPECT_EQ(CRS_Storage::id(m)[3] - CRS_Storage::id(m)[2], 0);
  EXPECT_DEATH(m.fetch(2, 2), "entry_in_pattern in CRS_Matrix::fetch");
}

// ---------------------------------------------------------- element routines

namespace {

const double reference_xy[] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
const int reference_nodes[] = {0, 1, 2};
const double reference_stiffness[3][3] = {{1.0, -0.5, -0.5}, {-0.5, 0.5, 0.0}, {-0.5, 0.0, 0.5}};

} // namespace

TEST(ElementMatrices, ReferenceTriangleStiffness)
{
  double ske[3][3], fe[3];
  CalcElem(reference_nodes, reference_xy, ske, fe);
  for (int i = 0; i < 3; ++i) {
    double row_sum = 0.0;
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(ske[i][j], reference_stiffness[i][j]) << i << "," << j;
      row_sum += ske[i][j];
    }
    // A constant function has no gradient, so each row sums to zero. The comparison can be exact
    // because halves have no rounding error in binary.
    EXPECT_EQ(row_sum, 0.0);
  }
  const double centroid_load = fNice(1.0 / 3.0, 1.0 / 3.0) * 0.5 / 3.0;
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(fe[i], centroid_load);

  double scaled[3][3];
  CalcElemSpecific(reference_nodes, reference_xy, 2.0, scaled);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(scaled[i][j], 2.0 * reference_stiffness[i][j]);
}

TEST(ElementMatrices, ReferenceTriangleMass)
{
  // The mass routine adds to what the array holds, so it must start at zero; the second call then
  // doubles every entry.
  double mass[3][3] = {};
  CalcElem_Masse(reference_nodes, reference_xy, mass);
  CalcElem_Masse(reference_nodes, reference_xy, mass);
  double scaled[3][3];
  for (auto &row : scaled)
    for (double &entry : row) entry = 99.0; // overwritten, not added to
  CalcElem_MasseSpecific(reference_nodes, reference_xy, 3.0, scaled);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Area 0.5 over 6 on the diagonal and over 12 beside it. All nine entries add up to the
      // area: 3/12 + 6/24 = 0.5.
      const double single = (i == j) ? 1.0 / 12.0 : 1.0 / 24.0;
      EXPECT_DOUBLE_EQ(mass[i][j], 2.0 * single) << i << "," << j;
      EXPECT_DOUBLE_EQ(scaled[i][j], 3.0 * single) << i << "," << j;
    }
}

TEST(ElementMatrices, LoadOfASourceAtTheCentroid)
{
  // Triangle (0,0), (3,0), (0,4/3): area 2, centroid (1, 4/9).
  const double xy[] = {0.0, 0.0, 3.0, 0.0, 0.0, 4.0 / 3.0};
  double fe[3];
  // One evaluation at the centroid gives all corners the same load, 7/3 * 2/3 = 14/9. Exact
  // integration would give 7/6, 10/6 and 11/6, as the source is 0, 3 and 4 at the corners.
  CalcElem_RHS(reference_nodes, xy, fe, [](double x, double y) { return x + 3.0 * y; });
  // Source at (1, 4/9) is 1 + 4/3; a third of the area 2.
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(fe[i], (1.0 + 4.0 / 3.0) * 2.0 / 3.0);
}

TEST(ElementMatrices, VertexOrderOnlyPermutesTheMatrices)
{
  // The same triangle with corners in clockwise order.
  const int clockwise[] = {0, 2, 1};
  // Maps a local index to the corner of the reference matrix: ske[0][1] is compared with entry
  // (0,2). Clockwise order makes the determinant negative, so the unchanged signs show that its
  // absolute value is used.
  const int local[] = {0, 2, 1};
  double ske[3][3], fe[3], mass[3][3];
  CalcElem(clockwise, reference_xy, ske, fe);
  CalcElem_MasseSpecific(clockwise, reference_xy, 1.0, mass);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(ske[i][j], reference_stiffness[local[i]][local[j]]);
      EXPECT_DOUBLE_EQ(mass[i][j], (i == j) ? 1.0 / 12.0 : 1.0 / 24.0);
    }
}

TEST(ElementMatrices, DegenerateTriangleIsNotGuarded)
{
  // The corners lie on one line, so the determinant is zero. The stiffness divides by it and is
  // not finite, while load and mass are multiplied by it and vanish without any sign of trouble.
  const double xy[] = {0.0, 0.0, 1.0, 1.0, 2.0, 2.0};
  double ske[3][3], fe[3], mass[3][3];
  CalcElem(reference_nodes, xy, ske, fe);
  CalcElem_MasseSpecific(reference_nodes, xy, 1.0, mass);
  EXPECT_FALSE(std::isfinite(ske[0][0]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fe[i], 0.0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(mass[i][j], 0.0);
  }
}

TEST(ElementMatrices, NiceSource)
{
  // The source vanishes along y = 0 whatever x is, so zero is compared exactly.
  for (double x : {-1.0, 0.0, 0.3, 2.0}) EXPECT_EQ(fNice(x, 0.0), 0.0) << x;
  EXPECT_DOUBLE_EQ(fNice(0.0, 0.2), -2.0);
  EXPECT_DOUBLE_EQ(fNice(1.0, 0.2), 61.685027506808495 - 2.0);
}

TEST(MyTimer, CountsForwardFromConstruction)
{
  const MyTimer timer;
  const double first = timer.toc();
  EXPECT_GE(first, 0.0);
  // Equality is allowed because two readings may fall into the same clock tick.
  EXPECT_GE(timer.toc(), first);
}
