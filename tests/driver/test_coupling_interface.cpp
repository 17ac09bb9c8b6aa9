// The coupling interface of a case: its nodes, their shares of its length
// and the conductance of the solid beside it, on a rectangle mesh whose
// geometry gives them by hand.
#include "coupling_interface.h"
#include "mesh_test_support.h"
#include "rectangle_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

TEST(CouplingInterface, TopOfARectangle)
{
  // [0, 2] x [0, 1] with 4 x 2 cells: cells of 0.5 x 0.5.
  ScratchDir dir;
  WriteRectangleMesh(dir.File("r.txt"), dir.File("r_sd.txt"), 0.0, 2.0, 0.0, 1.0, 4, 2);
  const Mesh mesh = quiet_mesh(dir.File("r.txt"), dir.File("r_sd.txt"));
  std::vector<BoundarySettings> entries(2);
  entries[0].where = Expression("y > 1 - 1e-9", {"x", "y"});
  entries[0].type = BoundaryType::Coupling;
  entries[1].type = BoundaryType::Neumann; // the rest, "outer"
  const BoundaryLayout layout = DivideBoundary(mesh, entries);
  const CouplingInterface interface = InterfaceOf(mesh, fem::Geometry::planar, layout, entries);

  ASSERT_EQ(interface.Nnodes(), 5);
  const std::vector<double> &xc = mesh.GetCoords();
  std::vector<double> x;
  for (const int node : interface.nodes) {
    EXPECT_EQ(xc[2 * node + 1], 1.0);
    x.push_back(xc[2 * node]);
  }
  std::sort(x.begin(), x.end());
  EXPECT_EQ(x, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));
  EXPECT_EQ(interface.edge_length, std::vector<double>(4, 0.5));
  // Half an edge at the ends, a whole one elsewhere: the length 2 in all.
  for (int j = 0; j < 5; ++j) {
    const double end = xc[2 * interface.nodes[j]];
    EXPECT_DOUBLE_EQ(interface.node_share[j], (end == 0.0 || end == 2.0) ? 0.25 : 0.5) << end;
  }
  EXPECT_DOUBLE_EQ(std::accumulate(interface.node_share.begin(), interface.node_share.end(), 0.0), 2.0);

  // Right triangles with a leg on the top: the opposite vertex lies 0.5 below.
  const std::vector<double> conductance =
      InterfaceConductance(mesh, interface, std::vector<double>(mesh.Nelems(), 3.0));
  for (const double c : conductance) EXPECT_DOUBLE_EQ(c, 3.0 / 0.5);

  // As the top of a body of revolution about x = 0: the disc of radius 2, and
  // the share of each node the integral of its hat function times 2 pi r.
  const CouplingInterface disc = InterfaceOf(mesh, fem::Geometry::axisymmetric, layout, entries);
  EXPECT_NEAR(std::accumulate(disc.node_share.begin(), disc.node_share.end(), 0.0), 4.0 * M_PI, 1e-13);
  for (int j = 0; j < 5; ++j) {
    const double r = xc[2 * disc.nodes[j]];
    // 2 pi (h/6) ((2 r + (r - h)) + (2 r + (r + h))) = 2 pi h r inside, with h = 0.5.
    const double expected = r == 0.0 ? 2.0 * M_PI * 0.5 * 0.5 / 6.0
                            : r == 2.0 ? 2.0 * M_PI * 0.5 * (2.0 * 2.0 + 1.5) / 6.0
                                       : 2.0 * M_PI * 0.5 * r;
    EXPECT_NEAR(disc.node_share[j], expected, 1e-13) << r;
  }
}

} // namespace
