// Result files, viewer start and debug prints of a mesh: the exact bytes of
// every writer, their failures, the viewer fallback, and a real VTK reader.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sstream>
#include <unistd.h>

using DV = std::vector<double>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
namespace fs = std::filesystem;

namespace {

// Nodes (0,0), (1,0), (0,1) and the element 0, 1, 2.
Mesh one_triangle()
{
  // The first argument is the dimension on which Write_ascii_paraview and Visualize choose their
  // output format.
  Mesh mesh(2, 3, 3, 3);
  // The node count comes from this call and not from the array, so it has to agree with the list
  // assigned next: 3 nodes times 2 coordinates make the 6 values.
  mesh.Resize_Coords(3, 2);
  mesh.GetCoords() = {0, 0, 1, 0, 0, 1};
  mesh.Resize_Connectivity(1, 3);
  // Node numbers in memory start at 0. The Matlab writer adds 1, so this element appears as "1 2
  // 3" there and as "0 1 2" in the VTK and export files.
  mesh.GetConnectivity() = {0, 1, 2};
  // No edge arrays are filled here. DebugEdgeBasedNeedsTheElementEdges depends on that, so
  // deriving edges in this helper would break it.
  return mesh;
}

// Two tetrahedra sharing the face 1, 2, 3.
Mesh two_tetrahedra()
{
  Mesh mesh(3, 4, 4, 6);
  mesh.Resize_Coords(5, 3);
  // Five nodes with x, y, z stored one node after the other. Every node beyond the origin has its
  // own position, so a swapped node or axis changes the expected text.
  mesh.GetCoords() = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  mesh.Resize_Connectivity(2, 4);
  // Four entries per element: the second tetrahedron begins at entry 4 with node 1 and adds node 4
  // to the shared face.
  mesh.GetConnectivity() = {0, 1, 2, 3, 1, 2, 3, 4};
  return mesh;
}

// A mesh with one coordinate per node, which no viewer can show.
Mesh line()
{
  // Only the dimension is out of range. Counts and array sizes agree, so the dimension check is
  // the one that stops the program.
  Mesh mesh(1, 2, 2, 1);
  mesh.Resize_Coords(2, 1);
  mesh.GetCoords() = {0, 1};
  mesh.Resize_Connectivity(1, 2);
  mesh.GetConnectivity() = {0, 1};
  return mesh;
}

// Unlike the meshes built by hand, this one comes with boundary and edge data, which both debug
// prints need.
Mesh two_triangles_from_file()
{
  // Reading a mesh may print to standard output. The capture keeps that text out of the test log
  // and out of the output that a test compares later.
  CaptureStdout();
  Mesh mesh(data_file("two_triangles.txt"));
  // The text is dropped, but the call is required: it ends the capture, and GoogleTest aborts if a
  // test starts a second capture of the same stream while one is active.
  GetCapturedStdout();
  return mesh;
}

// The values show the default stream format with six significant digits: 0.00001 becomes 1e-05 and
// 1.0 / 3 becomes 0.333333. There is one value per node, as the writers demand.
const DV triangle_values = {0.00001, 85, 1.0 / 3};
// Five values for the five nodes. 1234567 has seven digits and is therefore rounded to
// 1.23457e+06, and -2.5 covers the sign.
const DV tetrahedra_values = {18, 85, 0.00001, 1234567, -2.5};

// Runs the statement with standard output on the error stream, so that a
// death test sees both the writer's message and the diagnostic.
void with_stdout_on_stderr(const std::function<void()> &statement)
{
  // Text still buffered in std::cout would otherwise be written after the switch and appear on the
  // error stream ahead of the expected message.
  std::cout.flush();
  // The redirection is not undone, so this helper belongs inside EXPECT_DEATH, where it changes
  // only the child process. EXPECT_DEATH matches the error stream alone and would miss a message
  // on standard output.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  statement();
}


} // namespace

// ---------------------------------------------------------------- exact bytes

struct WriterCase {
  // Goes to SCOPED_TRACE, so that a failed comparison tells which row of the table it came from.
  const char *name;
  // The lambdas capture the meshes and value vectors of the test by reference, so a case must not
  // outlive the test body that built it.
  std::function<void(const std::string &file)> write;
  // The complete file content, including trailing blanks and the presence or absence of a final
  // line feed.
  std::string expected;
};

