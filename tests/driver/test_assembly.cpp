/*
 * Builds finite-element matrices and load vectors on small meshes and checks them against values
 * worked out by hand, a dense copy of the matrix, or another route to the same result. A typical
 * test constructs a FEM_Matrix from a mesh, runs assembly calls with the printed output captured,
 * and reads the stored values back through dense(). Some calls clear the matrix or load and others
 * add to it, so the order of calls within a test is part of what it checks. Further tests cover
 * the cached Jacobi diagonal, one cooling step solved twice, and the messages of violated
 * preconditions.
 */
#include "cooling_system.h"
#include <fem/getmatrix.h>
#include <fem/jacsolve.h>

#include "crs_builder.h"
#include "dense_reference.h"
#include "numerics_mesh.h"
#include <fem/omp_policy.h>
#include "team.h"
#include "thread_cap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using V = std::vector<double>;
using Dense = std::vector<V>;

namespace {

// Runs f with the standard output captured and returns what was printed.
template <class F> std::string quietly(F &&f)
{
  // Google Test allows one capture of stdout at a time, so f must not call quietly again. A fatal
  // ASSERT inside f leaves only f, and the capture still ends here.
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Spreads the compressed rows into a full table: the entries of row i lie at positions id[i] up
// to, but not including, id[i + 1]. Positions outside the pattern read as 0.0, so a stored zero
// and an absent entry look the same to the tests.
Dense dense(const CRS_Matrix &m)
{
  Dense a(m.Nrows(), V(m.Ncols(), 0.0));
  const auto &id = CRS_Storage::id(m);
  const auto &col = CRS_Storage::col(m);
  const auto &val = CRS_Storage::val(m);
  for (int i = 0; i < m.Nrows(); ++i)
    for (int k = id[i]; k < id[i + 1]; ++k) a[i][col[k]] += val[k];
  return a;
}

// Gaussian elimination with partial pivoting, independent of the library.
V dense_solve(Dense a, V b)
{
  // Both arguments are taken by value because the elimination overwrites them. The matrix must be
  // square and nonsingular, as the pivots are divided by without a test for zero.
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    // The right-hand side is swapped along with the row, so each equation keeps its own value.
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (int r = c + 1; r < n; ++r) {
      // The factor is taken before the inner loop, which starts at k = c and so overwrites a[r][c]
      // itself.
      const double factor = a[r][c] / a[c][c];
      for (int k = c; k < n; ++k) a[r][k] -= factor * a[c][k];
      b[r] -= factor * b[c];
    }
  }
  V x(n);
  // Back substitution runs from the last row upwards, since row r needs x[k] for all k > r.
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

// Stiffness of the right triangle with legs of length 1 and conductivity 1. The gradients of its
// shape functions are (-1,-1), (1,0) and (0,1); times the area 0.5 this gives 0.5 * 2 = 1 at
// (0,0), -0.5 next to it and 0 between nodes 1 and 2. Each row sums to zero.
const double reference_stiffness[3][3] = {{1.0, -0.5, -0.5}, {-0.5, 0.5, 0.0}, {-0.5, 0.0, 0.5}};

Mesh three_materials()
{
  return Mesh(data_file("numerics_three_materials.txt"),
              data_file("numerics_three_materials_sd.txt"));
}

// three_materials refined until its element loops take teams of four threads.
Mesh three_materials_for_teams()
{
  Mesh mesh = three_materials();
  // Every pass builds a complete finer mesh before the old one is overwritten. The loop ends at
  // the first mesh that offers four threads their minimum share of elements.
  while (mesh.Nelems() < 4 * fem::min_elements_per_thread) {
    const RefinedMesh finer(mesh);
    mesh = finer;
  }
  return mesh;
}


} // namespace

// ------------------------------------------------------------ element loops

TEST(Assembly, LaplaceMultScalesByConductivityAndClearsF)
{
  const Mesh mesh = read_mesh(one_triangle(1.0, 0, {0, 1, 1, 2, 2, 0}));
  std::string out;
  // The load starts nonzero so that the final comparison with zeros proves the clearing.
  V f{1.0, 2.0, 3.0};
  out = quietly([&] {
    FEM_Matrix m(mesh);
    m.CalculateLaplace_mult(f);
    m.CalculateLaplace_mult(f); // clears before it adds: no doubling
    const Dense a = dense(m);
    // The material of this triangle contributes the factor 6.0, so entry (0,0) must be 6 and (0,1)
    // must be -3. Without clearing, the second call would have left 12 and -6.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(a[i][j], 6.0 * reference_stiffness[i][j]);
    EXPECT_TRUE(m.CheckRowSum());
  });
  EXPECT_EQ(f, V(3, 0.0));
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      out, "\n############   FEM_Matrix::CalculateLaplace_mult finished in  [0-9.e+-]+ sec.    ########\n"))
      << out;
}

