// Bisection interpolation between mesh levels, its Dirichlet variant and the
// restricted defect.
#include "crs_builder.h"
#include "dense_reference.h"
#include <fem/getmatrix.h>
#include "mesh_test_support.h"
#include "team.h"

#include <gtest/gtest.h>

#include <cmath>

using IV = std::vector<int>;
using DV = std::vector<double>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Two coarse nodes; the third fine node is their midpoint.
const IV kFathers = {0, 0, 1, 1, 0, 1};
// Small whole numbers whose halved sums are exact in binary, so that EXPECT_EQ can compare the
// results: (a + b) / 2 = -1, p + r / 2 = 0 and q + r / 2 = 5.
constexpr double a = 3.0, b = -5.0, p = 2.0, q = 7.0, r = -4.0;

// The length comes from x, so y needs at least as many entries; empty vectors give 0.
double scalar(const DV &x, const DV &y)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += x[i] * y[i];
  return sum;
}

// A quiet two-level hierarchy of a mesh file.
struct TwoLevels
{
  // The capture swallows what is printed while the meshes are built. GoogleTest allows one stdout
  // capture at a time, so a TwoLevels must not be constructed between another CaptureStdout and
  // its GetCapturedStdout.
  explicit TwoLevels(const std::string &file, int nlevel = 2)
  {
    CaptureStdout();
    hierarchy = std::make_unique<gMesh_Hierarchy>(Mesh(data_file(file)), nlevel);
    GetCapturedStdout();
  }
  // The last two levels are the pair under test: with nlevel = 3 these are levels 1 and 2. The
  // hierarchy must hold at least two levels.
  const Mesh &coarse() const { return (*hierarchy)[hierarchy->size() - 2]; }
  const Mesh &fine() const { return (*hierarchy)[hierarchy->size() - 1]; }
  // A pointer, because the hierarchy has to be built in the constructor's body, after the capture
  // has begun, and not in the initialiser list.
  std::unique_ptr<gMesh_Hierarchy> hierarchy;
};

// Graph Laplacian of the mesh with a shifted diagonal: a symmetric CRS
// matrix with the pattern of the node graph and distinct row values.
HandCRS node_graph_matrix(const Mesh &mesh)
{
  const std::vector<std::vector<int>> graph = mesh.Node2NodeGraph();
  std::vector<std::vector<HandCRS::Entry>> rows(graph.size());
  // A node with k graph entries, itself among them, gets k + 0.25 on the diagonal and -1 for the
  // other k - 1, so its row sum is 1.25; for k = 7 that is 7.25 - 6. A diagonal entry arises only
  // where the graph lists the node itself.
  for (std::size_t i = 0; i < graph.size(); ++i)
    for (const int j : graph[i])
      rows[i].push_back({j, j == static_cast<int>(i) ? graph[i].size() + 0.25 : -1.0});
  return HandCRS(static_cast<int>(graph.size()), static_cast<int>(graph.size()), rows);
}

DV nodal(const Mesh &mesh, double (*f)(double, double))
{
  DV v(mesh.Nnodes());
  mesh.SetValues(v, f);
  return v;
}

// Linear, so its value at an edge midpoint is the mean of the values at the two ends, which is
// what bisection interpolation computes.
double x_plus_y(double x, double y) { return x + y; }
// Not linear, so interpolating it leaves an error; it serves where a test needs varied data and
// not exact reproduction.
double wave(double x, double y) { return std::sin(3.0 * x) * std::cos(2.0 * y) + x * y; }

} // namespace

// ------------------------------------------------------- the three-node operator