// Runs every writer on the same path and compares whole files. The writers that choose by
// dimension share their expected string with the direct call, so both ways must give identical
// bytes.
TEST(MeshOutput, WritersGiveExactBytes)
{
  const Mesh triangle = one_triangle();
  const Mesh tetrahedra = two_tetrahedra();
  const Mesh two_triangles = two_triangles_from_file();
  // One value for each of the four nodes of the loaded mesh. They equal the node numbers, which
  // makes a value at the wrong node visible.
  const DV square_values = {0, 1, 2, 3};

  // The plane format has no scalar section: the value takes the place of the third coordinate, so
  // node 1 with value 85 gives "1 0 85". The second number after POLYGONS counts all integers that
  // follow, 1 * (1 + 3) = 4. The text ends without a line feed.
  const std::string triangle_vtk = "# vtk DataFile Version 2.0\n"
                                   "HEAT EQUATION\n"
                                   "ASCII\n"
                                   "DATASET POLYDATA\n"
                                   "POINTS 3 float\n"
                                   "0 0 1e-05\n"
                                   "1 0 85\n"
                                   "0 1 0.333333\n"
                                   "POLYGONS 1 4\n"
                                   "3 0 1 2";
  // The solid format keeps three true coordinates, each followed by a blank, and lists the values
  // under SCALARS. The second number after CELLS is 2 * (1 + 4) = 10, since each row begins with
  // its vertex count. The later lines with 10 are the VTK cell type of a tetrahedron, one per
  // element.
  const std::string tetrahedra_vtk = "# vtk DataFile Version 3.0\n"
                                     "HEAT EQUATION\n"
                                     "ASCII\n"
                                     "DATASET UNSTRUCTURED_GRID\n"
                                     "POINTS 5 float\n"
                                     "0 0 0 \n"
                                     "1 0 0 \n"
                                     "0 1 0 \n"
                                     "0 0 1 \n"
                                     "1 1 1 \n"
                                     "CELLS 2 10\n"
                                     "4 0 1 2 3\n"
                                     "4 1 2 3 4\n"
                                     "CELL_TYPES 2\n"
                                     "10\n"
                                     "10\n"
                                     "CELL_DATA 2\n"
                                     "POINT_DATA 5\n"
                                     "SCALARS temp float\n"
                                     "LOOKUP_TABLE default\n"
                                     "18\n"
                                     "85\n"
                                     "1e-05\n"
                                     "1.23457e+06\n"
                                     "-2.5\n";

  // The first line of a Matlab file holds nodes, dimension, elements and vertices per element, so
  // one triangle gives "3 2 1 3". Coordinates, one-based elements and one value per line follow.
  // For two triangles the polygon size is 2 * (1 + 3) = 8.
  const std::vector<WriterCase> cases = {
      {"Matlab file of one triangle",
       [&](const std::string &file) { triangle.Write_ascii_matlab(file, triangle_values); },
       "3 2 1 3\n0 0 \n1 0 \n0 1 \n1 2 3 \n1e-05\n85\n0.333333\n"},
      {"Matlab file of two tetrahedra",
       [&](const std::string &file) { tetrahedra.Write_ascii_matlab(file, tetrahedra_values); },
       "5 3 2 4\n0 0 0 \n1 0 0 \n0 1 0 \n0 0 1 \n1 1 1 \n1 2 3 4 \n2 3 4 5 \n"
       "18\n85\n1e-05\n1.23457e+06\n-2.5\n"},
      {"2-D VTK file of one triangle",
       [&](const std::string &file) { triangle.Write_ascii_paraview_2D(file, triangle_values); },
       triangle_vtk},
      {"2-D VTK file chosen by dimension",
       [&](const std::string &file) { triangle.Write_ascii_paraview(file, triangle_values); },
       triangle_vtk},
      {"2-D VTK file of two triangles: line feed between polygons only",
       [&](const std::string &file) { two_triangles.Write_ascii_paraview_2D(file, square_values); },
       "# vtk DataFile Version 2.0\nHEAT EQUATION\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
       "0 0 0\n1 0 1\n0 1 2\n1 1 3\nPOLYGONS 2 8\n3 0 1 2\n3 1 2 3"},
      {"3-D VTK file of two tetrahedra",
       [&](const std::string &file) { tetrahedra.Write_ascii_paraview_3D(file, tetrahedra_values); },
       tetrahedra_vtk},
      {"3-D VTK file chosen by dimension",
       [&](const std::string &file) { tetrahedra.Write_ascii_paraview(file, tetrahedra_values); },
       tetrahedra_vtk},
  };

  const ScratchDir dir;
  for (const WriterCase &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use one file name, so each writer meets an existing file and not a fresh one.
    const std::string file = (dir.path() / "result").string();
    // The old content must go: files are truncated.
    dir.Write("result", std::string(4096, 'x'));
    // The 4096 filler bytes are longer than any expected text. A writer that overwrote the file
    // without truncating it would leave a tail of x and fail the comparison.
    c.write(file);
    EXPECT_EQ(file_contents(file), c.expected);
  }
}

