// Three-component nodal fields on a 3-D mesh: three entries per node.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

using DV = std::vector<double>;

namespace {

// Four nodes, so that the node count is no multiple of three.
Mesh four_nodes()
{
  Mesh mesh(3, 4, 4, 6);
  mesh.Resize_Coords(4, 3);
  mesh.GetCoords() = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  mesh.Resize_Connectivity(1, 4);
  mesh.GetConnectivity() = {0, 1, 2, 3};
  return mesh;
}

} // namespace

TEST(MeshVectorField, ThreeEntriesPerNode)
{
  const Mesh mesh = four_nodes();
  DV v(12, -1);
  mesh.SetValues(
      v, [](double x, double y, double z) { return x + 10 * y + 100 * z; },
      [](double x, double, double) { return -x; }, [](double, double, double z) { return z * z; });
  EXPECT_EQ(v, (DV{0, 0, 0, 1, -1, 0, 20, 0, 0, 300, 0, 9}));
}

TEST(MeshVectorField, Preconditions)
{
  const Mesh mesh = four_nodes();
  const auto zero = [](double, double, double) { return 0.0; };
  DV nodal(4);
  EXPECT_DEATH(mesh.SetValues(nodal, zero, zero, zero),
               quoted("precondition failed: static_cast<int>(v.size()) == 3 * Nnodes() in Mesh::SetValues (geom)"));

  Mesh plane(2, 3, 3, 3);
  plane.Resize_Coords(3, 2);
  DV v(9);
  EXPECT_DEATH(plane.SetValues(v, zero, zero, zero),
               quoted("precondition failed: Ndims() == 3 in Mesh::SetValues (geom)"));
}
