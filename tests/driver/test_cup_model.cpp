// The coffee cup behind the library's fixed-name routines: its material
// table and its interface line.
#include <fem/geom.h>
#include <fem/getmatrix.h>

#include "mesh_test_support.h"

#include <gtest/gtest.h>

namespace {

// Exact comparison works as long as the table holds the same decimal literals, since equal
// literals round to equal doubles. The heat transfer coefficient of subdomain 1 is left out
// because asking for it ends the process.
TEST(Materials, TableOfTheThreeSubdomains)
{
  EXPECT_EQ(FEM_Matrix::ThermalConductivity(0), 6.0);
  EXPECT_EQ(FEM_Matrix::ThermalConductivity(1), 0.6);
  EXPECT_EQ(FEM_Matrix::ThermalConductivity(2), 0.026);
  EXPECT_EQ(FEM_Matrix::VolumetricHeatCapacity(0), 2.0e6);
  EXPECT_EQ(FEM_Matrix::VolumetricHeatCapacity(1), 4.184e6);
  EXPECT_EQ(FEM_Matrix::VolumetricHeatCapacity(2), 1200.0);
  EXPECT_EQ(FEM_Matrix::Heat_transfer_coefficient(0), 1.0);
  EXPECT_EQ(FEM_Matrix::Heat_transfer_coefficient(2), 1.0);
}

// Each call runs in a child process that must die with stderr matching the pattern, a regular
// expression, hence the escaped parentheses. The indices 3 and -1 lie just past either end of the
// table 0 to 2.
TEST(MaterialsDeathTest, SubdomainsOutsideTheTable)
{
  EXPECT_DEATH(FEM_Matrix::ThermalConductivity(3),
               "\"BAD subdomain\" in FEM_Matrix::ThermalConductivity \\(cup_model\\)");
  EXPECT_DEATH(FEM_Matrix::ThermalConductivity(-1), "\"BAD subdomain\" in FEM_Matrix::ThermalConductivity");
  EXPECT_DEATH(FEM_Matrix::VolumetricHeatCapacity(3),
               "\"BAD subdomain\" in FEM_Matrix::VolumetricHeatCapacity");
  // Index 1 is valid for the other two properties but refused for this one.
  EXPECT_DEATH(FEM_Matrix::Heat_transfer_coefficient(1),
               "\"BAD subdomain\" in FEM_Matrix::Heat_transfer_coefficient \\(cup_model\\)");
  EXPECT_DEATH(FEM_Matrix::Heat_transfer_coefficient(-1), "\"BAD subdomain\"");
}

TEST(CupInterface, TopNodesAreTheBoundaryNodesOfTheTopLine)
{
  const Mesh small_cup = quiet_mesh(data_file("small_cup.txt"), data_file("small_cup_sd.txt"));
  // Vector equality fixes the order of the nodes as well as their set.
  EXPECT_EQ(small_cup.TopNodes(), (std::vector<int>{12, 13, 14, 15}));
  EXPECT_EQ(quiet_mesh(data_file("unit_square.txt")).TopNodes(), std::vector<int>{});
}

} // namespace