// Export_meshtxt takes a base name and appends "_coords.txt" and "_elements.txt" itself. Each file
// starts with its own count, and no nodal values are written.
TEST(MeshOutput, ExportWritesCoordinatesAndZeroBasedElements)
{
  const ScratchDir dir;
  const std::string base = (dir.path() / "mesh").string();

  one_triangle().Export_meshtxt(base);
  EXPECT_EQ(file_contents(base + "_coords.txt"), "3\n0 0 \n1 0 \n0 1 \n");
  // The elements keep the numbering used in memory, in contrast to the Matlab file of the same
  // triangle, which starts at 1.
  EXPECT_EQ(file_contents(base + "_elements.txt"), "1\n0 1 2 \n");

  // Exports to the same base name again, so content appended to the first export would show up in
  // the comparison.
  two_tetrahedra().Export_meshtxt(base);
  EXPECT_EQ(file_contents(base + "_coords.txt"), "5\n0 0 0 \n1 0 0 \n0 1 0 \n0 0 1 \n1 1 1 \n");
  EXPECT_EQ(file_contents(base + "_elements.txt"), "2\n0 1 2 3 \n1 2 3 4 \n");
}

// ---------------------------------------------------------------- writer failures

struct FailureCase {
  const char *name;
  // The path is an argument because the same kind of case is run once with a path that can be
  // opened and once with one that cannot.
  std::function<void(const std::string &file)> write;
  std::string output; // on standard output before the diagnostic
  // The text after "precondition failed: ", made of the condition, the function and the module.
  std::string diagnostic;
};