TEST(Assembly, MassMultAddsHeatCapacityTimesFactor)
{
  const Mesh mesh = read_mesh(one_triangle(1.0, 0, {}));
  V f{1.0, 2.0, 3.0};
  quietly([&] {
    FEM_Matrix m(mesh);
    m.AddMass_mult(f, 1.0);
    Dense a = dense(m);
    // The mass matrix of a linear triangle has area / 6 on the diagonal and area / 12 elsewhere.
    // With area 0.5 these are 1/12 and 1/24, multiplied here by the heat capacity 2.0e6 and the
    // factor 1.0.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(a[i][j], (i == j) ? 2.0e6 / 12 : 2.0e6 / 24);
    // AddMass_mult adds to what is there, so the factors accumulate to 1.0 + 1.0 + 0.5 = 2.5.
    m.AddMass_mult(f, 1.0);
    m.AddMass_mult(f, 0.5);
    a = dense(m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(a[i][j], 2.5 * ((i == j) ? 2.0e6 / 12 : 2.0e6 / 24));
  });
  EXPECT_EQ(f, (V{1.0, 2.0, 3.0}));
}

TEST(Assembly, MaterialOfEachElement)
{
  // Two congruent triangles: the coffee one conducts 0.6, the other 0.026.
  MeshLayout layout = two_triangles();
  // The two subdomain numbers follow the element order: the first triangle, which holds node 0, is
  // the coffee, and the second holds node 3.
  layout.subdomains = {1, 2};
  layout.boundary_sides = {-1, 1, -1, 2, -1, 2, -1, 1};
  const Mesh mesh = read_mesh(layout);
  V f(4);
  quietly([&] {
    FEM_Matrix k(mesh), m(mesh);
    k.CalculateLaplace_mult(f);
    m.AddMass_mult(f, 2.0);
    const Dense a = dense(k), b = dense(m);
    EXPECT_DOUBLE_EQ(a[0][0], 0.6 * 1.0);   // node 0 only in the coffee triangle
    EXPECT_DOUBLE_EQ(a[3][3], 0.026 * 1.0); // node 3 only in the other one
    EXPECT_DOUBLE_EQ(b[0][0], 2.0 * 4.184e6 / 12);
    EXPECT_DOUBLE_EQ(b[3][3], 2.0 * 1200.0 / 12);
    // Nodes 1 and 2 span the edge shared by both triangles, so their entry collects a contribution
    // from each material.
    EXPECT_DOUBLE_EQ(b[1][2], 2.0 * (4.184e6 + 1200.0) / 24);
  });
}

TEST(Assembly, RightHandSideLeavesMatrixAndIsClearedByLaplaceMult)
{
  const Mesh mesh = read_mesh(one_triangle(1.0, 0, {}));
  V f{5.0, 5.0, 5.0};
  quietly([&] {
    FEM_Matrix m(mesh);
    // Filling the matrix first makes the comparison below meaningful: values that were all zero
    // could not show whether CalculateRHS cleared them.
    m.AddMass_mult(f, 1.0);
    const V before = CRS_Storage::val(m);
    m.CalculateRHS(f, [](double x, double y) { return 3.0 + x - y; });
    EXPECT_EQ(CRS_Storage::val(m), before);
    // The load is the source at the centroid times the area, shared equally by three nodes: 3.0 *
    // 0.5 / 3 = 0.5. The starting value 5.0 must be gone, so CalculateRHS overwrites f rather than
    // adding to it.
    for (double fi : f) EXPECT_DOUBLE_EQ(fi, 3.0 * 0.5 / 3.0); // centroid has x = y
    m.CalculateLaplace_mult(f);
  });
  EXPECT_EQ(f, V(3, 0.0));
}

TEST(Assembly, PlainLaplaceWithNiceSource)
{
  const Mesh mesh = read_mesh(one_triangle(1.0, 0, {}));
  V f{5.0, 5.0, 5.0};
  quietly([&] {
    FEM_Matrix m(mesh);
    m.AddMass_mult(f, 1.0); // cleared by CalculateLaplace
    // Unlike CalculateLaplace_mult, this call applies no material factor and leaves a load from
    // fNice in f instead of zeros.
    m.CalculateLaplace(f);
    const Dense a = dense(m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(a[i][j], reference_stiffness[i][j]);
  });
  // One-point quadrature again: fNice at the centroid (1/3, 1/3) times the area 0.5, a third for
  // each node.
  for (double fi : f) EXPECT_DOUBLE_EQ(fi, fNice(1.0 / 3.0, 1.0 / 3.0) * 0.5 / 3.0);
}

TEST(Assembly, ElementLoopsDoNotDependOnTheThreadCount)
{
  // These dimensions do not matter; the variable has to exist outside the lambda and gets its real
  // mesh on the next line.
  Mesh mesh(2, 3, 3, 3);
  quietly([&] { mesh = three_materials_for_teams(); });
  const int saved = omp_get_max_threads();
  std::vector<V> values, loads;
  for (int threads : kTeamSizes) {
    omp_set_num_threads(threads);
    quietly([&] {
      const CoolingSystem step(mesh, 1.0, 18.0);
      FEM_Matrix laplace(mesh);
      V g(step.f.size());
      laplace.CalculateLaplace(g);
      // Values of three matrices are joined into one vector per thread count, and both loads into
      // another, so a single loop over k can compare them all.
      V v = CRS_Storage::val(step.SK);
      v.insert(v.end(), CRS_Storage::val(step.M).begin(), CRS_Storage::val(step.M).end());
      v.insert(v.end(), CRS_Storage::val(laplace).begin(), CRS_Storage::val(laplace).end());
      values.push_back(v);
      V l = step.f;
      l.insert(l.end(), g.begin(), g.end());
      loads.push_back(l);
    });
  }
  // The thread count is restored before the first ASSERT, because a failing one returns from the
  // test and would leave later tests with the changed setting.
  omp_set_num_threads(saved);
  // Only the order of the atomic additions differs; a sum that cancels to
  // zero may keep a rounding residue, hence the absolute part.
  for (std::size_t t = 1; t < values.size(); ++t) {
    // The first team size serves as the reference. The bound grows with the entry: 1e-12 for an
    // entry of 0, about 2e-6 for one of 2e6.
    for (std::size_t k = 0; k < values[0].size(); ++k)
      ASSERT_NEAR(values[t][k], values[0][k], 1e-12 * (std::abs(values[0][k]) + 1.0)) << k;
    for (std::size_t k = 0; k < loads[0].size(); ++k)
      ASSERT_NEAR(loads[t][k], loads[0][k], 1e-12 * (std::abs(loads[0][k]) + 1.0)) << k;
  }
}

TEST(Assembly, BlocksOfElementsAddAsElementByElement)
{
  // More elements than one block holds, with element matrices and loads that
  // differ from element to element and whose sums round differently in
  // another order: each entry must receive its additions in element order.
  const Mesh_2d_3_square mesh(12, 12, 0, 1, 1);
  const int nelem = mesh.Nelems();
  // Guards the purpose of the test: if the block size were raised past this mesh, the calls below
  // would no longer cross block boundaries.
  ASSERT_GT(nelem, 2 * FEM_Matrix::elements_per_block);
  // Element e owns nine matrix entries from 9 * e on and three loads from 3 * e on. The cast makes
  // the product be formed in std::size_t.
  V ske(9 * static_cast<std::size_t>(nelem)), fe(3 * static_cast<std::size_t>(nelem));
  for (std::size_t q = 0; q < ske.size(); ++q) ske[q] = 1.0 / (q + 3.0);
  for (std::size_t q = 0; q < fe.size(); ++q) fe[q] = std::sqrt(q + 2.0);
  const std::vector<int> &ia = mesh.GetConnectivity();

  // Runs one way of adding on a fresh matrix and a zero load, then returns the matrix values
  // followed by the load, so that one vector comparison covers both.
  const auto assembled = [&](const std::function<void(FEM_Matrix &, V &)> &add) {
    testing::internal::CaptureStdout();
    FEM_Matrix m(mesh);
    testing::internal::GetCapturedStdout();
    V f(mesh.Nnodes(), 0.0);
    add(m, f);
    V values = CRS_Storage::val(m);
    values.insert(values.end(), f.begin(), f.end());
    return values;
  };
  const V one_by_one = assembled([&](FEM_Matrix &m, V &f) {
    for (int e = 0; e < nelem; ++e) {
      double element[3][3];
      // AddElem_3 takes a 3 by 3 array, so the nine flat values are copied row by row.
      std::copy(&ske[9 * e], &ske[9 * e] + 9, &element[0][0]);
      m.AddElem_3(&ia[3 * e], element, &fe[3 * e], f);
    }
  });
  const V in_one_call = assembled([&](FEM_Matrix &m, V &f) {
    // A call with zero elements must leave matrix and load as they are.
    m.AddElements_3(0, ia.data(), ske.data(), fe.data(), f);
    m.AddElements_3(nelem, ia.data(), ske.data(), fe.data(), f);
  });
  const V in_parts = assembled([&](FEM_Matrix &m, V &f) {
    // The second call gets pointers moved on by 3 node numbers and 9 matrix entries per element
    // already added. The loads follow in one separate call, which is possible because they go to f
    // and not to the matrix.
    const int half = nelem / 2 + 7;
    m.AddElementMatrices_3(half, ia.data(), ske.data());
    m.AddElementMatrices_3(nelem - half, &ia[3 * half], &ske[9 * half]);
    m.AddElementLoads_3(nelem, ia.data(), fe.data(), f);
  });
  // The comparison is exact, without a tolerance: a different order of additions could change the
  // last bits and would be noticed.
  EXPECT_EQ(in_one_call, one_by_one);
  EXPECT_EQ(in_parts, one_by_one);
}

// ------------------------------------------------------- boundary conditions

TEST(Assembly, RobinEdgeOfLengthTwo)
{
  // Only the edge from (0,0) to (2,0) is an outer edge.
  const Mesh mesh = read_mesh(one_triangle(2.0, 0, {0, 1}));
  V f{1.0, 1.0, 1.0};
  quietly([&] {
    FEM_Matrix m(mesh);
    m.AddMass_mult(f, 0.0); // keeps the values 0
    m.ApplyRobinBC_mult(f, 18.0);
    const Dense a = dense(m);
    // An edge of length L adds L / 6 times {2, 1; 1, 2}, here with coefficient 1. For L = 2 this
    // is 2/3 on the diagonal and 1/3 beside it. Node 2 is not on the edge and stays at zero.
    const Dense expected{{2.0 / 3, 1.0 / 3, 0.0}, {1.0 / 3, 2.0 / 3, 0.0}, {0.0, 0.0, 0.0}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(a[i][j], expected[i][j]) << i << "," << j;
    m.ApplyRobinBC_mult(f, 18.0);
    EXPECT_DOUBLE_EQ(dense(m)[0][0], 4.0 / 3);
  });
  // Each call adds ambient times half the edge length, 18 * 2 / 2 = 18, to both edge nodes; two
  // calls on top of the initial 1 give 37.
  EXPECT_EQ(f, (V{37.0, 37.0, 1.0}));
}

TEST(AssemblyDeathTest, RobinEdgeOfTheCoffeeStops)
{
  const Mesh mesh = read_mesh(one_triangle(1.0, 1, {0, 1}));
  testing::internal::CaptureStdout();
  // The matrix is built outside EXPECT_DEATH, so the expected stop can come only from the boundary
  // call.
  FEM_Matrix m(mesh);
  testing::internal::GetCapturedStdout();
  V f(3);
  EXPECT_DEATH(m.ApplyRobinBC_mult(f, 18.0),
               "\"BAD subdomain\" in FEM_Matrix::Heat_transfer_coefficient \\(cup_model\\)");
}

namespace {

// A mesh whose only Dirichlet node is its centre node 12.
class CentreDirichlet : public Mesh {
public:
  CentreDirichlet(const std::string &mesh, const std::string &sd) : Mesh(mesh, sd) {}
  // With a single constrained node, the effect of ApplyDirichletBC can be predicted for every
  // entry of the matrix.
  std::vector<int> Index_DirichletNodes() const override { return {12}; }
};

} // namespace

TEST(Assembly, DirichletNodeIsEliminatedSymmetrically)
{
  const CentreDirichlet mesh(data_file("numerics_three_materials.txt"),
                             data_file("numerics_three_materials_sd.txt"));
  quietly([&] {
    FEM_Matrix m(mesh);
    V f(m.Nrows());
    m.CalculateRHS(f, [](double x, double y) { return 1.0 + 100.0 * x * y; });
    // The load is saved and later put back because CalculateLaplace_mult sets f to zero.
    const V load = f;
    m.CalculateLaplace_mult(f);
    f = load;
    const Dense before = dense(m);
    // The other nodes carry -1.0, a value that would shift f visibly if the elimination used u at
    // unconstrained nodes.
    V u(m.Nrows(), -1.0);
    u[12] = 5.0;
    m.ApplyDirichletBC(u, f);
    const Dense after = dense(m);
    for (int i = 0; i < m.Nrows(); ++i) {
      for (int j = 0; j < m.Ncols(); ++j) {
        // Row and column 12 become those of the identity. All other entries must be untouched,
        // hence the exact comparison.
        if (i == 12 || j == 12) EXPECT_EQ(after[i][j], (i == j) ? 1.0 : 0.0) << i << "," << j;
        else EXPECT_EQ(after[i][j], before[i][j]) << i << "," << j;
      }
      // The known value moves to the right-hand side: with a coupling of -0.5 to node 12, f[i]
      // would rise by 0.5 * 5 = 2.5. Clearing the column without this shift would change the
      // solution at the neighbours.
      if (i == 12) EXPECT_EQ(f[i], 5.0);
      else EXPECT_DOUBLE_EQ(f[i], load[i] - 5.0 * before[i][12]) << i;
    }
    EXPECT_TRUE(m.CheckSymmetry());
  });
}

TEST(Assembly, DirichletBoundaryValuesAreReproducedBySolve)
{
  // All nodes of the boundary and of the material interfaces carry u = 2 + x.
  const Mesh mesh = three_materials();
  quietly([&] {
    FEM_Matrix m(mesh);
    V f(m.Nrows());
    m.CalculateLaplace_mult(f);
    V u(m.Nrows());
    // As the material interfaces are fixed too, each material is a problem of its own with
    // constant conductivity. Otherwise the jump in conductivity would bend the linear field.
    mesh.SetValues(u, [](double x, double) { return 2.0 + x; });
    m.ApplyDirichletBC(u, f);
    EXPECT_TRUE(m.CheckSymmetry());
    const V x = dense_solve(dense(m), f);
    for (int node : mesh.Index_DirichletNodes()) EXPECT_DOUBLE_EQ(x[node], u[node]) << node;
    // The linear field is discretely harmonic: the inner nodes take it too.
    for (int i = 0; i < m.Nrows(); ++i) EXPECT_NEAR(x[i], u[i], 1e-12) << i;
  });
}

// ------------------------------------------------------------------ diagonal

class FEMDiagonal : public testing::TestWithParam<int> {};

TEST_P(FEMDiagonal, JacobiDiagonalIsNeverBelowTheOffDiagonalSum)
{
  // An obtuse triangle has a positive off-diagonal stiffness entry, so some
  // off-diagonal sums exceed the diagonal.
  MeshLayout layout{{0.0, 0.0, 2.0, 0.0, 1.0, 0.2}, {0, 1, 2}, {0}, {}, {}};
  const Mesh mesh = read_mesh(layout);
  std::string out;
  out = quietly([&] {
    FEM_Matrix m(mesh);
    V f(3);
    m.CalculateLaplace_mult(f);
    const Dense a = dense(m);
    V expected(3);
    bool some_row_raised = false;
    // Before the material factor, row 0 of this triangle is 1.3, 1.2, -2.5. Its off-diagonal sum
    // 3.7 exceeds 1.3, so the expected diagonal is 3.7. In row 2 the diagonal 5 equals the sum 2.5
    // + 2.5.
    for (int i = 0; i < 3; ++i) {
      double off = 0.0;
      for (int j = 0; j < 3; ++j)
        if (j != i) off += std::abs(a[i][j]);
      expected[i] = std::max(a[i][i], off);
      some_row_raised = some_row_raised || off > a[i][i];
    }
    // Makes sure the mesh really triggers the case that the test is about.
    EXPECT_TRUE(some_row_raised);
    V d(3);
    const V *cached = nullptr;
    // The lambda may run on several threads at once. The shared pointer is therefore set inside a
    // single construct, and it is read after the call while m, which must still hold the vector,
    // is alive.
    call_collective(GetParam(), [&] {
      m.GetDiag(d);
      const V &c = m.GetDiag();
#pragma omp single
      cached = &c;
    });
    EXPECT_EQ(d, expected);
    EXPECT_EQ(*cached, expected);
  });
  // The printed line tells which implementation ran: the one of FEM_Matrix must appear and that of
  // the base class must not.
  EXPECT_NE(out.find("<<<<<<<  GetDiag_M (finished)   >>>>>>>>>\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("CRS_Matrix::GetDiag"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInTeams, FEMDiagonal, testing::Values(0, 1, 2, 4), team_name);

namespace {

// max(a_ii, sum of |a_ij| over j != i) of the stored values, from the dense copy.
V jacobi_diagonal(const CRS_Matrix &m)
{
  // Works from the stored values and does not call GetDiag, so it cannot pick up an outdated
  // cached diagonal. The matrix must be square, since both loops run to the number of rows.
  const Dense a = dense(m);
  V d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    double off = 0.0;
    for (std::size_t j = 0; j < a.size(); ++j)
      if (j != i) off += std::abs(a[i][j]);
    d[i] = std::max(a[i][i], off);
  }
  return d;
}

// One way of altering matrix values, with a name that shows up in the failure trace.
struct ValueChange {
  const char *name;
  std::function<void(FEM_Matrix &, V &)> change;
};

} // namespace

TEST(FEMDiagonalCache, EveryChangeOfTheValuesGivesAFreshDiagonal)
{
  const CentreDirichlet mesh(data_file("numerics_three_materials.txt"),
                             data_file("numerics_three_materials_sd.txt"));
  // The three nodes must share an element, because AddElem_3 stops at a pair outside the pattern.
  // The element matrix adds 3.0 to their diagonal entries.
  const int ial[3] = {0, 1, 6};
  const double ske[3][3] = {{3.0, 0.0, 0.0}, {0.0, 3.0, 0.0}, {0.0, 0.0, 3.0}};
  const double fe[3] = {0.0, 0.0, 0.0};
  const std::vector<ValueChange> changes = {
      {"conduction assembled again", [](FEM_Matrix &m, V &f) { m.CalculateLaplace_mult(f); }},
      {"heat capacity added", [](FEM_Matrix &m, V &f) { m.AddMass_mult(f, 3.0); }},
      {"plain Laplacian assembled", [](FEM_Matrix &m, V &f) { m.CalculateLaplace(f); }},
      {"convective boundary added", [](FEM_Matrix &m, V &f) { m.ApplyRobinBC_mult(f, 18.0); }},
      {"Dirichlet row fixed",
       [](FEM_Matrix &m, V &f) { m.ApplyDirichletBC(V(m.Nrows(), 1.0), f); }},
      {"element matrix added", [&](FEM_Matrix &m, V &f) { m.AddElem_3(ial, ske, fe, f); }},
      {"pattern derived again", [](FEM_Matrix &m, V &) { m.Derive_Matrix_Pattern(); }},
  };
  for (const ValueChange &c : changes) {
    SCOPED_TRACE(c.name);
    V cached_before, before, cached_after, after;
    quietly([&] {
      // Every change starts from a new matrix with the same values, so the entries of the table do
      // not influence one another.
      FEM_Matrix m(mesh);
      V f(m.Nrows());
      m.CalculateLaplace_mult(f);
      m.AddMass_mult(f, 1.0);
      // This call fills the cache before the change. Without it the later GetDiag would have to
      // compute anyway, and an outdated cache could not be detected.
      cached_before = m.GetDiag();
      before = jacobi_diagonal(m);
      c.change(m, f);
      cached_after = m.GetDiag();
      after = jacobi_diagonal(m);
    });
    EXPECT_EQ(cached_before, before);
    // A change that left the diagonal as it was would make the last comparison pass even with an
    // outdated cache.
    EXPECT_NE(after, before) << "the change must reach the diagonal";
    EXPECT_EQ(cached_after, after);
  }
}

TEST(FEMDiagonalCache, LoadOnlyAssemblyKeepsTheDiagonal)
{
  const Mesh mesh = three_materials();
  V before, after;
  const std::string out = quietly([&] {
    FEM_Matrix m(mesh);
    V f(m.Nrows());
    m.CalculateLaplace_mult(f);
    before = m.GetDiag();
    m.CalculateRHS(f, [](double x, double) { return x; });
    after = m.GetDiag();
  });
  EXPECT_EQ(after, before);
  // The diagonal was computed once: the load left the values alone.
  const std::string computed = "<<<<<<<  GetDiag_M (finished)   >>>>>>>>>\n";
  // The first and last positions agree when the line was printed once; a second computation would
  // put rfind further on.
  EXPECT_EQ(out.find(computed), out.rfind(computed)) << out;
}

// ---------------------------------------------------------- one cooling step

TEST(CoolingStep, JacobiAgreesWithDenseSolveAndBalancesEnergy)
{
  const Mesh mesh = three_materials();
  std::string out;
  V u_old(mesh.Nnodes(), 40.0); // a warm cup ...
  mesh.Init_Solution_mult(u_old, 1, [](double, double) { return 85.0; }); // ... of hot coffee
  V rhs, u_new, diagonal;
  Dense sk, m;
  out = quietly([&] {
    const CoolingSystem step(mesh, 1.0, 18.0);
    V mu(u_old.size());
    step.M.Mult(mu, u_old);
    rhs = step.f;
    // Right-hand side of the implicit time step: the new temperatures solve SK * u_new = f + M *
    // u_old.
    for (std::size_t k = 0; k < rhs.size(); ++k) rhs[k] += mu[k];
    // Starting from zero makes the initial defect equal to rhs, on which the error bound at the
    // end rests.
    u_new.assign(rhs.size(), 0.0);
    JacobiSolve(step.SK, rhs, u_new);
    // The diagonal and both dense copies are taken here because step ends with the lambda.
    diagonal.resize(rhs.size());
    step.SK.GetDiag(diagonal);
    sk = dense(step.SK);
    m = dense(step.M);
  });
  ASSERT_EQ(out.find("Divergent"), std::string::npos) << out;
  // A run of 240 iterations would have stopped at the iteration limit, and the bounds below hold
  // only if the tolerance was reached.
  ASSERT_EQ(out.find("(240 iter)"), std::string::npos) << out;

  // The solver stops at a relative (diagonally weighted) defect of 1e-6; on
  // this mass-dominated system the relative error is of the same size.
  const V u_dense = dense_solve(sk, rhs);
  double error = 0.0, norm = 0.0;
  for (std::size_t k = 0; k < u_new.size(); ++k) {
    error += (u_new[k] - u_dense[k]) * (u_new[k] - u_dense[k]);
    norm += u_dense[k] * u_dense[k];
  }
  EXPECT_LE(std::sqrt(error / norm), 1e-6);

  // Heat content change against the convective loss through the outer edges,
  // alpha = 1 on the cup and the air, ambient 18.
  const std::vector<double> &xy = mesh.GetCoords();
  const std::vector<int> edge_nodes = mesh.OuterEdgesNodes();
  // Sixteen outer edges, stored as consecutive pairs of node numbers.
  ASSERT_EQ(edge_nodes.size(), 2 * 16u);
  // Summing all equations of the step removes conduction, because the stiffness columns sum to
  // zero. What remains is the heat change, the sum over M * du, against the loss through the
  // edges.
  const auto balance = [&](const V &u) {
    V du(u.size());
    for (std::size_t k = 0; k < u.size(); ++k) du[k] = u[k] - u_old[k];
    const V m_du = dense_mult(m, du);
    const double heat_change = std::accumulate(m_du.begin(), m_du.end(), 0.0);
    double loss = 0.0;
    for (std::size_t e = 0; e < edge_nodes.size(); e += 2) {
      const int b = edge_nodes[e], c = edge_nodes[e + 1];
      const double length = std::hypot(xy[2 * c] - xy[2 * b], xy[2 * c + 1] - xy[2 * b + 1]);
      // The temperature is linear along an edge, so the mean of its ends is exact: length 0.1 with
      // ends at 40 and 42 loses 0.1 * (41 - 18) = 2.3.
      loss += 1.0 * length * (0.5 * (u[b] + u[c]) - 18.0);
    }
    return std::pair<double, double>{heat_change, loss};
  };

  // The exact solution of the assembled system balances to rounding ...
  const auto [exact_change, exact_loss] = balance(u_dense);
  // Everything starts warmer than the ambient 18, so heat must leave. This also rules out
  // agreement by two zeros.
  EXPECT_LT(exact_change, 0.0);
  EXPECT_NEAR(exact_change, -exact_loss, 1e-9 * exact_loss);

  // ... the Jacobi solution up to what its stopping test admits: the defect r
  // has r^T D^-1 r <= 1e-12 * rhs^T D^-1 rhs, and 1^T r is the imbalance, so
  // |1^T r| <= sqrt(sum D) * 1e-6 * sqrt(rhs^T D^-1 rhs).
  double sum_d = 0.0, sigma0 = 0.0;
  for (std::size_t k = 0; k < rhs.size(); ++k) {
    sum_d += diagonal[k];
    sigma0 += rhs[k] * rhs[k] / diagonal[k];
  }
  const auto [change, loss] = balance(u_new);
  EXPECT_NEAR(change, -loss, 1e-6 * std::sqrt(sum_d * sigma0));
}

// ------------------------------------------------------------ preconditions

TEST(AssemblyDeathTest, Preconditions)
{
  Mesh mesh = read_mesh(two_triangles());
  testing::internal::CaptureStdout();
  FEM_Matrix m(mesh);
  testing::internal::GetCapturedStdout();
  // The mesh has four nodes: the vectors of length 3 are one too short and f4 fits. EXPECT_DEATH
  // runs its statement in a child process, so m and f4 stay unchanged here from one check to the
  // next.
  V f3(3), f4(4), u3(3);
  EXPECT_DEATH(m.CalculateLaplace_mult(f3), "f.size\\(\\)\\) == _nrows in FEM_Matrix::CalculateLaplace_mult");
  EXPECT_DEATH(m.CalculateRHS(f3, fNice), "f.size\\(\\)\\) == _nrows in FEM_Matrix::CalculateRHS");
  EXPECT_DEATH(m.ApplyRobinBC_mult(f3, 18.0), "in FEM_Matrix::ApplyRobinBC_mult \\(getmatrix\\)");
  EXPECT_DEATH(m.ApplyDirichletBC(u3, f4), "u.size\\(\\)\\) == _nrows in FEM_Matrix::ApplyDirichletBC");

  // Nodes 0 and 3 share no element.
  const int uncoupled[] = {0, 3, 1};
  const double ske[3][3] = {};
  const double fe[3] = {};
  EXPECT_DEATH(m.AddElem_3(uncoupled, ske, fe, f4), "entry_in_pattern in CRS_Matrix::fetch");
  // Valid node numbers are 0 to 3, so 4 lies just past the end.
  const int outside[] = {0, 1, 4};
  EXPECT_DEATH(m.AddElemRHS_3(outside, fe, f4), "in FEM_Matrix::AddElemRHS_3 \\(getmatrix\\)");
  // The same in a block, behind an element that is in order.
  const int coupled_then_uncoupled[] = {0, 1, 2, 0, 3, 1};
  // Sized for two elements: 2 * 9 matrix entries and 2 * 3 loads.
  const double ske2[18] = {}, fe2[6] = {};
  EXPECT_DEATH(m.AddElements_3(2, coupled_then_uncoupled, ske2, fe2, f4),
               "entry_in_pattern in CRS_Matrix::fetch");
  const int coupled_then_outside[] = {0, 1, 2, 0, 1, 4};
  EXPECT_DEATH(m.AddElementLoads_3(2, coupled_then_outside, fe2, f4),
               "in FEM_Matrix::AddElementLoads_3 \\(getmatrix\\)");

  // Elements with other than three degrees of freedom.
  mesh.SetNdofsElement(4);
  // The matrix was built before the count changed and still notices it, so it consults the mesh at
  // each call. This check comes last because the changed mesh would disturb the earlier ones.
  EXPECT_DEATH(m.CalculateLaplace(f4), "_mesh.NdofsElement\\(\\) == 3 in FEM_Matrix::CalculateLaplace");
}

TEST(AssemblyDeathTest, MaterialLoopsNeedElementSubdomains)
{
  // The one-file constructor reads no subdomains.
  const MeshFiles files(two_triangles());
  testing::internal::CaptureStdout();
  const Mesh mesh(files.mesh_file());
  FEM_Matrix m(mesh);
  testing::internal::GetCapturedStdout();
  // The load has the right length, which leaves the missing subdomains as the reason to stop.
  V f(4);
  EXPECT_DEATH(m.CalculateLaplace_mult(f), "subdomains.size\\(\\)\\) == nelem in FEM_Matrix::CalculateLaplace_mult");
  EXPECT_DEATH(m.AddMass_mult(f, 1.0), "subdomains.size\\(\\)\\) == nelem in FEM_Matrix::AddMass_mult");
}
