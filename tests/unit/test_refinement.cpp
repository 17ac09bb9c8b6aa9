// Uniform refinement of triangle meshes and the mesh hierarchy.
#include <fem/getmatrix.h>
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

using IV = std::vector<int>;
using DV = std::vector<double>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Node numbers in the text count from 1: the boundary pair "1 2" appears as edge (0,1) in the
// tests below.
const std::string kOneTriangle = "3 2 1 3\n"
                                 "0 0\n1 0\n0 1\n"
                                 "1 2 3\n"
                                 "3\n1 2\n2 3\n3 1\n"
                                 "0 1\n0 1\n0 1\n";

// The edge tables of a refined mesh, and the state of each refinement step
// just before its renumbering (captured through the renumbering slot).
class RefinementProbe : public RefinedMesh
{
public:
  // The members are filled by position in PermuteVertices_EdgeBased. Five of them have the same
  // type, so a changed order would still compile and silently swap the tables.
  struct Step
  {
    IV edges, ea, ebedges, fathers, old2new;
    DV xc;
  };

  // An unrefined copy: the flag vector asks for adaptive refinement.
  explicit RefinementProbe(const Mesh &mesh) : RefinedMesh(mesh, std::vector<bool>{true}) {}

  // Runs once per refinement step. The tables must be copied before the base call, because that
  // call overwrites them with the new numbering.
  void PermuteVertices_EdgeBased(const IV &old2new) override
  {
    steps.push_back({_edges, _ea, _ebedges, _vfathers, old2new, _xc});
    RefinedMesh::PermuteVertices_EdgeBased(old2new);
  }

  const IV &Edges() const { return _edges; }
  const IV &ElementEdges() const { return _ea; }
  int Nref() const { return _nref; }

  std::vector<Step> steps;
};

Mesh one_triangle(const ScratchDir &dir) { return quiet_mesh(dir.Write("one.txt", kOneTriangle)); }

// Refinement is started on the finished object, not by the base constructor: while a base
// constructor runs, virtual calls do not reach the override, and no step would be recorded. The
// recorded steps travel with the returned probe.
RefinementProbe refined_probe(const Mesh &mesh, int nref)
{
  CaptureStdout();
  RefinementProbe probe(mesh);
  probe.RefineAllElements(nref);
  GetCapturedStdout();
  return probe;
}

// Adds half the absolute cross product of two sides per triangle. The absolute value is needed
// because vertices are stored in ascending order, so a triangle may run clockwise. For (0,0),
// (1,0), (0,1) the result is 0.5 * |1*1 - 0*0| = 0.5.
double total_area(const Mesh &mesh)
{
  const IV &ia = mesh.GetConnectivity();
  const DV &xc = mesh.GetCoords();
  double area = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
    area += 0.5 * std::abs((xc[2 * b] - xc[2 * a]) * (xc[2 * c + 1] - xc[2 * a + 1]) -
                           (xc[2 * c] - xc[2 * a]) * (xc[2 * b + 1] - xc[2 * a + 1]));
  }
  return area;
}

// Every node sits at the mean of its two fathers in the coarse coordinates.
void expect_nodes_at_father_means(const DV &fine_xc, const IV &fathers, const DV &coarse_xc)
{
  // Two fathers and two coordinates per node make the tables equally long. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(fathers.size(), fine_xc.size());
  for (std::size_t i = 0; i < fathers.size() / 2; ++i) {
    // A node taken over from the coarse mesh has itself as both fathers, so the mean is its own
    // position and one formula serves old nodes and midpoints.
    const int a = fathers[2 * i], b = fathers[2 * i + 1];
    ASSERT_LT(static_cast<std::size_t>(std::max(a, b)), coarse_xc.size() / 2);
    for (int d = 0; d < 2; ++d)
      EXPECT_DOUBLE_EQ(fine_xc[2 * i + d], 0.5 * (coarse_xc[2 * a + d] + coarse_xc[2 * b + d]))
          << "node " << i << " coordinate " << d;
  }
}

// The father-mesh nodes behind the given fine nodes.
std::set<int> fathers_of(const IV &fathers, const IV &nodes)
{
  // The set merges repeated numbers: an old vertex adds one entry, a midpoint the two ends of its
  // edge. For the single triangle, child (0,3,4) with fathers (0,0), (0,1), (0,2) gives {0,1,2}.
  std::set<int> result;
  for (const int n : nodes) result.insert({fathers[2 * n], fathers[2 * n + 1]});
  return result;
}