// Two groups of failures: a vector of the wrong length, which must be noticed before any file
// exists, and a path that cannot be opened, which gives a message on standard output followed by
// the diagnostic.
TEST(MeshOutput, WriterFailuresStopWithMessage)
{
  const Mesh triangle = one_triangle();
  const Mesh tetrahedra = two_tetrahedra();
  // Two zeros, too short for both the 3 nodes of the triangle and the 5 nodes of the tetrahedra.
  const DV short_values(2);
  // The parent directory does not exist, and opening a file for writing does not create
  // directories, so the open fails.
  const std::string unopenable = "/nonexistent-directory/uv.txt";
  const std::string not_opened = "\nFile " + unopenable + " has not been opened.\n\n";

  // The last case calls the writer that chooses by dimension, yet its diagnostic names
  // Write_ascii_paraview_3D: the length is checked in the chosen writer and not in the function
  // that selects it.
  const std::vector<FailureCase> cases = {
      {"Matlab file, short vector",
       [&](const std::string &file) { triangle.Write_ascii_matlab(file, short_values); }, "",
       "static_cast<int>(v.size()) == Nnodes() in Mesh::Write_ascii_matlab (geom)"},
      {"2-D VTK file, short vector",
       [&](const std::string &file) { triangle.Write_ascii_paraview_2D(file, short_values); }, "",
       "static_cast<int>(v.size()) == Nnodes() in Mesh::Write_ascii_paraview_2D (geom)"},
      {"3-D VTK file, short vector",
       [&](const std::string &file) { tetrahedra.Write_ascii_paraview_3D(file, short_values); },
       "", "static_cast<int>(v.size()) == Nnodes() in Mesh::Write_ascii_paraview_3D (geom)"},
      {"VTK file by dimension, short vector",
       [&](const std::string &file) { tetrahedra.Write_ascii_paraview(file, short_values); }, "",
       "static_cast<int>(v.size()) == Nnodes() in Mesh::Write_ascii_paraview_3D (geom)"},
  };
  const ScratchDir dir;
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / "never-written").string();
    // EXPECT_DEATH reads its second argument as a regular expression. The diagnostics are full of
    // parentheses and other special characters, so they pass through quoted to be matched
    // literally.
    EXPECT_DEATH(c.write(file), quoted("precondition failed: " + c.diagnostic));
    // The length is checked before the file is opened.
    EXPECT_FALSE(fs::exists(file));
  }

  // These vectors have the right length, so the length check passes and the failed open is what
  // stops the writer. The export case ignores the path it is given, because its message must
  // contain the base name plus "_coords.txt".
  const std::vector<FailureCase> unopened = {
      {"Matlab file",
       [&](const std::string &file) { triangle.Write_ascii_matlab(file, triangle_values); },
       not_opened, "out.is_open() in Mesh::Write_ascii_matlab (geom)"},
      {"2-D VTK file",
       [&](const std::string &file) { triangle.Write_ascii_paraview_2D(file, triangle_values); },
       not_opened, "out.is_open() in Mesh::Write_ascii_paraview_2D (geom)"},
      {"3-D VTK file",
       [&](const std::string &file) {
         tetrahedra.Write_ascii_paraview_3D(file, tetrahedra_values);
       },
       not_opened, "out.is_open() in Mesh::Write_ascii_paraview_3D (geom)"},
      {"mesh export",
       [&](const std::string &) { triangle.Export_meshtxt("/nonexistent-directory/mesh"); },
       "\nFile /nonexistent-directory/mesh_coords.txt has not been opened.\n\n",
       "out.is_open() in Mesh::Export_meshtxt (geom)"},
  };
  for (const FailureCase &c : unopened) {
    SCOPED_TRACE(c.name);
    // The pattern is one string, so the message has to come directly before the diagnostic. That
    // works only with standard output sent to the error stream.
    EXPECT_DEATH(with_stdout_on_stderr([&] { c.write(unopenable); }),
                 quoted(c.output + "precondition failed: " + c.diagnostic));
  }
}

// The two export files are opened one after the other. When the second cannot be opened, the first
// must already be complete on disk.
TEST(MeshOutput, ExportLeavesCoordinatesWhenElementsFileFails)
{
  const ScratchDir dir;
  const std::string base = (dir.path() / "mesh").string();
  // A directory cannot be opened as a file.
  fs::create_directory(base + "_elements.txt");
  // The export runs in the child process of the death test, but both processes see the same
  // directory, so the coordinates file can be read afterwards.
  EXPECT_DEATH(with_stdout_on_stderr([&] { one_triangle().Export_meshtxt(base); }),
               quoted("\nFile " + base + "_elements.txt has not been opened.\n\n"
                            "precondition failed: out.is_open() in Mesh::Export_meshtxt (geom)"));
  EXPECT_EQ(file_contents(base + "_coords.txt"), "3\n0 0 \n1 0 \n0 1 \n");
}

// GetCoords and GetConnectivity hand out references, so a caller can change an array without
// changing the counts. The writers must detect this before they index the arrays.
TEST(MeshOutput, InconsistentArraysStopTheWriters)
{
  const ScratchDir dir;
  const std::string file = (dir.path() / "result").string();
  Mesh short_coords = one_triangle();
  // Leaves 5 coordinates where 3 nodes times 2 dimensions require 6.
  short_coords.GetCoords().pop_back();
  Mesh short_elements = one_triangle();
  // Leaves 2 entries where 1 element times 3 vertices requires 3. The coordinates stay intact, so
  // only the connectivity check can fail.
  short_elements.GetConnectivity().pop_back();

  // The value vector has the right length, so this call gets past the length check and reaches the
  // check of the coordinates.
  EXPECT_DEATH(short_coords.Write_ascii_matlab(file, triangle_values),
               quoted("precondition failed: static_cast<int>(_xc.size()) == Nnodes() * Ndims() in "
                      "Mesh::Write_ascii_matlab (geom)"));
  EXPECT_DEATH(short_elements.Write_ascii_paraview_2D(file, triangle_values),
               quoted("precondition failed: static_cast<int>(_ia.size()) == Nelems() * NverticesElement() in "
                      "Mesh::Write_ascii_paraview_2D (geom)"));
  // A plane mesh is passed to the 3-D writer on purpose. The expected diagnostic is the one about
  // connectivity, so no dimension check may stop the writer earlier.
  EXPECT_DEATH(short_elements.Write_ascii_paraview_3D(file, triangle_values),
               quoted("precondition failed: static_cast<int>(_ia.size()) == Nelems() * NverticesElement() in "
                      "Mesh::Write_ascii_paraview_3D (geom)"));
  // The export uses the given path as a base name, so its coordinates end up in
  // "result_coords.txt".
  EXPECT_DEATH(short_elements.Export_meshtxt(file),
               quoted("precondition failed: static_cast<int>(_ia.size()) == Nelems() * NverticesElement() in "
                      "Mesh::Export_meshtxt (geom)"));
  // The coordinates file is complete before the elements file is begun.
  EXPECT_EQ(file_contents(file + "_coords.txt"), "3\n0 0 \n1 0 \n0 1 \n");
}

