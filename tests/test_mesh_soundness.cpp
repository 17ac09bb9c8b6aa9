// Meshes that no finite element computation can use are refused when they are
// read, with the file and the node, element or edge at fault.
#include "input_error_check.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The unit square of two triangles with its four boundary edges; the
// coordinates of node 4 and the elements are the cases' to choose.
std::string square_mesh(const std::string &node4, const std::string &elements = "1 2 3\n2 4 3\n")
{
  return "4 2 2 3\n0 0\n1 0\n0 1\n" + node4 + "\n" + elements +
         "4\n1 2\n2 4\n4 3\n3 1\n0 1\n0 1\n0 1\n0 1\n";
}

struct MeshCase {
  const char *what;
  std::string content;
  std::string message; // after "<file>: "
};

TEST(MeshSoundness, DegenerateAndFoldedMeshesAreRefused)
{
  const std::vector<MeshCase> cases = {
      {"collinear vertices", square_mesh("0.5 0.5"),
       "element 2: has no area: its vertices (nodes 2, 4, 3) lie on one line"},
      {"a node on another", square_mesh("0 0"), "node 4: lies at the same point (0, 0) as node 1"},
      {"minus zero on zero", square_mesh("-0 -0"), "node 4: lies at the same point (-0, -0) as node 1"},
      {"a coordinate too large to square", square_mesh("1e300 1"),
       "node 4: coordinate 1 is 1e+300; coordinates must be finite and at most "
       "1e+150 in magnitude"},
      {"a node folded over an edge", square_mesh("0.2 0.2"),
       "edge of nodes 2 and 3: elements 1 and 2 lie on the same side of it: the mesh is folded"},
      {"an element in reverse order on the same side", square_mesh("0.2 0.2", "1 2 3\n3 4 2\n"),
       "edge of nodes 2 and 3: elements 1 and 2 lie on the same side of it: the mesh is folded"},
      {"an edge of three elements",
       "5 2 3 3\n0 0\n1 0\n0 1\n1 1\n-1 1.5\n1 2 3\n2 4 3\n2 3 5\n0\n",
       "edge of nodes 2 and 3: is a side of 3 elements (1, 2, 3); an edge has at most two"},
  };
  ScratchDir dir;
  for (const MeshCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("mesh.txt", c.content);
    EXPECT_INPUT_ERROR(Mesh mesh(file), file + ": " + c.message);
  }
}

TEST(MeshSoundness, SoundMeshesPass)
{
  ScratchDir dir;
  // Either orientation of an element is sound as long as the two sides of each edge differ.
  for (const char *elements : {"1 2 3\n2 4 3\n", "3 2 1\n2 3 4\n"}) {
    SCOPED_TRACE(elements);
    const std::string file = dir.Write("mesh.txt", square_mesh("1 1", elements));
    EXPECT_NO_THROW(quiet_mesh(file));
  }
  EXPECT_NO_THROW(quiet_mesh(std::string(FEM_SOURCE_DIR) + "/case/generate_mesh/coffee_cup.txt"));
  EXPECT_NO_THROW(quiet_mesh(data_file("small_cup.txt")));
}

TEST(MeshSoundness, TheCheckStandsAloneForEveryMeshSource)
{
  // A thin but proper sliver passes; one flat to rounding does not.
  EXPECT_NO_THROW(fem::RequireSoundTriangleGeometry("generated", {0, 0, 1, 0, 0.5, 1e-9}, {0, 1, 2}));
  EXPECT_INPUT_ERROR(fem::RequireSoundTriangleGeometry("generated", {0, 0, 1, 0, 0.5, 1e-14}, {0, 1, 2}),
                     "generated: element 1: has no area: its vertices (nodes 1, 2, 3) lie on one line");
  EXPECT_INPUT_ERROR(
      fem::RequireSoundTriangleGeometry("generated", {0, 0, 1, 0, 0, std::nan("")}, {0, 1, 2}),
      "generated: node 3: coordinate 2 is nan; coordinates must be finite and at most "
      "1e+150 in magnitude");
}

} // namespace