// Children 4e ... 4e+3 of father element e: three corner triangles, each with
// one father vertex, and the inner triangle of three midpoints.
void expect_children_inside_fathers(const Mesh &coarse, const Mesh &fine)
{
  const IV &fathers = fine.GetFathersOfVertices();
  const IV &cia = coarse.GetConnectivity();
  const IV &fia = fine.GetConnectivity();
  for (int e = 0; e < coarse.Nelems(); ++e) {
    // A set is sorted, which std::includes below requires of both its ranges.
    const std::set<int> father_vertices(cia.begin() + 3 * e, cia.begin() + 3 * e + 3);
    std::set<int> corners;
    for (int c = 0; c < 4; ++c) {
      // Child c of element e is element 4e+c of the fine mesh, so child 2 of element 1 is element
      // 6 and its vertices start at entry 18.
      const IV child(fia.begin() + 3 * (4 * e + c), fia.begin() + 3 * (4 * e + c) + 3);
      const std::set<int> origin = fathers_of(fathers, child);
      EXPECT_TRUE(std::includes(father_vertices.begin(), father_vertices.end(), origin.begin(),
                                origin.end()))
          << "child " << 4 * e + c;
      IV old_vertices;
      // Two equal fathers mark an old vertex. A corner child must have exactly one and the inner
      // child none.
      for (const int n : child)
        if (fathers[2 * n] == fathers[2 * n + 1]) old_vertices.push_back(fathers[2 * n]);
      // Corner c sits at the c-th smallest father vertex.
      EXPECT_EQ(old_vertices, c < 3 ? IV{cia[3 * e + c]} : IV{}) << "child " << 4 * e + c;
      corners.insert(old_vertices.begin(), old_vertices.end());
    }
    // Together the three corner children must use up the father's vertices, none missing and none
    // foreign.
    EXPECT_EQ(corners, father_vertices) << "element " << e;
  }
}

} // namespace