// Both functions that choose by dimension accept only 2 and 3. For other meshes they print a
// message and then stop on the same condition.
TEST(MeshOutput, WrongDimensionStopsWithMessage)
{
  const Mesh mesh = line();
  // One value per node of the line, so the dimension is the only thing wrong with the calls.
  const DV v = {1, 2};
  EXPECT_DEATH(with_stdout_on_stderr([&] { mesh.Visualize(v); }),
               quoted("## 3D Visualization : Wrong dimension.\n"
                            "precondition failed: Ndims() == 2 || Ndims() == 3 in "
                            "Mesh::Visualize (geom)"));
  // This message contains the line of the source file that prints it. The digits are matched by a
  // pattern, so that edits to that file do not break the test.
  EXPECT_DEATH(with_stdout_on_stderr([&] { mesh.Write_ascii_paraview("uv.vtk", v); }),
               quoted("## 3D Visualization : Wrong dimension [geom.output.cpp:") + "[0-9]+" +
                   quoted("]\nprecondition failed: Ndims() == 2 || Ndims() == 3 in "
                          "Mesh::Write_ascii_paraview (geom)"));
}

// ---------------------------------------------------------------- viewers

TEST(MeshOutput, VisualizeWithoutOctaveWritesResultAndGoesOn)
{
  // Visualize takes no path and its result is looked up under this directory, so the object has to
  // exist before the call and stay alive until the files are read.
  const NoViewerDir dir;
  const Mesh mesh = one_triangle();
  CaptureStdout();
  // A viewer that does not start is not an error: the call must return, leaving a hint on standard
  // output and the result file.
  mesh.Visualize(triangle_values);
  EXPECT_EQ(GetCapturedStdout(), "\nCheck path to Matlab/octave on your system\n\n");
  // The same bytes as Write_ascii_matlab gives for this mesh and these values. A plane mesh goes
  // through the Matlab format, hence no VTK file.
  EXPECT_EQ(file_contents(dir.path() / "uv.txt"), "3 2 1 3\n0 0 \n1 0 \n0 1 \n1 2 3 \n1e-05\n85\n0.333333\n");
  EXPECT_FALSE(fs::exists(dir.path() / "uv.vtk"));
}

// The solid counterpart of the previous test: the result goes to a VTK file, and the printed text
// contains a source line number that is cut out and checked separately.
TEST(MeshOutput, VisualizeWithoutParaviewWritesVtkAndGoesOn)
{
  const NoViewerDir dir;
  const Mesh mesh = two_tetrahedra();
  CaptureStdout();
  mesh.Visualize(tetrahedra_values);
  const std::string output = GetCapturedStdout();
  const std::string head = "## 3D Visualization.\n## Try it with Paraview  [geom.output.cpp:";
  const std::string tail = "]\n\nCheck path to paraview on your system\n\n";
  // Has to be an assertion that ends the test: the sizes are unsigned, so the subtractions below
  // would wrap around for a shorter output. Strictly greater also means that at least one
  // character lies between head and tail.
  ASSERT_GT(output.size(), head.size() + tail.size()) << output;
  EXPECT_EQ(output.substr(0, head.size()), head) << output;
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail) << output;
  // What remains between head and tail is the line number. The variable hides the mesh helper of
  // the same name inside this test.
  const std::string line = output.substr(head.size(), output.size() - head.size() - tail.size());
  EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << output;

  // Written under a different name, because writing to uv.vtk would replace the file that
  // Visualize produced and compare it with itself.
  const std::string reference = (dir.path() / "reference.vtk").string();
  mesh.Write_ascii_paraview_3D(reference, tetrahedra_values);
  EXPECT_EQ(file_contents(dir.path() / "uv.vtk"), file_contents(reference));
  EXPECT_FALSE(fs::exists(dir.path() / "uv.txt"));
}