TEST(BisectInterpolation, ThreeNodeOperator)
{
  // Row i has its two fathers at positions 2i and 2i + 1 of the list. Six entries make three rows,
  // and the highest father, 1, makes two columns.
  const BisectInterpolation P(kFathers);
  EXPECT_EQ(P.Nrows(), 3);
  EXPECT_EQ(P.Ncols(), 2);

  DV wf(3);
  // Rows with equal fathers copy the coarse value and the midpoint takes the mean: (3, -5) becomes
  // (3, -5, -1).
  P.Mult(wf, {a, b});
  EXPECT_EQ(wf, (DV{a, b, (a + b) / 2}));

  // The 99s show that MultT overwrites its result and does not add to it. Each coarse node takes
  // its own fine value plus half of the midpoint's: 2 - 2 = 0 and 7 - 2 = 5.
  DV uc(2, 99.0);
  P.MultT({p, q, r}, uc);
  EXPECT_EQ(uc, (DV{p + r / 2, q + r / 2}));

  // MultT_Full divides the same sums by the weights gathered, 1 for the node itself and 0.5 for
  // the midpoint. 5 / 1.5 has no exact binary value, hence the comparison that allows for
  // rounding.
  P.MultT_Full({p, q, r}, uc);
  EXPECT_DOUBLE_EQ(uc[0], (p + r / 2) / 1.5);
  EXPECT_DOUBLE_EQ(uc[1], (q + r / 2) / 1.5);

  // Old nodes, whose fathers coincide, give 1 and the midpoint gives 0, although its weights are
  // not zero.
  DV d(3, 99.0);
  P.GetDiag(d);
  EXPECT_EQ(d, (DV{1, 1, 0}));

  // The defect is f - P u. With P u = (3, -5, -1), f = 0 gives (-3, 5, 1) and f = (1, 2, 3) gives
  // (-2, 7, 4).
  DV w(3);
  P.Defect(w, {0, 0, 0}, {a, b});
  EXPECT_EQ(w, (DV{-a, -b, -(a + b) / 2}));
  P.Defect(w, {1, 2, 3}, {a, b});
  EXPECT_EQ(w, (DV{1 - a, 2 - b, 3 - (a + b) / 2}));

  // An old node's two fathers coincide: the second position is returned.
  EXPECT_EQ(P.fetch(0, 0), 1);
  // fetch returns a position in the father list, not a weight: row 2 holds positions 4 and 5, for
  // columns 0 and 1.
  EXPECT_EQ(P.fetch(1, 1), 3);
  EXPECT_EQ(P.fetch(2, 1), 5);
  EXPECT_EQ(P.fetch(2, 0), 4);
}

TEST(BisectInterpolation, DirichletNodesAreRestrictedToZero)
{
  // The list holds coarse node numbers. MultT sets entry 1 to zero where the base class would give
  // q + r / 2 = 5; entry 0 is gathered as before, 2 - 2 = 0.
  const BisectIntDirichlet P(kFathers, {1});
  EXPECT_EQ(P.Nrows(), 3);
  EXPECT_EQ(P.Ncols(), 2);
  DV uc(2);
  P.MultT({p, q, r}, uc);
  EXPECT_EQ(uc, (DV{p + r / 2, 0.0}));
  // Through the base class the override is used; prolongation is unchanged.
  const BisectInterpolation &base = P;
  base.MultT({p, q, r}, uc);
  EXPECT_EQ(uc, (DV{p + r / 2, 0.0}));
  DV wf(3);
  P.Mult(wf, {a, b});
  EXPECT_EQ(wf, (DV{a, b, (a + b) / 2}));
}

TEST(BisectInterpolation, DefaultOperatorsAreEmptyValues)
{
  // Vectors of length zero match an operator with no rows and no columns, so both products accept
  // them and leave them empty.
  const BisectIntDirichlet empty;
  EXPECT_EQ(empty.Nrows(), 0);
  EXPECT_EQ(empty.Ncols(), 0);
  DV none;
  empty.MultT({}, none);
  empty.Mult(none, {});
  EXPECT_TRUE(none.empty());

  // Copies carry fathers, weights and the Dirichlet list.
  std::vector<BisectIntDirichlet> levels(1);
  // The element is put into a vector, which may reallocate, and then copied once more below. MultT
  // on that copy needs both the fathers and the list {0}: entry 0 is cleared and entry 1 is 7 - 2
  // = 5.
  levels.push_back(BisectIntDirichlet(kFathers, {0}));
  const BisectIntDirichlet copy = levels[1];
  DV uc(2);
  copy.MultT({p, q, r}, uc);
  EXPECT_EQ(uc, (DV{0.0, q + r / 2}));
  // An empty father list has no highest father to derive a column count from, and must still give
  // an operator without rows.
  EXPECT_EQ(BisectInterpolation(IV{}).Nrows(), 0);
}