TEST(RefineOneTriangle, BeforeTheRenumbering)
{
  const ScratchDir dir;
  const RefinementProbe probe = refined_probe(one_triangle(dir), 1);
  ASSERT_EQ(probe.steps.size(), 1u);
  // Father edge k is split into edges 2k and 2k+1, and the inner edges follow. Edge 1, which is
  // (0,2), becomes edges 2 and 3, and the sides of the inner triangle get 6, 7 and 8.
  const RefinementProbe::Step &step = probe.steps[0];
  // Midpoints 3, 4, 5 halve the edges (0,1), (0,2), (1,2).
  EXPECT_EQ(step.edges, (IV{0, 3, 3, 1, 0, 4, 4, 2, 1, 5, 5, 2, 3, 4, 3, 5, 4, 5}));
  // Three edge numbers per child. Child 0 has the nodes 0, 3, 4 and hence the edges 0 = (0,3), 2 =
  // (0,4) and 6 = (3,4); the inner child has the three inner edges 6, 7, 8.
  EXPECT_EQ(step.ea, (IV{0, 2, 6, 1, 4, 7, 3, 5, 8, 6, 7, 8}));
  // Nodes 0 to 2 are their own fathers; midpoint 3 comes from 0 and 1, midpoint 4 from 0 and 2,
  // midpoint 5 from 1 and 2.
  EXPECT_EQ(step.fathers, (IV{0, 0, 1, 1, 2, 2, 0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(step.xc, (DV{0, 0, 1, 0, 0, 1, 0.5, 0, 0, 0.5, 0.5, 0.5}));
  // Boundary pairs (0,1), (1,2), (0,2) are edges 0, 2, 1.
  EXPECT_EQ(step.ebedges, (IV{0, 1, 4, 5, 2, 3}));
}

TEST(RefineOneTriangle, AfterTheRenumbering)
{
  const ScratchDir dir;
  const RefinementProbe probe = refined_probe(one_triangle(dir), 1);
  ASSERT_EQ(probe.steps.size(), 1u);
  const RefinementProbe::Step &before = probe.steps[0];
  // p[v] is the new number of old node v. The expectations below are written in terms of p, so
  // they hold for whichever permutation the renumbering picks.
  const IV &p = before.old2new;
  ASSERT_EQ(p.size(), 6u);
  // A number used twice would let two nodes overwrite each other, and the comparisons through p
  // would mean nothing.
  EXPECT_TRUE(std::is_permutation(p.begin(), p.end(), IV{0, 1, 2, 3, 4, 5}.begin()));

  EXPECT_EQ(probe.Nelems(), 4);
  EXPECT_EQ(probe.Nnodes(), 6);
  // Three father edges halved give 6, and the inner triangle adds 3.
  EXPECT_EQ(probe.Nedges(), 9);
  EXPECT_EQ(probe.Nref(), 1);
  // Edge numbers stay; the nodes inside them are renumbered, smaller first.
  EXPECT_EQ(probe.ElementEdges(), before.ea);
  EXPECT_EQ(probe.BoundaryEdges(), before.ebedges);
  for (int k = 0; k < 9; ++k) {
    // Both ends go through p, which can reverse their order. With p[0] = 5 and p[3] = 2, edge
    // (0,3) has to be stored as (2,5).
    const int a = p[before.edges[2 * k]], b = p[before.edges[2 * k + 1]];
    EXPECT_EQ(probe.Edges()[2 * k], std::min(a, b)) << "edge " << k;
    EXPECT_EQ(probe.Edges()[2 * k + 1], std::max(a, b)) << "edge " << k;
  }
  for (int v = 0; v < 6; ++v) {
    // Values only move to another slot, so exact comparison of doubles is right here.
    EXPECT_EQ(probe.GetCoords()[2 * p[v]], before.xc[2 * v]);
    EXPECT_EQ(probe.GetCoords()[2 * p[v] + 1], before.xc[2 * v + 1]);
    // The row moves with its node, but the numbers in it stay: they name nodes of the father mesh,
    // which this renumbering does not touch.
    EXPECT_EQ(probe.GetFathersOfVertices()[2 * p[v]], before.fathers[2 * v]);
    EXPECT_EQ(probe.GetFathersOfVertices()[2 * p[v] + 1], before.fathers[2 * v + 1]);
  }
  // Children as node triples, ascending: corners at 0, 1, 2, then the inner one.
  const auto sorted = [](IV nodes) {
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  };
  const IV expected_children[4] = {{0, 3, 4}, {1, 3, 5}, {2, 4, 5}, {3, 4, 5}};
  for (int c = 0; c < 4; ++c) {
    const IV child(probe.GetConnectivity().begin() + 3 * c,
                   probe.GetConnectivity().begin() + 3 * c + 3);
    const IV &old = expected_children[c];
    EXPECT_EQ(child, sorted({p[old[0]], p[old[1]], p[old[2]]})) << "child " << c;
  }
  // Boundary edges (0,3), (3,1), (1,5), (5,2), (0,4), (4,2) in the new numbers.
  const IV old_pairs = {0, 3, 3, 1, 1, 5, 5, 2, 0, 4, 4, 2};
  // The six halves keep their place in the boundary list; only the node numbers change, again with
  // the smaller one first.
  for (int b = 0; b < 6; ++b) {
    const int x = p[old_pairs[2 * b]], y = p[old_pairs[2 * b + 1]];
    EXPECT_EQ(probe.BoundaryEdgeNodes()[2 * b], std::min(x, y)) << "boundary edge " << b;
    EXPECT_EQ(probe.BoundaryEdgeNodes()[2 * b + 1], std::max(x, y)) << "boundary edge " << b;
  }
  EXPECT_TRUE(probe.Check_array_dimensions());
}

TEST(RefineOneTriangle, ReportsTheBandwidthAndTheTime)
{
  const ScratchDir dir;
  const Mesh mesh = one_triangle(dir);
  CaptureStdout();
  const RefinedMesh fine(mesh);
  const std::string out = GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, so this is a "begins with"
  // test. The 6 is the node count after the step: 3 vertices and 3 midpoints.
  EXPECT_EQ(out.rfind("\n############   Refine Mesh 1 times NNODES = 6\noriginal bandwidth: ", 0), 0u)
      << out;
  EXPECT_NE(out.find("improved bandwidth: "), std::string::npos);
  EXPECT_NE(out.find("finished in  "), std::string::npos);
  const std::string tail = " sec.    ########\n";
  // Without this guard a shorter output would make the unsigned difference wrap around, and substr
  // would throw instead of reporting a plain failure.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The parameter is the name of a mesh file, which data_file turns into a path.
class RefineRealMesh : public testing::TestWithParam<const char *>
{
};

TEST_P(RefineRealMesh, CountsAreaAndMidpoints)
{
  const Mesh coarse = quiet_mesh(data_file(GetParam()));
  CaptureStdout();
  const RefinedMesh fine(coarse);
  GetCapturedStdout();

  const int N = coarse.Nnodes(), E = coarse.Nedges(), T = coarse.Nelems();
  // A triangle gives four children, an edge gives one new node and two halves, and a triangle adds
  // three inner edges. The single triangle with N = 3, E = 3, T = 1 would give 4, 6 and 9.
  EXPECT_EQ(fine.Nelems(), 4 * T);
  EXPECT_EQ(fine.Nnodes(), N + E);
  EXPECT_EQ(fine.Nedges(), 2 * E + 3 * T);
  EXPECT_EQ(fine.BoundaryEdges().size(), 2 * coarse.BoundaryEdges().size());
  EXPECT_EQ(fine.BoundaryEdgeNodes().size(), 2 * coarse.BoundaryEdgeNodes().size());
  EXPECT_EQ(fine.GetFathersOfVertices().size(), 2u * fine.Nnodes());
  EXPECT_TRUE(fine.Check_array_dimensions());
  // The tolerance grows with the area, so the same relative accuracy is asked of both meshes.
  EXPECT_NEAR(total_area(fine), total_area(coarse), 1e-14 * total_area(coarse));

  expect_nodes_at_father_means(fine.GetCoords(), fine.GetFathersOfVertices(), coarse.GetCoords());
  expect_children_inside_fathers(coarse, fine);

  // Every father node reappears once, every father edge gives one midpoint.
  std::set<std::pair<int, int>> pairs;
  // N pairs (v,v) and E pairs of edge ends are expected. A node or edge used twice would collapse
  // in the set and leave it smaller than N + E.
  for (int i = 0; i < fine.Nnodes(); ++i)
    pairs.emplace(fine.GetFathersOfVertices()[2 * i], fine.GetFathersOfVertices()[2 * i + 1]);
  EXPECT_EQ(pairs.size(), static_cast<std::size_t>(N + E));

  // The boundary halves of a father boundary edge stem from its two end nodes.
  const IV cb = coarse.BoundaryEdgeNodes(), fb = fine.BoundaryEdgeNodes();
  for (std::size_t l = 0; l < cb.size() / 2; ++l)
    for (int half = 0; half < 2; ++half) {
      // Boundary edge l is followed by its halves at 2l and 2l+1. A half joins one old end node to
      // the midpoint, whose fathers are both ends, so either half leads back to the whole pair.
      const std::size_t b = 2 * l + half;
      EXPECT_EQ(fathers_of(fine.GetFathersOfVertices(), {fb[2 * b], fb[2 * b + 1]}),
                (std::set<int>{cb[2 * l], cb[2 * l + 1]}))
          << "boundary edge " << b;
    }
  // Element vertices stay ascending.
  const IV &ia = fine.GetConnectivity();
  for (int e = 0; e < fine.Nelems(); ++e)
    EXPECT_TRUE(ia[3 * e] < ia[3 * e + 1] && ia[3 * e + 1] < ia[3 * e + 2]) << "element " << e;
}

TEST_P(RefineRealMesh, SeveralStepsDescribeTheLastOne)
{
  const Mesh coarse = quiet_mesh(data_file(GetParam()));
  const RefinementProbe probe = refined_probe(coarse, 2);
  // Must stop the test on failure, since steps[1] is read below.
  ASSERT_EQ(probe.steps.size(), 2u);
  EXPECT_EQ(probe.Nref(), 2);
  EXPECT_EQ(probe.Nelems(), 16 * coarse.Nelems());
  // Before the second renumbering the nodes of the once-refined mesh keep
  // their numbers and come first; the fathers name them.
  const RefinementProbe::Step &second = probe.steps[1];
  const int n1 = coarse.Nnodes() + coarse.Nedges();
  // Cuts off the midpoints that the second step has already appended. What remains are the N + E
  // nodes of the once-refined mesh, the mesh the final fathers table refers to, although the final
  // nodes themselves have been renumbered since.
  const DV once_refined(second.xc.begin(), second.xc.begin() + 2 * n1);
  expect_nodes_at_father_means(probe.GetCoords(), probe.GetFathersOfVertices(), once_refined);
  EXPECT_NEAR(total_area(probe), total_area(coarse), 1e-14 * total_area(coarse));
}

// A further file name in this list runs both parameterized tests on that mesh.
INSTANTIATE_TEST_SUITE_P(Meshes, RefineRealMesh, testing::Values("unit_square.txt", "small_cup.txt"));

// Area of each subdomain's elements, and length of the outer edges by the
// subdomain on their inner side.
struct SubdomainMeasures {
  // The keys are subdomain numbers. Summing through operator[] starts a new key at 0.0, so a
  // subdomain shows up only if an element or an outer edge names it.
  std::map<int, double> area;
  std::map<int, double> outer_length;
};

// Groups the areas by the subdomain of each element and the edge lengths by the inner subdomain of
// each outer edge. Two meshes of the same region must give equal measures, however finely they are
// divided.
SubdomainMeasures measures_of(const Mesh &mesh)
{
  SubdomainMeasures m;
  const IV &ia = mesh.GetConnectivity();
  const DV &xc = mesh.GetCoords();
  const IV sd = mesh.ElementSubdomains();
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
    m.area[sd[e]] += 0.5 * std::abs((xc[2 * b] - xc[2 * a]) * (xc[2 * c + 1] - xc[2 * a + 1]) -
                                    (xc[2 * c] - xc[2 * a]) * (xc[2 * b + 1] - xc[2 * a + 1]));
  }
  const IV nodes = mesh.OuterEdgesNodes(), inner = mesh.OuterEdgesSubdomains();
  // One subdomain but two node numbers are stored per outer edge, so the loop is bounded by the
  // subdomain list.
  for (std::size_t k = 0; k < inner.size(); ++k) {
    const int b = nodes[2 * k], c = nodes[2 * k + 1];
    m.outer_length[inner[k]] += std::hypot(xc[2 * c] - xc[2 * b], xc[2 * c + 1] - xc[2 * b + 1]);
  }
  return m;
}

TEST(RefinedMesh, KeepsSubdomainsAndTheOuterBoundaryOnEveryLevel)
{
  const std::string dir = std::string(FEM_SOURCE_DIR) + "/case/generate_mesh/";
  const Mesh coarse = quiet_mesh(dir + "coffee_cup.txt", dir + "coffee_cup_sd.txt");
  CaptureStdout();
  const RefinedMesh once(coarse);
  // The cast is essential: with a RefinedMesh argument the copy constructor would be chosen, and
  // twice would be just another copy of once.
  const RefinedMesh twice(static_cast<const Mesh &>(once));
  GetCapturedStdout();

  const SubdomainMeasures father = measures_of(coarse);
  ASSERT_EQ(father.area.size(), 3u);
  // Pointers are listed because an initializer list of Mesh values would copy the objects and cut
  // off the derived part; the address comparison below also needs the originals.
  for (const Mesh *fine : {static_cast<const Mesh *>(&once), static_cast<const Mesh *>(&twice)}) {
    const int halves = fine == &once ? 2 : 4; // edges per father edge
    ASSERT_EQ(static_cast<int>(fine->ElementSubdomains().size()), fine->Nelems());
    EXPECT_EQ(fine->OuterEdges().size(), halves * coarse.OuterEdges().size());
    const SubdomainMeasures m = measures_of(*fine);
    // at() throws if refinement lost a subdomain, where operator[] would quietly insert a zero.
    for (const auto &[sd, area] : father.area) EXPECT_NEAR(m.area.at(sd), area, 1e-14) << sd;
    ASSERT_EQ(m.outer_length.size(), father.outer_length.size());
    for (const auto &[sd, length] : father.outer_length)
      EXPECT_NEAR(m.outer_length.at(sd), length, 1e-14) << sd;

    // Every outer edge is a side of an element of the subdomain it names,
    // and the boundary edges keep the subdomains on both their sides.
    const IV &ia = fine->GetConnectivity();
    const IV sd = fine->ElementSubdomains(), nodes = fine->OuterEdgesNodes();
    const IV inner = fine->OuterEdgesSubdomains();
    for (std::size_t k = 0; k < inner.size(); ++k) {
      bool found = false;
      // Searches the elements until one matches. Two nodes of the same triangle always form a
      // side, so finding both nodes in the element is enough.
      for (int e = 0; e < fine->Nelems() && !found; ++e) {
        const std::set<int> element(&ia[3 * e], &ia[3 * e] + 3);
        found = element.count(nodes[2 * k]) && element.count(nodes[2 * k + 1]) && sd[e] == inner[k];
      }
      EXPECT_TRUE(found) << "outer edge " << k;
    }
    const IV coarse_sides = coarse.EdgeSubdomains(), fine_sides = fine->EdgeSubdomains();
    ASSERT_EQ(fine_sides.size(), halves * coarse_sides.size());
    // Multisets compare how often each pair of subdomains occurs, regardless of the order in which
    // the edges are stored.
    std::multiset<std::pair<int, int>> coarse_pairs, fine_pairs;
    for (std::size_t b = 0; b < coarse_sides.size(); b += 2)
      coarse_pairs.emplace(coarse_sides[b], coarse_sides[b + 1]);
    for (std::size_t b = 0; b < fine_sides.size(); b += 2)
      fine_pairs.emplace(fine_sides[b], fine_sides[b + 1]);
    // With the total sizes already equal, matching counts for the coarse pairs leave no room for a
    // pair the father mesh does not have. Repeated pairs are just checked again.
    for (const auto &pair : coarse_pairs)
      EXPECT_EQ(fine_pairs.count(pair), halves * coarse_pairs.count(pair));
  }

  // The per-subdomain assembly reads every entry it needs: the heat capacity
  // of the whole cup and the convective term of its outer boundary come out
  // as on the father mesh.
  const auto totals = [](const Mesh &mesh) {
    // Adds up all entries of a mass matrix and of a matrix with only the boundary term. Linear
    // shape functions sum to one at each point, so these totals depend on areas and edge lengths
    // and not on the mesh width, which makes them comparable between levels.
    CaptureStdout();
    // Two matrices keep the two contributions apart.
    FEM_Matrix M(mesh), R(mesh);
    std::vector<double> f(M.Nrows(), 0.0);
    M.AddMass_mult(f, 1.0, {2.0e6, 4.184e6, 1200.0});
    R.ApplyRobinBC_mult(f, 18.0, [](int) { return 1.0; });
    GetCapturedStdout();
    const DV &m = M.Values(), &r = R.Values();
    return std::make_pair(std::accumulate(m.begin(), m.end(), 0.0),
                          std::accumulate(r.begin(), r.end(), 0.0));
  };
  const auto [capacity, convection] = totals(coarse);
  const auto [fine_capacity, fine_convection] = totals(twice);
  EXPECT_NEAR(fine_capacity, capacity, 1e-12 * capacity);
  EXPECT_NEAR(fine_convection, convection, 1e-12 * convection);
}

TEST(RefinedMesh, FlagsAskForAdaptiveRefinementWhichIsNotAvailable)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  // The additional flag argument selects the constructor that copies the mesh and prints a notice.
  // The empty fathers table then shows that no refinement took place.
  const RefinedMesh copy(coarse, std::vector<bool>(coarse.Nelems(), true));
  EXPECT_EQ(GetCapturedStdout(), "\n  Adaptive Refinement not implemented yet.\n");
  EXPECT_EQ(copy.Nelems(), coarse.Nelems());
  EXPECT_EQ(copy.Nnodes(), coarse.Nnodes());
  EXPECT_EQ(copy.GetConnectivity(), coarse.GetConnectivity());
  EXPECT_TRUE(copy.GetFathersOfVertices().empty());
}

TEST(RefinedMesh, RefineElementsGivesAnEmptyMeshOfTheSameKind)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  const RefinedMesh fine(coarse);
  GetCapturedStdout();
  // A second capture is started so that the exact comparison sees only the output of
  // RefineElements and not that of the refinement before it.
  CaptureStdout();
  const Mesh empty = fine.RefineElements(std::vector<bool>(fine.Nelems(), true));
  EXPECT_EQ(GetCapturedStdout(), " NOT IMPLEMENTED: Mesh::RefineElements\n");
  // The counts drop to zero, while the dimension and the per-element numbers are taken over from
  // the source mesh.
  EXPECT_EQ(empty.Nelems(), 0);
  EXPECT_EQ(empty.Nnodes(), 0);
  EXPECT_EQ(empty.Ndims(), 2);
  EXPECT_EQ(empty.NverticesElement(), 3);
  EXPECT_EQ(empty.NdofsElement(), 3);
  EXPECT_EQ(empty.NedgesElements(), 3);
  // The source mesh must come out of the call unchanged.
  EXPECT_EQ(fine.Nelems(), 4 * coarse.Nelems());
}

TEST(RefinedMesh, CheckCountsTheFathers)
{
  const ScratchDir dir;
  const Mesh coarse = one_triangle(dir);
  CaptureStdout();
  const RefinedMesh unrefined(coarse, std::vector<bool>{false});
  GetCapturedStdout();
  // The Mesh part fits; the fathers table is missing.
  EXPECT_TRUE(unrefined.Mesh::Check_array_dimensions());
  // Three nodes call for six father entries and the table has none. The qualified call above runs
  // the Mesh version alone, which does not look at the fathers.
  EXPECT_FALSE(unrefined.Check_array_dimensions());
}

// ------------------------------------------------------------ rejected meshes

TEST(RefinedMeshDeathTest, RejectsWhatItCannotRefine)
{
  const ScratchDir dir;
  // Boundary pair (1,2) of the second triangle is written as (1,4): no side.
  const std::string bad_pair = dir.Write("bad_pair.txt", "4 2 2 3\n0 0\n1 0\n0 1\n1 1\n"
                                                         "1 2 3\n2 4 3\n"
                                                         "1\n1 4\n0 1\n");
  // Two complete triangles without a common node; the boundary list is empty, so no boundary pair
  // can be the cause of the rejection.
  const std::string apart = dir.Write("apart.txt", "6 2 2 3\n0 0\n1 0\n0 1\n5 5\n6 5\n5 6\n"
                                                   "1 2 3\n4 5 6\n0\n");
  // Holds a function instead of a finished mesh, so each mesh is built inside the loop, under its
  // trace and with its output captured. The lambdas refer to the file names by reference and must
  // run before those go out of scope.
  struct Case
  {
    const char *name;
    std::function<Mesh()> make;
    std::string condition;
  };
  const std::vector<Case> cases = {
      {"boundary pair that is no element side",
       [&] {
         Mesh mesh;
         mesh.ReadVertexBasedMesh(bad_pair);
         return mesh;
       },
       "boundary_pairs_are_element_sides(_ia, _bedges)"},
      {"two separate triangles", [&] { return Mesh(apart); },
       "elements_connect_all_nodes(Nnodes(), _ia)"},
      {"quadrilaterals",
       [] {
         // The dimension is right and one element is present, so the kind of element is the only
         // thing to object to.
         Mesh mesh(2, 4, 4, 4);
         mesh.Resize_Coords(4, 2);
         mesh.Resize_Connectivity(1, 4);
         mesh.GetConnectivity() = {0, 1, 2, 3};
         return mesh;
       },
       "NverticesElement() == 3 && NdofsElement() == 3 && NedgesElements() == 3"},
      {"tetrahedra",
       [] {
         // Also has four vertices per element, yet the dimension is the condition expected in the
         // message, so the dimension has to be tested before the element kind.
         Mesh mesh(3, 4, 4, 6);
         mesh.Resize_Coords(4, 3);
         mesh.Resize_Connectivity(1, 4);
         mesh.GetConnectivity() = {0, 1, 2, 3};
         return mesh;
       },
       "Ndims() == 2"},
      {"no elements", [] { return Mesh(2, 3, 3, 3); }, "Nelems() > 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    // Built outside the death statement, so that a failure while making the mesh cannot pass for
    // the expected one. The braces in RefinedMesh{mesh} matter as well: with parentheses the
    // statement would declare a new variable called mesh.
    const Mesh mesh = c.make();
    GetCapturedStdout();
    // Stops before the heading of the refinement is printed.
    EXPECT_DEATH(RefinedMesh{mesh},
                 "^precondition failed: " + quoted(c.condition) +
                     " in RefinedMesh::RefineAllElements \\(geom\\)");
  }
}

// ------------------------------------------------------------------ hierarchy

TEST(MeshHierarchy, ZeroAndOneLevelHoldACopyWithoutEdges)
{
  const Mesh coarse = quiet_mesh(data_file("small_cup.txt"));
  // Both 0 and 1 lead to a single level, so level 0 exists even when no levels are requested.
  for (const int nlevel : {0, 1}) {
    SCOPED_TRACE(nlevel);
    const gMesh_Hierarchy hierarchy(coarse, nlevel);
    ASSERT_EQ(hierarchy.size(), 1);
    const Mesh &level = hierarchy[0];
    EXPECT_EQ(level.GetCoords(), coarse.GetCoords());
    EXPECT_EQ(level.GetConnectivity(), coarse.GetConnectivity());
    EXPECT_EQ(level.BoundaryEdgeNodes(), coarse.BoundaryEdgeNodes());
    // Shows that the input does have edges, so the zero on the next line comes from the hierarchy
    // dropping them.
    EXPECT_GT(coarse.Nedges(), 0);
    EXPECT_EQ(level.Nedges(), 0);
    EXPECT_TRUE(level.BoundaryEdges().empty());
    EXPECT_TRUE(level.GetFathersOfVertices().empty());
  }
}

TEST(MeshHierarchy, ThreeLevels)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  const gMesh_Hierarchy hierarchy(coarse, 3);
  GetCapturedStdout();
  ASSERT_EQ(hierarchy.size(), 3);
  EXPECT_EQ(hierarchy[1].Nelems(), 4 * coarse.Nelems());
  EXPECT_EQ(hierarchy[2].Nelems(), 16 * coarse.Nelems());
  // 81 nodes, 32 of them on the boundary, fit a grid of 9 by 9 nodes: 9 * 9 = 81 and 4 * 8 = 32.
  EXPECT_EQ(hierarchy[2].Nnodes(), 81);
  EXPECT_NEAR(total_area(hierarchy[2]), 1.0, 1e-14);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Refining needs the edge tables of a level, but the finished hierarchy keeps them on no
    // level, the finest included.
    EXPECT_EQ(hierarchy[k].Nedges(), 0);
    EXPECT_TRUE(hierarchy[k].BoundaryEdges().empty());
  }
  // Starts at 1 because level 0 has no father mesh.
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Mesh &fine = hierarchy[k];
    EXPECT_EQ(fine.GetFathersOfVertices().size(), 2u * fine.Nnodes());
    // The fathers of level k are indices into level k-1 as it is stored, so the two levels have to
    // agree on the numbering after all the renumbering steps.
    expect_nodes_at_father_means(fine.GetCoords(), fine.GetFathersOfVertices(),
                                 hierarchy[k - 1].GetCoords());
    expect_children_inside_fathers(hierarchy[k - 1], fine);
  }
  // The boundary of the finest level is the boundary of the square.
  std::vector<int> box = hierarchy[2].Index_DirichletNodes_Box(0, 1, 0, 1);
  // Compares the nodes found without a box with those found for the limits of the square. The
  // vectors must agree in order too, and the boundary nodes must be available although the edge
  // tables are gone.
  EXPECT_EQ(hierarchy[2].Index_DirichletNodes(), box);
  EXPECT_EQ(box.size(), 32u);
}

TEST(MeshHierarchyDeathTest, LevelOutsideTheHierarchy)
{
  const Mesh coarse = quiet_mesh(data_file("unit_square.txt"));
  CaptureStdout();
  const gMesh_Hierarchy hierarchy(coarse, 2);
  GetCapturedStdout();
  // With two levels the valid indices are 0 and 1, so 2 is the first one past the end. The next
  // check covers the lower bound.
  EXPECT_DEATH(hierarchy[2], quoted("precondition failed: 0 <= lev && lev < size() in "
                                    "gMesh_Hierarchy::operator[] (geom)"));
  EXPECT_DEATH(hierarchy[-1], "0 <= lev && lev < size\\(\\)");
}
