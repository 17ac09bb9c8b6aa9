/*
 * Checks how interface nodes and edges are handed to a Coupling: vertices go first and yield ids,
 * and edges are then given by those ids. A recording Coupling keeps the arguments of the latest
 * call, which the tests compare with values written out by hand. A table of cases covers the
 * combinations of node and mesh dimensions, and the remaining tests cover dimensions that do not
 * fit and indices out of range.
 */
#include "interface_vertices.h"

#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DV = std::vector<double>;
using IV = std::vector<int>;

// A participant that keeps what it is given and hands out ids from 10 on.
class RecordingCoupling : public Coupling
{
public:
  int getMeshDimensions(const std::string &) const override { return 0; }
  int getDataDimensions(const std::string &, const std::string &) const override { return 1; }
  // The caller sizes ids beforehand; the loop fills exactly that many entries. Starting at 10
  // keeps an id from being mistaken for a position in the list.
  void setMeshVertices(const std::string &meshName, const std::vector<double> &positions,
                       std::vector<int> &ids) override
  {
    mesh = meshName;
    this->positions = positions;
    for (std::size_t j = 0; j < ids.size(); ++j) ids[j] = 10 + static_cast<int>(j);
  }
  // Each call replaces the edges of the one before, so an empty list leaves edges empty.
  void setMeshEdges(const std::string &meshName, const std::vector<int> &ids) override
  {
    mesh = meshName;
    edges = ids;
  }
  void initialize() override {}
  double getMaxTimeStepSize() const override { return 0.0; }
  void readData(const std::string &, const std::string &, const std::vector<int> &, double,
                std::vector<double> &) const override
  {
  }
  void writeData(const std::string &, const std::string &, const std::vector<int> &,
                 const std::vector<double> &) override
  {
  }
  void advance(double) override {}
  void finalize() override {}
  bool isCouplingOngoing() const override { return false; }
  bool isTimeWindowComplete() const override { return false; }
  bool requiresInitialData() override { return false; }
  bool requiresWritingCheckpoint() override { return false; }
  bool requiresReadingCheckpoint() override { return false; }

  std::string mesh;
  DV positions;
  IV edges;
};

// xc holds point_dim values per node and positions holds dim values per entry of nodes, in the
// order of nodes.
struct Registration
{
  const char *name;
  int dim;       // coordinates per vertex of the coupling mesh
  DV xc;         // the participant's node coordinates
  int point_dim; // coordinates per node in xc
  IV nodes;
  DV positions;  // what the coupling must receive, written out by hand
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Registration. Without it a failing case would be printed as raw bytes.
void PrintTo(const Registration &r, std::ostream *out) { *out << r.name; }

class RegisterInterfaceVertices : public testing::TestWithParam<Registration>
{
};

TEST_P(RegisterInterfaceVertices, PassesEachNodeWithTheMeshsCoordinates)
{
  const Registration &r = GetParam();
  RecordingCoupling coupling;
  const IV ids = register_interface_vertices(coupling, "Solid-Mesh", r.dim, r.xc, r.point_dim, r.nodes);
  EXPECT_EQ(coupling.mesh, "Solid-Mesh");
  EXPECT_EQ(coupling.positions, r.positions);
  IV expected_ids;
  for (std::size_t j = 0; j < r.nodes.size(); ++j) expected_ids.push_back(10 + static_cast<int>(j));
  EXPECT_EQ(ids, expected_ids);
}

// Node n lies at (n, 0.1 (n + 1)), so node 3 is (3.0, 0.4). No two of the eight numbers are equal,
// so a wrong node or swapped axes would show.
const DV plane{0.0, 0.1, 1.0, 0.2, 2.0, 0.3, 3.0, 0.4};

// Nodes {3, 0, 2} must arrive in that order, not sorted. On a mesh of three dimensions a plane
// node gets a zero third coordinate: node 1 becomes 1.0, 0.2, 0.0.
INSTANTIATE_TEST_SUITE_P(
    Dimensions, RegisterInterfaceVertices,
    testing::Values(
        Registration{"PlaneNodesOnAPlaneMesh", 2, plane, 2, {3, 0, 2}, {3.0, 0.4, 0.0, 0.1, 2.0, 0.3}},
        Registration{"PlaneNodesOnASpaceMesh", 3, plane, 2, {1, 3}, {1.0, 0.2, 0.0, 3.0, 0.4, 0.0}},
        Registration{"SpaceNodesOnASpaceMesh", 3, {0, 1, 2, 3, 4, 5}, 3, {1}, {3.0, 4.0, 5.0}},
        Registration{"NoNodes", 3, plane, 2, {}, {}}),
    [](const testing::TestParamInfo<Registration> &info) { return std::string(info.param.name); });

TEST(RegisterInterfaceVertices, CouplingMeshOfFewerDimensionsIsACouplingError)
{
  RecordingCoupling coupling;
  try {
    register_interface_vertices(coupling, "Solid-Mesh", 2, {0, 1, 2}, 3, {0});
    ADD_FAILURE() << "no CouplingError";
  } catch (const CouplingError &error) {
    EXPECT_STREQ(error.what(), "coupling mesh \"Solid-Mesh\" has 2 coordinates per vertex, fewer "
                               "than the 3 of the nodes placed on it");
  }
  // The dimensions must be compared before anything is passed on, so the coupling has received no
  // positions.
  EXPECT_TRUE(coupling.positions.empty());
}

TEST(RegisterInterfaceVerticesDeathTest, NodeOutsideTheCoordinatesStops)
{
  // plane holds 8 numbers, so nodes 0 to 3 exist; node 4 would need (4 + 1) * 2 = 10.
  RecordingCoupling coupling;
  EXPECT_DEATH(register_interface_vertices(coupling, "Solid-Mesh", 2, plane, 2, {4}),
               quoted("precondition failed: 0 <= node && (node + 1) * point_dim <= "
                      "static_cast<long long>(xc.size()) in register_interface_vertices "
                      "(interface_vertices)"));
}

TEST(RegisterInterfaceEdges, PassesTheVertexIdsOfEachEdgesEnds)
{
  RecordingCoupling coupling;
  // Vertices 10, 11, 12 along a line; the edges join positions 0-1 and 1-2.
  register_interface_edges(coupling, "Solid-Mesh", {10, 11, 12}, {0, 1, 2, 1});
  EXPECT_EQ(coupling.mesh, "Solid-Mesh");
  EXPECT_EQ(coupling.edges, (IV{10, 11, 12, 11}));
  // The call above left four entries in edges, so they can be empty afterwards only if the empty
  // list is passed on too.
  register_interface_edges(coupling, "Solid-Mesh", {}, {});
  EXPECT_TRUE(coupling.edges.empty());
}

TEST(RegisterInterfaceEdgesDeathTest, EndOutsideTheVerticesStops)
{
  // Ends are positions in the list of ids, not ids: with two ids, 2 is the first value out of
  // range.
  RecordingCoupling coupling;
  EXPECT_DEATH(register_interface_edges(coupling, "Solid-Mesh", {10, 11}, {0, 2}),
               quoted("precondition failed: 0 <= end && end < static_cast<int>(vertex_ids.size()) in "
                      "register_interface_edges (interface_vertices)"));
}

} // namespace