TEST(BisectInterpolation, DebugPrintsFathersAndWeights)
{
  // Old nodes carry the weights 0.5 and 0.5 as well: with equal fathers, half the value is added
  // twice, which gives the value itself back.
  const BisectInterpolation P(kFathers);
  CaptureStdout();
  P.Debug();
  EXPECT_EQ(GetCapturedStdout(), "0 : fathers(0,0)    weights(0.5,0.5)\n"
                                 "1 : fathers(1,1)    weights(0.5,0.5)\n"
                                 "2 : fathers(0,1)    weights(0.5,0.5)\n"
                                 "\n");
}

TEST(BisectInterpolation, DefectRestrictOfThreeNodes)
{
  // fc = P^T (ff - SK uf) for a small dense matrix, computed by hand.
  const HandCRS SK = HandCRS::dense({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
  // Coarse node 0 is listed, so P.MultT would clear fc[0]. DefectRestrict leaves 0 + 2 / 2 = 1
  // there, beside 2 + 2 / 2 = 3.
  const BisectIntDirichlet P(kFathers, {0});
  const DV ff = {1, 2, 3}, uf = {1, 1, 1};
  // ff - SK uf = (0, 2, 2).
  DV fc(2, 99.0);
  DefectRestrict(SK, P, fc, ff, uf);
  // Dirichlet nodes get no special treatment here.
  EXPECT_EQ(fc, (DV{0 + 2.0 / 2, 2 + 2.0 / 2}));
}

// ------------------------------------------------------------ failures

TEST(BisectInterpolationDeathTest, Preconditions)
{
  const BisectInterpolation P(kFathers);
  // Five entries make two complete pairs and one left over. Construction accepts them, and MultT
  // is where the mismatch stops the program.
  const BisectInterpolation odd(IV{0, 0, 1, 1, 0});
  // The coarse nodes are 0 and 1, so 2 lies one past the end; the constructor accepts it and MultT
  // does not.
  const BisectIntDirichlet outside(kFathers, {2});
  const HandCRS SK = HandCRS::dense({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
  const HandCRS SK2 = HandCRS::dense({{2, -1}, {-1, 2}});
  DV w3(3), w2(2), w1(1);
  struct Case
  {
    const char *name;
    std::function<void()> violate;
    // The failed condition and its function as plain text. It goes through quoted() below, since
    // EXPECT_DEATH takes a regular expression and the conditions contain parentheses and other
    // special characters.
    std::string diagnostic;
  };
  // Each case breaks one condition and keeps the other arguments fitting, so that the diagnostic
  // looked for is the one that fires. A new case has to keep to this, or another check may answer
  // first.
  const std::vector<Case> cases = {
      {"Mult: coarse length", [&] { P.Mult(w3, {1, 2, 3}); },
       "static_cast<int>(uc.size()) == _ncols in BisectInterpolation::Mult"},
      {"Mult: fine length", [&] { P.Mult(w2, {1, 2}); },
       "static_cast<int>(wf.size()) == _nrows in BisectInterpolation::Mult"},
      {"MultT: coarse length", [&] { P.MultT({1, 2, 3}, w3); },
       "static_cast<int>(uc.size()) == _ncols in BisectInterpolation::MultT"},
      {"MultT: fine length", [&] { P.MultT({1, 2}, w2); },
       "static_cast<int>(wf.size()) == _nrows in BisectInterpolation::MultT"},
      {"MultT: odd fathers", [&] { odd.MultT({1, 2}, w2); },
       "static_cast<int>(_iv.size()) == 2 * _nrows in BisectInterpolation::MultT"},
      {"MultT_Full: coarse length", [&] { P.MultT_Full({1, 2, 3}, w1); },
       "static_cast<int>(uc.size()) == _ncols in BisectInterpolation::MultT_Full"},
      {"GetDiag: length", [&] { P.GetDiag(w2); },
       "static_cast<int>(d.size()) == _nrows in BisectInterpolation::GetDiag"},
      {"Defect: f length", [&] { P.Defect(w3, {1, 2}, {1, 2}); },
       "f.size() == w.size() in BisectInterpolation::Defect"},
      {"Defect: u length", [&] { P.Defect(w3, {1, 2, 3}, {1, 2, 3}); },
       "static_cast<int>(u.size()) == _ncols in BisectInterpolation::Defect"},
      {"fetch: no father", [&] { P.fetch(1, 0); },
       "col_is_father_of_row in BisectInterpolation::fetch"},
      {"fetch: no row", [&] { P.fetch(3, 0); },
       "0 <= row && row < _nrows in BisectInterpolation::fetch"},
      {"Dirichlet node outside the coarse vector", [&] { outside.MultT({1, 2, 3}, w2); },
       "0 <= k && k < static_cast<int>(uc.size()) in BisectIntDirichlet::MultT"},
      {"negative father", [] { BisectInterpolation({0, -1}); },
       "father >= 0 in BisectInterpolation::BisectInterpolation"},
      {"DefectRestrict: fine right-hand side", [&] { DefectRestrict(SK, P, w2, {1, 2}, {1, 2}); },
       "P.Nrows() == static_cast<int>(ff.size()) in DefectRestrict"},
      {"DefectRestrict: coarse result", [&] { DefectRestrict(SK, P, w3, {1, 2, 3}, {1, 2, 3}); },
       "P.Ncols() == static_cast<int>(fc.size()) in DefectRestrict"},
      {"DefectRestrict: fine iterate", [&] { DefectRestrict(SK, P, w2, {1, 2, 3}, {1, 2}); },
       "ff.size() == uf.size() in DefectRestrict"},
      {"DefectRestrict: matrix rows", [&] { DefectRestrict(SK2, P, w2, {1, 2, 3}, {1, 2, 3}); },
       "P.Nrows() == SK.Nrows() in DefectRestrict"},
  };
  // EXPECT_DEATH runs the call in a child process, so the vectors captured by reference stay
  // unchanged for the next case. The trace names the case in a failure message, as all cases share
  // one source line.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.violate(), quoted("precondition failed: " + c.diagnostic + " (getmatrix)"));
  }
}

TEST(BisectInterpolationDeathTest, HasNoSmoother)
{
  // The vectors have the lengths 2 and 3 that fit P, so the call fails for want of a smoother and
  // not because of a length.
  const BisectIntDirichlet P(kFathers, {});
  DV u(2), r(3);
  EXPECT_DEATH(P.JacobiSmoother({1, 2, 3}, u, r, 1, 1.0, true),
               "precondition failed: matrix_provides_a_smoother in Matrix::JacobiSmoother");
}

// ------------------------------------------------- between refined mesh levels

class TransferBetweenLevels : public testing::TestWithParam<const char *>
{
};

TEST_P(TransferBetweenLevels, ProlongationReproducesLinearFunctions)
{
  // With three levels the coarse mesh of the pair is itself a refined one. The fathers of the
  // finest mesh must number nodes of the level just below it, not of level 0, or Ncols would not
  // match.
  const TwoLevels levels(GetParam(), 3);
  const BisectInterpolation P(levels.fine().GetFathersOfVertices());
  EXPECT_EQ(P.Nrows(), levels.fine().Nnodes());
  EXPECT_EQ(P.Ncols(), levels.coarse().Nnodes());
  DV fine(P.Nrows());
  P.Mult(fine, nodal(levels.coarse(), x_plus_y));
  expect_near(fine, nodal(levels.fine(), x_plus_y), 1e-15);
}

TEST_P(TransferBetweenLevels, RestrictionIsTheTransposedProlongation)
{
  const TwoLevels levels(GetParam());
  // The empty list makes this MultT clear nothing; with cleared entries it would no longer be the
  // transpose of Mult.
  const BisectIntDirichlet P(levels.fine().GetFathersOfVertices(), {});
  const DV uc = nodal(levels.coarse(), wave);
  const DV wf = nodal(levels.fine(), x_plus_y);
  DV Puc(P.Nrows()), PTwf(P.Ncols());
  P.Mult(Puc, uc);
  P.MultT(wf, PTwf);
  // The transpose is defined by (P uc, wf) = (uc, P^T wf). The tolerance is relative because the
  // size of the sums depends on the mesh.
  EXPECT_NEAR(scalar(Puc, wf), scalar(uc, PTwf), 1e-12 * std::abs(scalar(uc, PTwf)));

  // The weighted average keeps constants.
  DV mean(P.Ncols());
  // Dividing by the gathered weights keeps the constant: a coarse node with six midpoints around
  // it sums 2.5 + 6 * 1.25 = 10 and divides by 1 + 6 * 0.5 = 4.
  P.MultT_Full(DV(P.Nrows(), 2.5), mean);
  expect_near(mean, DV(P.Ncols(), 2.5), 1e-15);
  // GetDiag marks exactly the nodes the coarse mesh had.
  DV d(P.Nrows());
  P.GetDiag(d);
  double old_nodes = 0.0;
  for (const double entry : d) old_nodes += entry;
  EXPECT_EQ(old_nodes, P.Ncols());
}

TEST_P(TransferBetweenLevels, DefectRestrictIsTheRestrictedDefect)
{
  const TwoLevels levels(GetParam());
  const HandCRS SK = node_graph_matrix(levels.fine());
  const BisectIntDirichlet P(levels.fine().GetFathersOfVertices(),
                             levels.coarse().Index_DirichletNodes());
  const DV ff = nodal(levels.fine(), x_plus_y);
  const DV uf = nodal(levels.fine(), wave);
  DV defect(SK.Nrows()), expected(P.Ncols()), fc(P.Ncols());
  // The expected result takes two steps, the whole fine defect and then its restriction;
  // DefectRestrict has to give the same from one call.
  SK.Defect(defect, ff, uf);
  // The qualified name bypasses the override, which would clear the Dirichlet entries that
  // DefectRestrict keeps.
  P.BisectInterpolation::MultT(defect, expected);
  DefectRestrict(SK, P, fc, ff, uf);
  expect_near(fc, expected, 1e-12);
}

// Each collective operation called by every thread of a team gives what one
// thread outside any region gives.
TEST_P(TransferBetweenLevels, CollectiveOperationsAgreeForEveryTeamSize)
{
  const TwoLevels levels(GetParam());
  const HandCRS SK = node_graph_matrix(levels.fine());
  const BisectIntDirichlet P(levels.fine().GetFathersOfVertices(),
                             levels.coarse().Index_DirichletNodes());
  const DV uc = nodal(levels.coarse(), wave);
  const DV wf = nodal(levels.fine(), wave);
  const DV ff = nodal(levels.fine(), x_plus_y);

  struct Results
  {
    DV prolongated, restricted, restricted_dirichlet, defect_restricted;
  };
  // Each thread of a team runs this whole sequence on the same shared out, so all threads reach
  // the collective calls in the same order, as they must.
  const auto compute = [&](Results &out) {
    P.Mult(out.prolongated, uc);
    P.BisectInterpolation::MultT(wf, out.restricted);
    P.MultT(wf, out.restricted_dirichlet);
    DefectRestrict(SK, P, out.defect_restricted, ff, wf);
  };
  // The 99s stay visible wherever a share of the work is left out; a zero fill would hide that in
  // the Dirichlet entries.
  const auto fresh = [&] {
    return Results{DV(P.Nrows(), 99.0), DV(P.Ncols(), 99.0), DV(P.Ncols(), 99.0),
                   DV(P.Ncols(), 99.0)};
  };
  Results serial = fresh();
  compute(serial);
  for (const int k : levels.coarse().Index_DirichletNodes())
    EXPECT_EQ(serial.restricted_dirichlet[k], 0.0);

  for (const int nthreads : kTeamSizes) {
    SCOPED_TRACE(nthreads);
    Results team = fresh();
    run_in_team(nthreads, [&] { compute(team); });
    EXPECT_EQ(team.prolongated, serial.prolongated);
    // The restriction gathers each coarse entry in one order: exact.
    EXPECT_EQ(team.restricted, serial.restricted);
    EXPECT_EQ(team.restricted_dirichlet, serial.restricted_dirichlet);
    // Compared with a tolerance, unlike the three results above: here the last bits may depend on
    // the team size.
    expect_near(team.defect_restricted, serial.defect_restricted, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, TransferBetweenLevels,
                         testing::Values("unit_square.txt", "small_cup.txt"));
