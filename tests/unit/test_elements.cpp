/*
 * Checks index table helpers, element matrices and loads, shape functions and manufactured
 * right-hand sides. Computed Laplace matrices are held against facts that need no second
 * implementation: rows sum to zero, and a linear function has energy |grad u|^2 times the element
 * size. Their loads are compared with the value at the centroid, shared out equally among the
 * vertices. Output arrays start as NaN, so an entry that is never written fails its comparison.
 * The fixtures hold one reference element and one general element each.
 */
#include <fem/elements.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <numeric>
#include <set>

using IV = std::vector<int>;
using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

namespace {

const double poison = std::numeric_limits<double>::quiet_NaN();

// Caller-allocated element matrix and load, poisoned so that entries left unwritten show.
struct ElementData {
  explicit ElementData(int n) : ske(n, Vec(n, poison)), fe(n, poison) {}
  Mat ske;
  Vec fe;
};

double quadratic_form(const Mat &a, const Vec &u)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i)
    for (std::size_t j = 0; j < u.size(); ++j) sum += u[i] * a[i][j] * u[j];
  return sum;
}

void expect_matrix_near(const Mat &actual, const Mat &expected, double tol)
{
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (std::size_t j = 0; j < expected.size(); ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tol) << "entry " << i << ", " << j;
}

void expect_zero_row_sums(const Mat &a)
{
  // The basis functions sum to one, so their gradients sum to zero, and with them each matrix row.
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(std::accumulate(a[i].begin(), a[i].end(), 0.0), 0.0, 1e-13) << "row " << i;
}

} // namespace

// ------------------------------------------------------------------ DOF tables

TEST(DofTables, IndexVectorBlowUp)
{
  // Each index v becomes the k consecutive numbers from k * v + offset onwards: 2 with k = 3 and
  // offset 5 gives 11, 12, 13, and 0 gives 5, 6, 7.
  EXPECT_EQ(indexVectorBlowUp({2, 0}, 3, 5), (IV{11, 12, 13, 5, 6, 7}));
  EXPECT_EQ(indexVectorBlowUp({4, 1, 7}, 1, 0), (IV{4, 1, 7}));
  EXPECT_EQ(indexVectorBlowUp({3}, 2, -1), (IV{5, 6}));
  EXPECT_TRUE(indexVectorBlowUp({}, 3, 5).empty());
}

