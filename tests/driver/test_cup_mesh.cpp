// The committed default mesh and initial field of the coffee cup case.
#include "cup_mesh_checks.h"

#include <fstream>
#include <memory>

namespace
{
// The two paths below are built from this string during static initialisation, which follows the
// order of definition within a file, so it has to stay above them.
const std::string case_dir = std::string(FEM_SOURCE_DIR) + "/case";
const std::string mesh_file = case_dir + "/generate_mesh/coffee_cup.txt";
const std::string subdomain_file = case_dir + "/generate_mesh/coffee_cup_sd.txt";

// The mesh is read once for the whole suite and shared, so a test that changed it would affect
// those running after it.
class CommittedCupMesh : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { mesh = std::make_unique<Mesh>(mesh_file, subdomain_file); }
  static void TearDownTestSuite() { mesh.reset(); }
  static std::unique_ptr<Mesh> mesh;
};
std::unique_ptr<Mesh> CommittedCupMesh::mesh;

TEST_F(CommittedCupMesh, HasTheThreeSubdomainsAndNoLooseNodes) { cup::expectSubdomainsAndNodes(*mesh); }

TEST_F(CommittedCupMesh, ListsEveryOuterAndInterfaceEdgeOnce) { cup::expectBoundaryList(*mesh); }

TEST_F(CommittedCupMesh, KeepsTheCoffeeAwayFromTheOutside) { cup::expectCoffeeInside(*mesh); }

TEST_F(CommittedCupMesh, HasOuterEdgesOnlyOnTheMugsOutsideAndTopLine) { cup::expectOuterEdgesOnOutside(*mesh); }

TEST_F(CommittedCupMesh, CouplesAtEveryNodeOfTheTopLine) { cup::expectTopNodes(*mesh); }

TEST_F(CommittedCupMesh, HasTheSubdomainAreasOfTheGeometry) { cup::expectSubdomainAreas(*mesh); }

TEST_F(CommittedCupMesh, HasNoObtuseAngle) { cup::expectNoObtuseAngles(*mesh); }

TEST_F(CommittedCupMesh, ListsEveryElementCounterClockwise) { cup::expectPositiveAreasInFile(mesh_file); }

TEST_F(CommittedCupMesh, StartsAtRoomTemperatureAtEveryNode)
{
  std::ifstream in(case_dir + "/solid/uv_1.txt");
  ASSERT_TRUE(in);
  std::vector<double> field;
  // Extraction stops at the first thing that is not a number. At the end of the data this also
  // sets eof, whereas a stray word stops it earlier with eof unset, which the next check catches.
  for (double value; in >> value;) field.push_back(value);
  EXPECT_TRUE(in.eof()) << "uv_1.txt holds something other than numbers";
  EXPECT_EQ(static_cast<int>(field.size()), mesh->Nnodes());
  // Comparing with == is sound because 18 is exact in a double. An empty field would pass this
  // line, and it is the size check above that rules it out.
  EXPECT_EQ(std::count(field.begin(), field.end(), 18.0), static_cast<long>(field.size()));
}
} // namespace