// ---------------------------------------------------------------- debug prints

TEST(MeshOutput, DebugPrintsVertexArrays)
{
  // The mesh is loaded before the capture starts, since the helper runs a capture of its own and
  // two cannot overlap.
  const Mesh mesh = two_triangles_from_file();
  CaptureStdout();
  mesh.Debug();
  // The boundary is a flat list of vertex pairs: 0-1, 1-3, 2-3 and 0-2 are the four sides of the
  // square. The diagonal 1-2 is shared by both triangles and does not appear.
  EXPECT_EQ(GetCapturedStdout(),
            "\n ############### Debug  M E S H  ###################\n"
            "\n ...............    Coordinates       ...................\n"
            "0 : 0  0  \n1 : 1  0  \n2 : 0  1  \n3 : 1  1  \n"
            "\n ...............    Elements        ...................\n"
            "0 : 0  1  2  \n1 : 1  2  3  \n"
            "\n ...............    Boundary (vertices)    .................\n"
            " _bedges : 0  1  1  3  2  3  0  2  \n");
}

TEST(MeshOutput, DebugEdgeBasedPrintsEdgeArrays)
{
  const Mesh mesh = two_triangles_from_file();
  CaptureStdout();
  mesh.DebugEdgeBased();
  // Five edges with two vertices each give the size 10. Element 1 consists of edges 3, 2 and 4,
  // that is 1-3, 1-2 and 2-3, and shares edge 2 with element 0. The boundary edges 0, 3, 4, 1
  // follow the order of the vertex pairs in the previous test. Coordinates have no trailing blanks
  // here, unlike in Debug.
  EXPECT_EQ(GetCapturedStdout(),
            "\n ############### Debug  M E S H  (edge based) ###################\n"
            "\n ...............    Coordinates       ...................\n"
            "0 : 0  0\n1 : 1  0\n2 : 0  1\n3 : 1  1\n"
            "\n ...............    edges        ...................\n"
            "_edges.size(): 10\n"
            "_nedge: 5\n"
            "0 : 0  1  \n1 : 0  2  \n2 : 1  2  \n3 : 1  3  \n4 : 2  3  \n"
            "\n ...............    Elements (edges)    .................\n"
            "0 : 0  1  2  \n1 : 3  2  4  \n"
            "\n ...............    Boundary (edges)    .................\n"
            "_ebedges.size(): 4\n"
            " _ebedges : 0  3  4  1  \n");
}

TEST(MeshOutput, DebugEdgeBasedNeedsTheElementEdges)
{
  // A mesh with elements but no edge data.
  const Mesh mesh = one_triangle();
  // The check compares 0 stored element edges with 3 * 1 = 3 required ones.
  EXPECT_DEATH(mesh.DebugEdgeBased(),
               quoted("precondition failed: static_cast<int>(_ea.size()) == _nedge_e * _nelem in "
                      "Mesh::DebugEdgeBased (geom)"));
}

// ---------------------------------------------------------------- external readers

namespace {

// Prints what VTK's legacy readers see in each (kind, file) pair of its
// arguments; fails on any reader error. One interpreter for all files, as
// importing vtk takes most of the time.
const char *vtk_summary_script = R"(
import sys, vtk
args = sys.argv[1:]
for kind, name in zip(args[0::2], args[1::2]):
    reader = vtk.vtkPolyDataReader() if kind == "2d" else vtk.vtkUnstructuredGridReader()
    reader.SetFileName(name)
    reader.Update()
    if reader.GetErrorCode() != 0:
        sys.exit("%s: reader error %d" % (name, reader.GetErrorCode()))
    data = reader.GetOutput()
    print(kind, "points", data.GetNumberOfPoints())
    for i in range(data.GetNumberOfPoints()):
        print("point", " ".join("%g" % c for c in data.GetPoint(i)))
    print("cells", data.GetNumberOfCells())
    for i in range(data.GetNumberOfCells()):
        cell = data.GetCell(i)
        ids = cell.GetPointIds()
        print("cell", cell.GetCellType(),
              " ".join(str(ids.GetId(j)) for j in range(ids.GetNumberOfIds())))
    scalars = data.GetPointData().GetScalars()
    if scalars is not None:
        print("scalars", scalars.GetName(),
              " ".join("%g" % scalars.GetValue(i) for i in range(scalars.GetNumberOfTuples())))
)";

} // namespace