TEST(DofTables, ShrinkAndMergeColumns)
{
  // The second argument is the present row width, the third the number of leading columns to keep.
  // Rows (1, 2, 3) and (4, 5, 6) cut to two columns leave 1, 2, 4, 5.
  EXPECT_EQ(shrinkColumns({1, 2, 3, 4, 5, 6}, 3, 2), (IV{1, 2, 4, 5}));
  EXPECT_EQ(shrinkColumns({1, 2, 3, 4, 5, 6}, 3, 3), (IV{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(shrinkColumns({1, 2, 3, 4, 5, 6}, 2, 1), (IV{1, 3, 5}));
  EXPECT_TRUE(shrinkColumns({}, 3, 2).empty());

  // Rows are joined pairwise: (1, 2) takes 9 and (3, 4) takes 8.
  EXPECT_EQ(mergeColumns({1, 2, 3, 4}, 2, {9, 8}, 1), (IV{1, 2, 9, 3, 4, 8}));
  EXPECT_EQ(mergeColumns({7}, 1, {1, 2, 3}, 3), (IV{7, 1, 2, 3}));
  EXPECT_TRUE(mergeColumns({}, 2, {}, 3).empty());
}

TEST(DofTablesDeathTest, TableShapesAreChecked)
{
  EXPECT_DEATH(shrinkColumns({1, 2, 3, 4, 5}, 3, 2),
               "precondition failed: table.size\\(\\) % c2 == 0 in shrinkColumns \\(elements\\)");
  EXPECT_DEATH(shrinkColumns({1, 2, 3, 4, 5, 6}, 3, 4),
               "precondition failed: c1 <= c2 in shrinkColumns \\(elements\\)");
  // A width of 0 has to be refused before the size is taken modulo it, which would be a division
  // by zero.
  EXPECT_DEATH(shrinkColumns({1, 2}, 0, 1), "precondition failed: c1 > 0 && c2 > 0 in shrinkColumns");

  // t2 is checked before t1, then the row counts.
  EXPECT_DEATH(mergeColumns({1, 2, 3}, 2, {1, 2, 3}, 2),
               "precondition failed: t2.size\\(\\) % c2 == 0 in mergeColumns \\(elements\\)");
  EXPECT_DEATH(mergeColumns({1, 2, 3}, 2, {1, 2}, 2),
               "precondition failed: t1.size\\(\\) % c1 == 0 in mergeColumns \\(elements\\)");
  EXPECT_DEATH(mergeColumns({1, 2, 3, 4}, 2, {1, 2}, 2),
               "precondition failed: t1.size\\(\\) / c1 == t2.size\\(\\) / c2 in mergeColumns");
  EXPECT_DEATH(mergeColumns({1, 2}, 2, {}, 0), "precondition failed: c1 > 0 && c2 > 0 in mergeColumns");

  EXPECT_DEATH(indexVectorBlowUp({1}, 0, 0), "precondition failed: k > 0 in indexVectorBlowUp");
}

// --------------------------------------------------------------- element types

TEST(ElementTypes, CountsAndNodalDofTables)
{
  // The last element has more unknowns than nodes: one scalar at each of 4 corners and three
  // components at each of 10 nodes, 4 + 30 = 34.
  const struct {
    std::shared_ptr<Element> element;
    int ndim, nvertices, ndofs;
  } cases[] = {
      {std::make_shared<P1_2d>(), 2, 3, 3},
      {std::make_shared<P1_3d>(), 3, 4, 4},
      {std::make_shared<P2_3d>(), 3, 10, 10},
      {std::make_shared<P1_2vec_3d>(), 3, 10, 34},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.element->nDim_loc(), c.ndim);
    EXPECT_EQ(c.element->nVertices_loc(), c.nvertices);
    EXPECT_EQ(c.element->nDOFs_loc(), c.ndofs);
  }

  // One DOF per node: the DOF table is the connectivity table.
  for (int i = 0; i < 3; ++i) {
    const Element &e = *cases[i].element;
    IV connectivity(2 * e.nVertices_loc());
    for (std::size_t k = 0; k < connectivity.size(); ++k) connectivity[k] = (7 * k + 3) % 11;
    EXPECT_EQ(e.getGlobalDOFIndices(connectivity), connectivity) << "type " << i;
  }
}

TEST(ElementTypes, MixedTetrahedronNumbersScalarsThenComponents)
{
  const P1_2vec_3d element;
  // With nodes 0 to 9 the largest corner is 3, so components start at 4 and node n gets 4 + 3n to
  // 6 + 3n. The row then reads 0 to 33.
  IV one(10);
  std::iota(one.begin(), one.end(), 0);
  IV row(34);
  std::iota(row.begin(), row.end(), 0);
  EXPECT_EQ(element.getGlobalDOFIndices(one), row);

  // Two elements sharing the face (1, 2, 3): M is the largest corner over the
  // whole table, and a shared node carries the same DOFs in both rows.
  const IV two{0, 1, 2, 3, 5, 6, 7, 8, 9, 10,  //
               4, 1, 2, 3, 11, 6, 12, 13, 14, 10};
  const IV dofs = element.getGlobalDOFIndices(two);
  ASSERT_EQ(dofs.size(), 68u);
  // Corner 4 appears only in the second row, yet it shifts the first row too: node 0 gets
  // components 5 to 7, not 4 to 6. A maximum per row would give shared nodes different numbers.
  const int M = 4;
  for (int e = 0; e < 2; ++e) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(dofs[34 * e + j], two[10 * e + j]);
    for (int n = 0; n < 10; ++n)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dofs[34 * e + 4 + 3 * n + c], M + 1 + 3 * two[10 * e + n] + c);
  }
  // Corners 0 to 4 give five scalars and nodes 0 to 14 give 45 components. Fewer distinct numbers
  // would mean that some of them collide.
  const std::set<int> distinct(dofs.begin(), dofs.end());
  EXPECT_EQ(distinct.size(), 5u + 3u * 15u);

  EXPECT_TRUE(element.getGlobalDOFIndices({}).empty());
}

