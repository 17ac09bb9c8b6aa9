// Meshes that no finite element computation can use are refused when they are
// read, with the file and the node, element or edge at fault.
#include "case_run.h"
#include "run_guarded.h"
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

// The text with each line feed replaced by the given line end.
std::string with_line_ends(const std::string &text, const std::string &end)
{
  std::string result;
  // Both branches must have the same type, so the single character is wrapped in a string.
  for (const char c : text) result += c == '\n' ? end : std::string(1, c);
  return result;
}

// what only labels the case in the trace of a failure.
struct MeshCase {
  const char *what;
  std::string content;
  std::string message; // after "<file>: "
};

TEST(MeshSoundness, DegenerateAndFoldedMeshesAreRefused)
{
  // The diagonal is the line x + y = 1. Node 4 at (0.5, 0.5) lies on it, and at (0.2, 0.2), where
  // the sum is 0.4, it lies on the side of node 1, so the elements overlap; listing the nodes in
  // reverse must not hide that. Minus zero equals zero as a number though its bits differ. The
  // square of 1e300 would overflow a double, while that of the limit 1e150 is 1e300 and fits. In
  // the last case node 5 also lies on node 1's side, but the count of three elements is what must
  // be reported.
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
    // The declaration is the macro's argument, so it is the constructor that must throw.
    EXPECT_INPUT_ERROR(Mesh mesh(file), file + ": " + c.message);
  }
}

TEST(MeshSoundness, SoundMeshesPass)
{
  ScratchDir dir;
  // Either orientation of an element is sound as long as the two sides of each edge differ.
  for (const char *elements : {"1 2 3\n2 4 3\n", "3 2 1\n2 3 4\n"}) {
    SCOPED_TRACE(elements);
    // Node 4 at (1, 1) lies across the diagonal from node 1. The first list runs both elements
    // counterclockwise, the second both clockwise.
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
  // The height of 1e-14 over a base of length 1 counts as none, although the computed area is not
  // zero. The node indices passed in count from 0, those in the message from 1.
  EXPECT_INPUT_ERROR(fem::RequireSoundTriangleGeometry("generated", {0, 0, 1, 0, 0.5, 1e-14}, {0, 1, 2}),
                     "generated: element 1: has no area: its vertices (nodes 1, 2, 3) lie on one line");
  // Every ordered comparison with a NaN is false, so a test for magnitudes above the limit would
  // not catch it by itself.
  EXPECT_INPUT_ERROR(
      fem::RequireSoundTriangleGeometry("generated", {0, 0, 1, 0, 0, std::nan("")}, {0, 1, 2}),
      "generated: node 3: coordinate 2 is nan; coordinates must be finite and at most "
      "1e+150 in magnitude");
}

// Reading a mesh does not include this check: the cases below load without error and are refused
// only here.
void check_boundary_list(const std::string &file, const Mesh &mesh)
{
  fem::RequireBoundaryListOfTopology(file, mesh.GetConnectivity(), mesh.BoundaryEdgeNodes(),
                                     mesh.EdgeSubdomains());
}

TEST(MeshSoundness, TheBoundaryEdgeListMustBeTheBoundary)
{
  // This is the square without its boundary part. Each case adds the number of edges, their end
  // nodes and then one pair of side subdomains per edge, where 0 stands for the outside. The first
  // case omits edge 3-1, the second gives edge 4-3 the pair 2 1, and the third lists the diagonal
  // with a 0.
  const std::string head = "4 2 2 3\n0 0\n1 0\n0 1\n1 1\n1 2 3\n2 4 3\n";
  const std::vector<MeshCase> cases = {
      {"an outer edge missing", head + "3\n1 2\n2 4\n4 3\n0 1\n0 1\n0 1\n",
       "edge of nodes 1 and 3: is a side of element 1 only, so on the outer boundary, but the "
       "boundary edge list does not hold it (3 outer edges listed, the mesh has 4)"},
      {"an outer edge without the outside", head + "4\n1 2\n2 4\n4 3\n3 1\n0 1\n0 1\n2 1\n0 1\n",
       "boundary edge 3 (nodes 3 4): is a side of element 2 only, so on the outer boundary, but "
       "neither side subdomain is 0 (the outside)"},
      {"the interior diagonal listed as outer",
       head + "5\n1 2\n2 4\n4 3\n3 1\n3 2\n0 1\n0 1\n0 1\n0 1\n0 1\n",
       "boundary edge 5 (nodes 2 3): is an interior edge (elements 1 and 2 share it), but its side "
       "subdomain 0 puts the outside next to it"},
  };
  ScratchDir dir;
  for (const MeshCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("mesh.txt", c.content);
    // The mesh is built outside the expectation, so an error in reading it cannot pass for the one
    // looked for.
    const Mesh mesh = quiet_mesh(file);
    EXPECT_INPUT_ERROR(check_boundary_list(file, mesh), file + ": " + c.message);
  }
  // A file without boundary edges gives no boundary data, as before; an
  // interface between two subdomains may be listed.
  for (const std::string &sound : {head + "0\n", head + "5\n1 2\n2 4\n4 3\n3 1\n3 2\n0 1\n0 2\n0 2\n0 1\n1 2\n"}) {
    // In the second text the diagonal 3-2 has the pair 1 2, without a 0, and each of the four
    // outer edges has one.
    const std::string file = dir.Write("sound.txt", sound);
    EXPECT_NO_THROW(check_boundary_list(file, quiet_mesh(file)));
  }
  const std::string cup = std::string(FEM_SOURCE_DIR) + "/case/generate_mesh/coffee_cup.txt";
  EXPECT_NO_THROW(check_boundary_list(cup, quiet_mesh(cup)));
}

TEST(MeshSoundness, ACaseRunRefusesAMeshThatLeavesOuterEdgesOut)
{
  ScratchDir dir;
  dir.Write("mesh.txt", "4 2 2 3\n0 0\n1 0\n0 1\n1 1\n1 2 3\n2 4 3\n3\n1 2\n2 4\n4 3\n0 1\n0 1\n0 1\n");
  const std::string file = dir.Write("case.json", R"({"mesh": "mesh.txt",
    "boundary": [{"where": "outer", "type": "dirichlet", "value": 1}], "time": {"step": 1, "end": 1}})");
  // Both streams are captured from before the run, as the error line is compared in full.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_guarded([&] { return RunCaseFile(file); });
  // The text is not needed, but this call ends the capture; GoogleTest allows only one at a time
  // per stream, and later tests start their own.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, EXIT_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            dir.File("mesh.txt") + ": edge of nodes 1 and 3: is a side of element 1 only, so on the "
            "outer boundary, but the boundary edge list does not hold it (3 outer edges listed, "
            "the mesh has 4)\n");
}

