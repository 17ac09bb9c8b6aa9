// Malformed, missing or unreadable mesh and subdomain files are refused with
// an InputError naming the file, the line and the entry.
#include "input_error_check.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

// The two-triangle mesh, one line per entry of the vector (line 1 = header).
const std::vector<std::string> base_lines = {
    "4 2 2 3", "0 0", "1 0", "0 1", "1 1", "1 2 3", "2 4 3", "4",
    "1 2",     "2 4", "4 3", "3 1", "0 1", "0 1", "0 1", "0 1",
};

// The base file with the given lines (1-based) replaced.
std::string with_lines(const std::map<int, std::string> &replaced)
{
  // The map is keyed by line number while base_lines is indexed from 0, hence the shift by one:
  // key 4 replaces base_lines[3], the coordinates of node 3. A key outside 1 ... 16 matches no
  // line and has no effect. Each line, the last one included, gets its newline here, so
  // replacements are given without one.
  std::string text;
  for (std::size_t k = 0; k < base_lines.size(); ++k) {
    const auto it = replaced.find(static_cast<int>(k) + 1);
    text += (it == replaced.end() ? base_lines[k] : it->second) + "\n";
  }
  return text;
}

// The first n lines of the base file.
std::string first_lines(std::size_t n)
{
  std::string text;
  for (std::size_t k = 0; k < n; ++k) text += base_lines[k] + "\n";
  return text;
}

// One row of a table of refused files, used for mesh files and for subdomain files. The message
// leaves out the file name because the scratch path is known only once the file is written; the
// loops put it in front.
struct ReaderCase {
  const char *name;
  std::string content;
  std::string message; // what follows "<file>: "
};

} // namespace