TEST(ElementTypesDeathTest, ConnectivityMustHoldWholeRows)
{
  EXPECT_DEATH(P1_2vec_3d().getGlobalDOFIndices(IV(15, 0)),
               "precondition failed: connectivity.size\\(\\) % nVertices_loc\\(\\) == 0 in "
               "P1_2vec_3d::getGlobalDOFIndices \\(elements\\)");
  EXPECT_DEATH(P1_2d().getGlobalDOFIndices(IV(4, 0)),
               "precondition failed: connectivity.size\\(\\) % nVertices_loc\\(\\) == 0 in "
               "P1_2d::getGlobalDOFIndices \\(elements\\)");
}

// ------------------------------------------------------- linear triangle

class P1Triangle : public testing::Test {
protected:
  const P1_2d element;
  ElementData data{3};
  const Vec reference{0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  // Area 1.47, counter-clockwise.
  const Vec general{0.3, 0.1, 2.0, 0.4, 0.7, 1.9};
  static double one(double, double) { return 1.0; }
};

TEST_F(P1Triangle, ReferenceMatrixAndLoad)
{
  const int nodes[] = {0, 1, 2};
  element.CalcLaplace(nodes, reference, data.ske, data.fe, one);
  // The gradients are (-1, -1), (1, 0) and (0, 1) and the area is 1/2, so the first diagonal entry
  // is 2 / 2 = 1, and the zeros come from the two perpendicular ones. Each load entry is a third
  // of the area.
  expect_matrix_near(data.ske, {{1.0, -0.5, -0.5}, {-0.5, 0.5, 0.0}, {-0.5, 0.0, 0.5}}, 1e-15);
  for (double entry : data.fe) EXPECT_NEAR(entry, 1.0 / 6.0, 1e-15);
}

TEST_F(P1Triangle, SwappedVerticesPermuteWithoutSignChange)
{
  const int nodes[] = {0, 1, 2};
  element.CalcLaplace(nodes, reference, data.ske, data.fe, one);
  const int swapped[] = {0, 2, 1};
  ElementData other(3);
  element.CalcLaplace(swapped, reference, other.ske, other.fe, one);
  for (int i = 0; i < 3; ++i) {
    // The swap reverses the orientation, but matrix and load keep their sign, so a triangle may be
    // listed either way round. The tetrahedron below behaves differently.
    EXPECT_NEAR(other.fe[i], 1.0 / 6.0, 1e-15);
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(other.ske[i][j], data.ske[swapped[i]][swapped[j]]);
  }
}

TEST_F(P1Triangle, GeneralTriangleIsExactForLinearFunctions)
{
  const int nodes[] = {0, 1, 2};
  const auto f = [](double x, double y) { return x + 2.0 * y; };
  element.CalcLaplace(nodes, general, data.ske, data.fe, f);
  expect_zero_row_sums(data.ske);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(data.ske[i][j], data.ske[j][i]);

  // u = 3x - 2y: the energy is |grad u|^2 times the area.
  Vec u(3);
  for (int i = 0; i < 3; ++i) u[i] = 3.0 * general[2 * i] - 2.0 * general[2 * i + 1];
  // The gradient (3, -2) has squared length 13, and the area is (1.7 * 1.8 - 0.4 * 0.3) / 2 =
  // 1.47.
  EXPECT_NEAR(quadratic_form(data.ske, u), 13.0 * 1.47, 1e-12);

  // The centroid is (1, 0.8), where f is 2.6, so each entry is 2.6 * 1.47 / 3 = 1.274. All three
  // are equal because f enters through this one value and is not weighted per vertex.
  const double centroid_value = f(1.0, 2.4 / 3.0);
  for (double entry : data.fe) EXPECT_NEAR(entry, centroid_value * 1.47 / 3.0, 1e-14);
}

TEST_F(P1Triangle, DefaultLoadIsRhsLap2)
{
  // The general triangle as nodes 2, 3, 1 of a coordinate array with an unused node 0.
  const Vec xc{9.0, 9.0, 0.3, 0.1, 2.0, 0.4, 0.7, 1.9};
  // A cyclic shift of the same triangle keeps its orientation. Reading the coordinates in order
  // instead of through these numbers would pull in the point (9, 9).
  const int nodes[] = {2, 3, 1};
  element.CalcLaplace(nodes, xc, data.ske, data.fe);
  for (double entry : data.fe) EXPECT_NEAR(entry, rhs_lap2(1.0, 0.8) * 1.47 / 3.0, 1e-13);
  expect_zero_row_sums(data.ske);
}

using P1TriangleDeathTest = P1Triangle;

TEST_F(P1TriangleDeathTest, CountsAndRangesAreChecked)
{
  const int nodes[] = {0, 1, 2};
  Mat two_rows(2, Vec(3));
  EXPECT_DEATH(element.CalcLaplace(nodes, reference, two_rows, data.fe, one),
               "precondition failed: ske.size\\(\\) == 3 in P1_2d::CalcLaplace \\(elements\\)");
  Mat short_rows(3, Vec(2));
  EXPECT_DEATH(element.CalcLaplace(nodes, reference, short_rows, data.fe, one),
               "precondition failed: is_square_of\\(ske, 3\\) in P1_2d::CalcLaplace");
  Vec short_load(2);
  EXPECT_DEATH(element.CalcLaplace(nodes, reference, data.ske, short_load, one),
               "precondition failed: fe.size\\(\\) == 3 in P1_2d::CalcLaplace");
  // Node 3 would need coordinates 6 and 7, but reference holds only 0 to 5.
  const int outside[] = {0, 1, 3};
  EXPECT_DEATH(element.CalcLaplace(outside, reference, data.ske, data.fe, one),
               "precondition failed: nodes_inside\\(ial, 3, 2, xc\\) in P1_2d::CalcLaplace");
}

// ------------------------------------------------------- linear tetrahedron

class P1Tetrahedron : public testing::Test {
protected:
  const P1_3d element;
  ElementData data{4};
  const Vec reference{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // p0 + columns of a matrix with determinant 3.03: volume 0.505, positively oriented.
  const Vec general{0.1, 0.2, 0.0,  //
                    2.1, 0.2, 0.2,  //
                    0.6, 1.2, 0.0,  //
                    0.1, 0.5, 1.5};
  static double one(double, double, double) { return 1.0; }
};

TEST_F(P1Tetrahedron, ReferenceMatrixAndLoad)
{
  const int nodes[] = {0, 1, 2, 3};
  element.CalcLaplace(nodes, reference, data.ske, data.fe, one);
  const double s = 1.0 / 6.0;
  // The gradient at the first vertex is (-1, -1, -1), with squared length 3, and the volume is
  // 1/6, so its entry is 3s; the other three gradients are unit vectors at right angles.
  expect_matrix_near(data.ske,
                     {{3 * s, -s, -s, -s}, {-s, s, 0, 0}, {-s, 0, s, 0}, {-s, 0, 0, s}}, 1e-15);
  for (double entry : data.fe) EXPECT_NEAR(entry, 1.0 / 24.0, 1e-15);
}

TEST_F(P1Tetrahedron, SwappedVerticesNegateMatrixAndLoad)
{
  const int nodes[] = {0, 1, 2, 3};
  element.CalcLaplace(nodes, reference, data.ske, data.fe, one);
  const int swapped[] = {0, 2, 1, 3};
  ElementData other(4);
  element.CalcLaplace(swapped, reference, other.ske, other.fe, one);
  for (int i = 0; i < 4; ++i) {
    // Swapping two vertices makes the determinant negative, and here the sign passes into matrix
    // and load. Elements of mixed orientation would therefore partly cancel when their
    // contributions are added up.
    EXPECT_NEAR(other.fe[i], -1.0 / 24.0, 1e-15);
    for (int j = 0; j < 4; ++j)
      EXPECT_DOUBLE_EQ(other.ske[i][j], -data.ske[swapped[i]][swapped[j]]);
  }
}

TEST_F(P1Tetrahedron, GeneralTetrahedronIsExactForLinearFunctions)
{
  const int nodes[] = {0, 1, 2, 3};
  const auto f = [](double x, double y, double z) { return x + 2.0 * y + 3.0 * z; };
  element.CalcLaplace(nodes, general, data.ske, data.fe, f);
  expect_zero_row_sums(data.ske);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(data.ske[i][j], data.ske[j][i], 1e-15);

  // u = x - 2y + 0.5z: the energy is |grad u|^2 times the volume.
  Vec u(4);
  for (int i = 0; i < 4; ++i)
    u[i] = general[3 * i] - 2.0 * general[3 * i + 1] + 0.5 * general[3 * i + 2];
  // The squared gradient is 1 + 4 + 0.25 = 5.25. The edges from the first vertex have determinant
  // 2 * 1.5 + 0.2 * 0.15 = 3.03, and a sixth of it is 0.505.
  EXPECT_NEAR(quadratic_form(data.ske, u), 5.25 * 0.505, 1e-12);

  const double centroid_value = f(2.9 / 4, 2.1 / 4, 1.7 / 4);
  for (double entry : data.fe) EXPECT_NEAR(entry, centroid_value * 0.505 / 4.0, 1e-14);
}

TEST_F(P1Tetrahedron, DefaultLoadIsRhsLap3)
{
  const int nodes[] = {0, 1, 2, 3};
  element.CalcLaplace(nodes, general, data.ske, data.fe);
  for (double entry : data.fe)
    EXPECT_NEAR(entry, rhs_lap3(2.9 / 4, 2.1 / 4, 1.7 / 4) * 0.505 / 4.0, 1e-13);
}

using P1TetrahedronDeathTest = P1Tetrahedron;

TEST_F(P1TetrahedronDeathTest, CountsAndRangesAreChecked)
{
  const int nodes[] = {0, 1, 2, 3};
  Mat three_rows(3, Vec(4));
  EXPECT_DEATH(element.CalcLaplace(nodes, reference, three_rows, data.fe, one),
               "precondition failed: ske.size\\(\\) == 4 in P1_3d::CalcLaplace \\(elements\\)");
  Vec short_load(3);
  EXPECT_DEATH(element.CalcLaplace(nodes, reference, data.ske, short_load, one),
               "precondition failed: fe.size\\(\\) == 4 in P1_3d::CalcLaplace");
  const int outside[] = {0, 1, 2, 4};
  EXPECT_DEATH(element.CalcLaplace(outside, reference, data.ske, data.fe, one),
               "precondition failed: nodes_inside\\(ial, 4, 3, xc\\) in P1_3d::CalcLaplace");
}

// ------------------------------------------------------- mixed placeholder

TEST(P1MixedTetrahedron, PlaceholderIsDiagonallyDominant)
{
  const P1_2vec_3d element;
  ElementData data(34);
  // Repeated nodes, no coordinates and a load function returning NaN: the result can pass only if
  // none of these inputs enter it.
  const int nodes[10] = {};
  testing::internal::CaptureStdout();
  element.CalcLaplace(nodes, {}, data.ske, data.fe, [](double, double, double) { return poison; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "P1_2vec_3d::CalcLaplace\n");
  // Each row has 34.5 on the diagonal against 33 entries of -1, an excess of 1.5, so the matrix is
  // strictly diagonally dominant.
  for (int i = 0; i < 34; ++i) {
    EXPECT_EQ(data.fe[i], 1.0 / 34.0);
    for (int j = 0; j < 34; ++j) EXPECT_EQ(data.ske[i][j], i == j ? 34.5 : -1.0);
  }
}

TEST(P1MixedTetrahedronDeathTest, MessageComesBeforeTheCountCheck)
{
  const P1_2vec_3d element;
  // Ten rows break the count, so the expected text shows that the message is printed before the
  // check. Replacing the stream buffer of std::cout is not undone, but it happens only in the
  // child process of the death test.
  Mat ske(10, Vec(34));
  Vec fe(34);
  const int nodes[10] = {};
  // Standard output is sent to the error stream so the death test can see both.
  EXPECT_DEATH(
      {
        std::cout.rdbuf(std::cerr.rdbuf());
        element.CalcLaplace(nodes, {}, ske, fe, [](double, double, double) { return 0.0; });
      },
      "P1_2vec_3d::CalcLaplace\n.*precondition failed: ske.size\\(\\) == 34 in "
      "P1_2vec_3d::CalcLaplace \\(elements\\)");
}

// ------------------------------------------------------- shape-function tables

namespace {

// Reference coordinates of the 10 nodes in phi_P2_3d order.
const double p2_nodes[10][3] = {
    {0, 0, 0},     {1, 0, 0},     {0, 1, 0},     {0, 0, 1},     {0.5, 0, 0},
    {0.5, 0.5, 0}, {0, 0.5, 0},   {0, 0, 0.5},   {0.5, 0, 0.5}, {0, 0.5, 0.5},
};

} // namespace

TEST(ShapeFunctions, QuadraticFunctionsAreNodal)
{
  // Function k must be 1 at node k and 0 at the other nine. Exact comparison is possible because
  // the coordinates 0, 0.5 and 1 have exact binary values. Nodes 4 to 9 are the midpoints of edges
  // 0-1, 1-2, 0-2, 0-3, 1-3 and 2-3.
  for (int node = 0; node < 10; ++node)
    for (int k = 0; k < 10; ++k)
      EXPECT_EQ(phi_P2_3d[k](p2_nodes[node][0], p2_nodes[node][1], p2_nodes[node][2]),
                k == node ? 1.0 : 0.0)
          << "function " << k << " at node " << node;
}

TEST(ShapeFunctions, PartitionOfUnityInsideTheElement)
{
  // These points lie strictly inside, with coordinate sums 0.6, 0.75 and 0.85 below 1, so they
  // test the sum away from the nodes used above.
  const double points[][3] = {{0.1, 0.2, 0.3}, {0.25, 0.25, 0.25}, {0.7, 0.05, 0.1}};
  for (const auto &p : points) {
    double linear = 0.0, quadratic = 0.0;
    for (const auto &phi : phi_P1_3d) linear += phi(p[0], p[1], p[2]);
    for (const auto &phi : phi_P2_3d) quadratic += phi(p[0], p[1], p[2]);
    EXPECT_NEAR(linear, 1.0, 1e-15);
    EXPECT_NEAR(quadratic, 1.0, 1e-14);
  }
}

TEST(ShapeFunctions, GradientsMatchDifferenceQuotients)
{
  const double p[3] = {0.2, 0.3, 0.1};
  // The functions are linear, so the quotient equals the derivative for any step and a large one
  // is fine; 1/8 is a power of two, so dividing by it adds no rounding.
  const double h = 0.125;
  for (int i = 0; i < 4; ++i)
    for (int d = 0; d < 3; ++d) {
      double q[3] = {p[0], p[1], p[2]};
      q[d] += h;
      const double quotient = (phi_P1_3d[i](q[0], q[1], q[2]) - phi_P1_3d[i](p[0], p[1], p[2])) / h;
      EXPECT_NEAR(dphi_P1_3d[3 * i + d](p[0], p[1], p[2]), quotient, 1e-14)
          << "lambda " << i << ", direction " << d;
    }
}

// ------------------------------------------------------- manufactured loads

TEST(ManufacturedLoads, RhsIsMinusLaplacianOfTheExactSolution)
{
  const double pi = 3.141592653589793;
  const auto u2 = [pi](double x, double y) { return x * x * std::sin(2.5 * pi * y); };
  const auto u3 = [pi](double x, double y, double z) {
    return (2 * x * x * x - 3 * x * x) * std::cos(pi * y) * std::cos(pi * z);
  };
  // The step balances two errors. The leading truncation term for u2 is at most 1.44 * (2.5 pi)^4
  // * h^2 / 12, about 4.6e-4, within the tolerance of 1e-3, whereas a far smaller step would lose
  // digits to cancellation.
  const double h = 1e-3;
  const double points[][3] = {{0.3, 0.7, 0.2}, {-0.4, 0.15, 0.9}, {1.2, -0.6, 0.45}};
  for (const auto &p : points) {
    const double x = p[0], y = p[1], z = p[2];
    const double lap2 = (u2(x + h, y) + u2(x - h, y) + u2(x, y + h) + u2(x, y - h) - 4 * u2(x, y)) / (h * h);
    // The tolerance is relative for large Laplacians and stays at 1e-3 for those below 1.
    EXPECT_NEAR(rhs_lap2(x, y), -lap2, 1e-3 * std::max(1.0, std::fabs(lap2)));
    const double lap3 = (u3(x + h, y, z) + u3(x - h, y, z) + u3(x, y + h, z) + u3(x, y - h, z) +
                         u3(x, y, z + h) + u3(x, y, z - h) - 6 * u3(x, y, z)) /
                        (h * h);
    EXPECT_NEAR(rhs_lap3(x, y, z), -lap3, 1e-3 * std::max(1.0, std::fabs(lap3)));
  }
}