TEST(MeshSoundness, TextAfterTheLastEntryIsRefused)
{
  const std::string mesh = square_mesh("1 1");
  const std::vector<MeshCase> cases = {
      {"garbage after the boundary edges", mesh + "garbage\n",
       "line 17: unexpected text after the boundary edges: found \"garbage\""},
      {"a number too many", mesh + "\n\n0 1\n", "line 19: unexpected text after the boundary edges: found \"0\""},
      {"after a carriage return alone", std::string("4 2 2 3\r0 0\r1 0\r0 1\r1 1\r1 2 3\r2 4 3\r0\rx"),
       "line 9: unexpected text after the boundary edges: found \"x\""},
      {"a line number after CR-only lines", with_line_ends(square_mesh("1 z"), "\r"),
       "line 5: coordinate 2 of node 4: expected a finite real number, found \"z\""},
      {"a line number after CR LF lines", with_line_ends(square_mesh("1 z"), "\r\n"),
       "line 5: coordinate 2 of node 4: expected a finite real number, found \"z\""},
  };
  ScratchDir dir;
  for (const MeshCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("mesh.txt", c.content);
    EXPECT_INPUT_ERROR(Mesh mesh(file), file + ": " + c.message);
  }
  const std::string file = dir.Write("mesh.txt", mesh);
  for (const auto &[subdomains, message] : std::vector<std::pair<std::string, std::string>>{
           {"2\n1 1\n", ""},
           {"2\n1 1 1\n", "line 2: unexpected text after the subdomain of the last element (2): found \"1\""},
           {"2\n1\r1\rend", "line 4: unexpected text after the subdomain of the last element (2): found \"end\""}}) {
    const std::string sd = dir.Write("sd.txt", subdomains);
    if (message.empty())
      EXPECT_NO_THROW(fem::RequireNothingAfterSubdomains(sd, 2));
    else
      EXPECT_INPUT_ERROR(fem::RequireNothingAfterSubdomains(sd, 2), sd + ": " + message);
  }
}

TEST(MeshSoundness, ACaseRunRefusesExtraSubdomainEntries)
{
  ScratchDir dir;
  dir.Write("mesh.txt", square_mesh("1 1"));
  dir.Write("sd.txt", "2\n1 1\n1\n");
  const std::string file = dir.Write("case.json", R"({"mesh": "mesh.txt", "subdomains": "sd.txt",
    "time": {"step": 1, "end": 1}})");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_guarded([&] { return RunCaseFile(file); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, EXIT_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            dir.File("sd.txt") + ": line 3: unexpected text after the subdomain of the last element (2): found \"1\"\n");
}

} // namespace