// Expected messages are of two kinds. An entry that cannot be accepted while reading is reported
// with its line, its role and the text found. A fault that shows only when entries are taken
// together, such as a repeated vertex or a node without an element, is reported by element, node
// or boundary edge number and has no line.
TEST(MeshReaderErrors, MalformedMeshFiles)
{
  // Four nodes and two elements need 8 + 6 + 1 = 15 further numbers, and the header is refused if
  // the rest of the file is too short to hold them. The long decimals fill 52 characters, room
  // enough for 15 numbers, so reading goes on to the missing third node. With "0 0" and "1 0" the
  // header message would come first.
  const std::string long_coordinates = "4 2 2 3\n0.0000000000 0.0000000000\n"
                                       "1.0000000000 0.0000000000\n";
  // The size limits follow from one number per two characters. After the base header 63 characters
  // remain, at most 32 numbers, while 40000 nodes and 2 elements need 80000 + 6 + 1. After the
  // boundary edge count 33 remain, at most 17, while 100 edges need 4 each. The case ending in "0
  // " still has room for the 16 numbers of four edges, so it fails at the last entry instead.
  // Nodes 1 and 4 lie on opposite corners, as the triangles share side 2 3. The pair "2 1" counts
  // as a repeat of "1 2": direction does not matter.
  const std::vector<ReaderCase> cases = {
      {"empty file", "",
       "line 1: header entry 1 (nnode): expected a node count in 0 ... 715827882, found end of file"},
      {"non-numeric header entry", with_lines({{1, "4 2 two 3"}}),
       "line 1: header entry 3 (nelem): expected an element count in 0 ... 536870911, found \"two\""},
      {"negative node count", with_lines({{1, "-4 2 2 3"}}),
       "line 1: header entry 1 (nnode): expected a node count in 0 ... 715827882, found \"-4\""},
      {"negative element count", with_lines({{1, "4 2 -2 3"}}),
       "line 1: header entry 3 (nelem): expected an element count in 0 ... 536870911, found \"-2\""},
      {"unsupported element type", with_lines({{1, "4 2 2 4"}}),
       "line 1: header entries 2 and 4 (ndim, nvert_e): expected 2 3 (triangles) or 3 4 "
       "(tetrahedra), found 2 4"},
      {"tetrahedral mesh", "4 3 1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n",
       "holds a tetrahedral mesh (ndim 3); a mesh is built from a triangle mesh file (ndim 2, "
       "nvert_e 3) only"},
      {"header entry beyond int", with_lines({{1, "4 2 2 99999999999"}}),
       "line 1: header entry 4 (nvert_e): expected an integer in -2147483648 ... 2147483647, "
       "found \"99999999999\""},
      {"node count too large for the file", with_lines({{1, "40000 2 2 3"}}),
       "line 1: header: 40000 nodes and 2 elements need 80007 further numbers, but the rest of "
       "the file holds at most 32"},
      {"file ends inside the coordinates", long_coordinates,
       "line 4: coordinate 1 of node 3: expected a finite real number, found end of file"},
      {"non-numeric coordinate", with_lines({{4, "0 abc"}}),
       "line 4: coordinate 2 of node 3: expected a finite real number, found \"abc\""},
      {"coordinate with trailing garbage", with_lines({{3, "1x 0"}}),
       "line 3: coordinate 1 of node 2: expected a finite real number, found \"1x\""},
      {"non-finite coordinate", with_lines({{5, "nan 1"}}),
       "line 5: coordinate 1 of node 4: expected a finite real number, found \"nan\""},
      {"node number 0 in an element", with_lines({{7, "2 0 3"}}),
       "line 7: vertex 2 of element 2: expected a node number in 1 ... 4, found \"0\""},
      {"node number above the node count", with_lines({{6, "1 2 5"}}),
       "line 6: vertex 3 of element 1: expected a node number in 1 ... 4, found \"5\""},
      {"real as node number", with_lines({{6, "1 2.0 3"}}),
       "line 6: vertex 2 of element 1: expected a node number in 1 ... 4, found \"2.0\""},
      {"repeated vertex", with_lines({{6, "1 3 3"}}),
       "element 1: node 3 is given twice among its vertices"},
      {"no elements", "3 2 0 3\n0 0\n1 0\n0 1\n0\n", "the mesh has no elements"},
      {"node of no element", "4 2 1 3\n0 0\n1 0\n0 1\n1 1\n1 2 3\n0\n", "node 4 belongs to no element"},
      {"file ends before the boundary edge count", first_lines(7),
       "line 8: boundary edge count: expected a boundary edge count in 0 ... 1073741823, found "
       "end of file"},
      {"negative boundary edge count", with_lines({{8, "-1"}}),
       "line 8: boundary edge count: expected a boundary edge count in 0 ... 1073741823, found "
       "\"-1\""},
      {"boundary edge count too large for the file", with_lines({{8, "100"}}),
       "line 8: 100 boundary edges need 400 further numbers, but the rest of the file holds at "
       "most 17"},
      {"boundary node above the node count", with_lines({{10, "2 5"}}),
       "line 10: end node 2 of boundary edge 2: expected a node number in 1 ... 4, found \"5\""},
      {"boundary node 0", with_lines({{9, "0 2"}}),
       "line 9: end node 1 of boundary edge 1: expected a node number in 1 ... 4, found \"0\""},
      {"file ends inside the side subdomains", first_lines(15) + "0 ",
       "line 16: side subdomain 2 of boundary edge 4: expected a subdomain number (0 = outside) "
       "in 0 ... 1000000, found end of file"},
      {"negative side subdomain", with_lines({{13, "-1 1"}}),
       "line 13: side subdomain 1 of boundary edge 1: expected a subdomain number (0 = outside) "
       "in 0 ... 1000000, found \"-1\""},
      {"side subdomain too large", with_lines({{14, "0 1000001"}}),
       "line 14: side subdomain 2 of boundary edge 2: expected a subdomain number (0 = outside) "
       "in 0 ... 1000000, found \"1000001\""},
      {"boundary pair that is no element side", with_lines({{9, "1 4"}}),
       "boundary edge 1 (nodes 1 4) is not a side of any element"},
      {"repeated boundary pair", with_lines({{10, "2 1"}}),
       "boundary edge 2 (nodes 2 1) repeats boundary edge 1"},
  };

  // One directory serves the whole table; the cases write to the same file name one after the
  // other, so the expected path is the same throughout.
  ScratchDir dir;
  for (const ReaderCase &c : cases) {
    // All rows fail at the same source line, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(c.name);
    const std::string file = dir.Write("mesh.txt", c.content);
    // The constructor itself has to throw, so the mesh is declared inside the checked statement.
    // The expected text is the complete message, file name included.
    EXPECT_INPUT_ERROR(Mesh mesh(file), file + ": " + c.message);
  }
}