// The byte comparisons above only fix the text. Here an independent reader confirms that both
// formats are understood as the intended points, cells and values.
TEST(MeshOutput, VtkReaderReadsBothFiles)
{
  const std::optional<std::string> python = python_with_vtk();
  if (!python) GTEST_SKIP() << "no Python interpreter with the vtk module (python3-vtk9)";

  const ScratchDir dir;
  // Write returns the path of the new file, which goes straight into the command line.
  const std::string script = dir.Write("summary.py", vtk_summary_script);
  const std::string plane = (dir.path() / "plane.vtk").string();
  // The values must come back as z coordinates, for example 85 at node 2 as "point 0 1 85".
  two_triangles_from_file().Write_ascii_paraview_2D(plane, {0.5, 1e-05, 85, 3});
  const std::string solid = (dir.path() / "solid.vtk").string();
  two_tetrahedra().Write_ascii_paraview_3D(solid, tetrahedra_values);

  const std::string out = (dir.path() / "summary.out").string();
  // The script reads its arguments in pairs of kind and file. The order of the redirections
  // matters: "2>&1" comes last so that Python errors also land in the file shown on failure.
  const std::string command =
      *python + " " + script + " 2d " + plane + " 3d " + solid + " >" + out + " 2>&1";
  // A reader error ends the script with a nonzero status, and the test stops here with its output.
  // The summary then has a scalars line for the solid only, because the plane file holds no point
  // data.
  ASSERT_EQ(std::system(command.c_str()), 0) << file_contents(out);
  // VTK cell types 5 and 10: triangle and tetrahedron.
  EXPECT_EQ(file_contents(out), "2d points 4\n"
                           "point 0 0 0.5\npoint 1 0 1e-05\npoint 0 1 85\npoint 1 1 3\n"
                           "cells 2\n"
                           "cell 5 0 1 2\ncell 5 1 2 3\n"
                           "3d points 5\n"
                           "point 0 0 0\npoint 1 0 0\npoint 0 1 0\npoint 0 0 1\npoint 1 1 1\n"
                           "cells 2\n"
                           "cell 10 0 1 2 3\ncell 10 1 2 3 4\n"
                           "scalars temp 18 85 1e-05 1.23457e+06 -2.5\n");
}

// Runs the real viewer script on the file that Visualize writes and checks that an image results.
TEST(MeshOutput, OctaveScriptDrawsResultFile)
{
  // The exit status is 1 if the list of toolkits is empty, and the shell also reports a nonzero
  // status if octave is not found, so one test covers both reasons to skip.
  if (std::system("octave --eval 'exit(isempty(available_graphics_toolkits()))' "
                  ">/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no octave with a graphics toolkit on PATH";

  const ScratchDir dir;
  fs::copy_file(std::string(FEM_SOURCE_DIR) + "/case/solid/visualize_results.m",
                dir.path() / "visualize_results.m");
  const Mesh mesh = two_triangles_from_file();
  // Remembered because the working directory belongs to the whole process and would otherwise stay
  // changed for the tests that follow.
  const fs::path old_dir = fs::current_path();
  // Visualize has no path argument, so the copied script, the result and the image meet in the
  // current directory.
  fs::current_path(dir.path());
  CaptureStdout();
  mesh.Visualize({18, 85, 50, 20});
  const std::string output = GetCapturedStdout();
  // Restored before the first check, so that a failing check cannot leave the process in the
  // scratch directory.
  fs::current_path(old_dir);

  // The hint about the path is printed only when the viewer could not be run, so its absence shows
  // that octave was started successfully.
  EXPECT_EQ(output.find("Check path"), std::string::npos) << output;
  const std::string png = file_contents(dir.path() / "uv.png");
  // These are the eight signature bytes of every PNG file. An empty file yields an empty string
  // here and fails the comparison without an exception.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}