TEST(MeshReaderErrors, MalformedSubdomainFiles)
{
  const std::vector<ReaderCase> cases = {
      {"empty file", "",
       "line 1: element count: expected an element count in 0 ... 2147483647, found end of file"},
      {"negative element count", "-2\n1 1\n",
       "line 1: element count: expected an element count in 0 ... 2147483647, found \"-2\""},
      {"file ends inside the subdomains", "2\n1\n",
       "line 3: subdomain of element 2: expected a subdomain number in 1 ... 1000000, found end "
       "of file"},
      {"non-numeric subdomain", "2\n1 x\n",
       "line 2: subdomain of element 2: expected a subdomain number in 1 ... 1000000, found \"x\""},
      {"subdomain 0 (outside) for an element", "2\n0 1\n",
       "line 2: subdomain of element 1: expected a subdomain number in 1 ... 1000000, found \"0\""},
      {"element count other than the mesh's", "3\n1 1 1\n",
       "line 1: element count: expected the mesh's 2 elements, found \"3\""},
  };

  ScratchDir dir;
  // The mesh file is a good one, so the refusal can come only from the second file, and the
  // message has to name that one.
  const std::string mesh_file = data_file("two_triangles.txt");
  for (const ReaderCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.Write("sd.txt", c.content);
    EXPECT_INPUT_ERROR(Mesh mesh(mesh_file, file), file + ": " + c.message);
  }
}

TEST(MeshReaderErrors, AnyWhiteSpaceSeparatesNumbers)
{
  ScratchDir dir;
  // The numbers are those of the two-triangle mesh, spread over lines that no longer match its
  // entries, with tabs, carriage returns and no newline after the last number. Reading must go by
  // the order of the numbers alone.
  const std::string file = dir.Write(
      "crlf.txt", "4\t2 2 3\r\n0 0 1 0\r\n0 1\t1 1\r\n1 2 3 2 4 3 4 1 2 2 4 4 3 3 1\r\n"
                  "0 1 0 1 0 1 0 1");
  testing::internal::CaptureStdout();
  const Mesh mesh(file);
  testing::internal::GetCapturedStdout();
  // The file gives the second triangle as 2 4 3, which is 1 3 2 when counted from 0. The
  // constructed mesh lists its vertices in ascending order, 1 2 3, unlike the result of
  // ReadVertexBasedMesh alone in the last test.
  EXPECT_EQ(mesh.GetConnectivity(), (std::vector<int>{0, 1, 2, 1, 2, 3}));
  // The edges are 0 = (0,1), 1 = (0,2), 2 = (1,2), 3 = (1,3), 4 = (2,3), so the boundary pairs 1
  // 2, 2 4, 4 3, 3 1 become 0, 3, 4, 1. Edge 2 is the inner one and is absent.
  EXPECT_EQ(mesh.BoundaryEdges(), (std::vector<int>{0, 3, 4, 1}));
}

TEST(MeshReaderErrors, MissingAndUnreadableFiles)
{
  ScratchDir dir;
  const std::string directory = dir.path().string();
  const std::string mesh_file = data_file("two_triangles.txt");
  EXPECT_INPUT_ERROR(Mesh mesh("/nonexistent/cup.txt"), "/nonexistent/cup.txt: cannot open the mesh file");
  // A directory exists but gives no data, which must be reported as a failure to read and not as a
  // failure to open.
  EXPECT_INPUT_ERROR(Mesh mesh(directory), directory + ": cannot read the mesh file");
  EXPECT_INPUT_ERROR(Mesh mesh(mesh_file, "/nonexistent/cup_sd.txt"),
                     "/nonexistent/cup_sd.txt: cannot open the subdomain file");
  EXPECT_INPUT_ERROR(Mesh mesh(mesh_file, directory), directory + ": cannot read the subdomain file");
}

TEST(MeshReaderErrors, RefusedFileLeavesTheMeshAsItWas)
{
  ScratchDir dir;
  const std::string bad = dir.Write("bad.txt", with_lines({{4, "0 abc"}}));
  MeshProbe mesh;
  testing::internal::CaptureStdout();
  // The reader is called on an existing object, because a constructor that throws would leave no
  // mesh to look at.
  mesh.ReadVertexBasedMesh(data_file("two_triangles.txt"));
  testing::internal::GetCapturedStdout();
  EXPECT_INPUT_ERROR(mesh.ReadVertexBasedMesh(bad),
                     bad + ": line 4: coordinate 2 of node 3: expected a finite real number, found \"abc\"");
  EXPECT_EQ(mesh.Nnodes(), 4);
  // The vertices are still in file order here, 2 4 3 as 1 3 2: this is the state directly after
  // reading.
  EXPECT_EQ(mesh.GetConnectivity(), (std::vector<int>{0, 1, 2, 1, 3, 2}));
}
