// tools/rectangle-mesh: the files it writes, read back by the solver's mesh
// reader and measured independently, the program that writes them and the
// input it refuses.
#include "rectangle_mesh.h"

#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The program is taken from the build tree. The path must be absolute because run() changes
// directory before starting it.
const fs::path tool = fs::path(FEM_BINARY_DIR) / "tools" / "rectangle-mesh" / "rectangle-mesh";

// Binary mode keeps line ends as written, which the byte-for-byte comparisons of mesh files below
// depend on. A file that cannot be opened yields an empty string.
std::string contents(const fs::path &file)
{
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Mesh read_mesh(const fs::path &mesh_file, const fs::path &subdomain_file)
{
  // Keeps whatever the mesh constructor prints out of the test log. GoogleTest allows one stdout
  // capture at a time, so each must be ended by GetCapturedStdout before the next call starts
  // another.
  CaptureStdout();
  Mesh mesh(mesh_file.string(), subdomain_file.string());
  GetCapturedStdout();
  return mesh;
}

struct Rectangle {
  // Becomes the suffix of the test name, so it must be unique among the instances and consist of
  // letters, digits and underscores.
  const char *name;
  double x0, x1, y0, y1;
  int nx, ny;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Rectangle. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Rectangle &r, std::ostream *os) { *os << r.name; }

class RectangleMesh : public testing::TestWithParam<Rectangle>
{
};

} // namespace

TEST_P(RectangleMesh, ReadsBackWithItsAreaBoundaryAndRightAngles)
{
  const Rectangle r = GetParam();
  const double w = r.x1 - r.x0, h = r.y1 - r.y0;
  const ScratchDir dir;
  WriteRectangleMesh((dir.path() / "r.txt").string(), (dir.path() / "r_sd.txt").string(), r.x0, r.x1, r.y0, r.y1,
                     r.nx, r.ny);
  const Mesh mesh = read_mesh(dir.path() / "r.txt", dir.path() / "r_sd.txt");
  // The nodes form a grid with one more line than cells each way, and each cell is cut into two
  // triangles: 7 by 9 cells give 8 * 10 = 80 nodes and 126 triangles. A mismatch ends the test
  // before the loops index by these counts.
  ASSERT_EQ(mesh.Nnodes(), (r.nx + 1) * (r.ny + 1));
  ASSERT_EQ(mesh.Nelems(), 2 * r.nx * r.ny);
  // Coordinates are interleaved, node k having x at 2k and y at 2k + 1; the connectivity holds
  // three node numbers per triangle.
  const std::vector<double> &xc = mesh.GetCoords();
  const std::vector<int> &ia = mesh.GetConnectivity();

  // The extent is exactly the rectangle's.
  double xmin = xc[0], xmax = xc[0], ymin = xc[1], ymax = xc[1];
  for (int k = 0; k < mesh.Nnodes(); ++k) {
    xmin = std::min(xmin, xc[2 * k]), xmax = std::max(xmax, xc[2 * k]);
    ymin = std::min(ymin, xc[2 * k + 1]), ymax = std::max(ymax, xc[2 * k + 1]);
  }
  // These compare exactly, without a tolerance, because adjoining rectangles can only share side
  // nodes if both reach the same double.
  EXPECT_EQ(xmin, r.x0);
  EXPECT_EQ(xmax, r.x1);
  EXPECT_EQ(ymin, r.y0);
  EXPECT_EQ(ymax, r.y1);

  // Every triangle has half a cell's area, so together they cover the rectangle once.
  double area = 0;
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
    // The cross product of two edges from node a is twice the signed area. Its absolute value is
    // used below, so either orientation of the nodes is accepted.
    const double twice = (xc[2 * b] - xc[2 * a]) * (xc[2 * c + 1] - xc[2 * a + 1]) -
                         (xc[2 * c] - xc[2 * a]) * (xc[2 * b + 1] - xc[2 * a + 1]);
    // The tolerance scales with the cell area so that it is equally strict for the
    // centimetre-sized strip and the unit square. For 20 by 10 cells on a 2 by 1 rectangle each
    // triangle must have area 2 / 400 = 0.005.
    EXPECT_NEAR(std::abs(twice) / 2, w * h / (2 * r.nx * r.ny), 1e-12 * w * h / (r.nx * r.ny)) << "element " << e;
    area += std::abs(twice) / 2;
  }
  EXPECT_NEAR(area, w * h, 1e-12 * w * h);

  // One subdomain, and the outer edges are the sides: each lies on one side,
  // and together they are as long as the perimeter.
  const std::vector<int> subdomains = mesh.ElementSubdomains();
  EXPECT_TRUE(std::all_of(subdomains.begin(), subdomains.end(), [](int sd) { return sd == 0; }));
  const std::vector<int> outer = mesh.OuterEdges();
  const std::vector<int> outer_nodes = mesh.OuterEdgesNodes();
  const std::vector<int> outer_subdomains = mesh.OuterEdgesSubdomains();
  // Each side contributes one edge per cell along it, so 20 by 10 cells give 2 * 30 = 60 edges. An
  // inner edge wrongly taken as outer would raise the count.
  ASSERT_EQ(static_cast<int>(outer.size()), 2 * (r.nx + r.ny));
  ASSERT_EQ(outer_nodes.size(), 2 * outer.size());
  EXPECT_TRUE(std::all_of(outer_subdomains.begin(), outer_subdomains.end(), [](int sd) { return sd == 0; }));
  double perimeter = 0;
  for (std::size_t b = 0; b < outer.size(); ++b) {
    const int p = outer_nodes[2 * b], q = outer_nodes[2 * b + 1];
    const double px = xc[2 * p], py = xc[2 * p + 1], qx = xc[2 * q], qy = xc[2 * q + 1];
    // Both ends must have the same coordinate, and it must be that of a side. An edge cutting
    // across a corner has both ends on the boundary but fails this. Exact comparison works because
    // the side nodes lie exactly on the sides.
    const bool on_a_side = (px == qx && (px == r.x0 || px == r.x1)) || (py == qy && (py == r.y0 || py == r.y1));
    EXPECT_TRUE(on_a_side) << "outer edge " << b << " from (" << px << ", " << py << ") to (" << qx << ", " << qy
                           << ")";
    perimeter += std::hypot(qx - px, qy - py);
  }
  EXPECT_NEAR(perimeter, 2 * (w + h), 1e-12 * (w + h));

  const std::vector<double> angles = mesh.getLargestAngles();
  EXPECT_FALSE(mesh.checkObtuseAngles());
  // The smallest of the largest angles being pi/2 rules out triangles with only acute angles,
  // while the line above rules out obtuse ones; together they leave only right-angled triangles.
  EXPECT_NEAR(*std::min_element(angles.begin(), angles.end()), M_PI / 2, 1e-12);
}

// The set covers a single cell, unequal sides and cell counts, an origin away from zero and
// negative coordinates. The strip has bounds that are not exact in binary and cell counts that do
// not divide them evenly.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, RectangleMesh,
    testing::Values(Rectangle{"UnitSquare", 0, 1, 0, 1, 16, 16},
                    Rectangle{"OneCell", 0, 1, 0, 1, 1, 1},
                    Rectangle{"PartitionedHeatDomain", 0, 2, 0, 1, 20, 10},
                    Rectangle{"RightHalf", 1, 2, 0, 1, 10, 10},
                    Rectangle{"CupSizedStrip", -0.042, 0.042, 0, 0.105, 7, 9},
                    // i * (1 / 49) falls short of 1 at i = 49: the far side must still be exact.
                    Rectangle{"SpacingThatMissesTheFarSide", 0, 1, -1, 0, 49, 3}),
    [](const testing::TestParamInfo<Rectangle> &info) { return std::string(info.param.name); });

TEST(RectangleMeshFiles, NeighbouringRectanglesShareTheirSideNodes)
{
  const ScratchDir dir;
  // Both rectangles have 5 cells in y but 7 and 3 in x, so their nodes are numbered differently
  // while the lines meeting the side x = 1 must coincide.
  WriteRectangleMesh((dir.path() / "l.txt").string(), (dir.path() / "l_sd.txt").string(), 0, 1, 0, 1, 7, 5);
  WriteRectangleMesh((dir.path() / "r.txt").string(), (dir.path() / "r_sd.txt").string(), 1, 2, 0, 1, 3, 5);
  const Mesh left = read_mesh(dir.path() / "l.txt", dir.path() / "l_sd.txt");
  const Mesh right = read_mesh(dir.path() / "r.txt", dir.path() / "r_sd.txt");
  const auto side_nodes = [](const Mesh &mesh) {
    std::vector<std::pair<double, double>> nodes;
    for (int k = 0; k < mesh.Nnodes(); ++k)
      if (mesh.GetCoords()[2 * k] == 1.0) nodes.emplace_back(mesh.GetCoords()[2 * k], mesh.GetCoords()[2 * k + 1]);
    // Sorting removes the effect of node numbering, so only the positions are compared.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  };
  // Five cells make six nodes on the side. Checking the count first keeps two empty lists from
  // passing as equal.
  EXPECT_EQ(side_nodes(left).size(), 6u);
  EXPECT_EQ(side_nodes(left), side_nodes(right));
}

TEST(RectangleMeshFiles, FailedWritesThrowNamingTheFile)
{
  const ScratchDir dir;
  const std::string missing = (dir.path() / "missing" / "r.txt").string();
  const std::string subdomains = (dir.path() / "missing" / "r_sd.txt").string();
  const std::string good = (dir.path() / "r.txt").string();
  // The first row has no directory for the mesh file, the second only lacks one for the subdomain
  // file, so each of the two writes fails once. The last member is the path the error must name.
  for (const auto &[mesh_file, subdomain_file, named] :
       {std::tuple{missing, (dir.path() / "r_sd.txt").string(), missing},
        std::tuple{good, subdomains, subdomains}}) {
    SCOPED_TRACE(named);
    try {
      WriteRectangleMesh(mesh_file, subdomain_file, 0, 1, 0, 1, 2, 2);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
      // The text in brackets is the system's wording for a missing directory, so the reason for
      // the failure has to reach the message along with the path.
      EXPECT_EQ(std::string(error.what()), named + ": cannot be written (No such file or directory)");
    }
  }
}

TEST(RectangleMeshFiles, PreconditionsStopTheWriter)
{
  const ScratchDir dir;
  const std::string mesh_file = (dir.path() / "r.txt").string(), sd_file = (dir.path() / "r_sd.txt").string();
  // Both strings repeat the conditions exactly as the writer's failure message prints them, so
  // rewording a condition there means changing it here.
  const std::string cells = "nx >= 1 && ny >= 1 && static_cast<long long>(nx) * ny <= max_rectangle_cells";
  const std::string lines = "GridLinesDistinct(x0, x1, nx) && GridLinesDistinct(y0, y1, ny)";
  const struct {
    double x0, x1, y0, y1;
    int nx, ny;
    // Shows which precondition must stop the call. The rows for grid lines have valid cell counts,
    // so the first condition cannot hide the second. In the last row 1 + 4e-16 is stored two
    // representable steps above 1, leaving one double between the ends where four cells need three
    // inner lines.
    std::string condition;
  } cases[] = {{0, 1, 0, 1, 0, 1, cells},
               {0, 1, 0, 1, 1, -2, cells},
               {0, 1, 0, 1, 20000, 20000, cells},
               {1, 1, 0, 1, 1, 1, lines},
               {0, 1, 1, 0, 1, 1, lines},
               {0, NAN, 0, 1, 1, 1, lines},
               {1, 1 + 4e-16, 0, 1, 4, 1, lines}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.condition + " with nx " + std::to_string(c.nx));
    // The call runs in a child process, so the abort does not end the test program. The expected
    // text is matched as a regular expression, and its parentheses and asterisk are the reason it
    // goes through quoted().
    EXPECT_DEATH(WriteRectangleMesh(mesh_file, sd_file, c.x0, c.x1, c.y0, c.y1, c.nx, c.ny),
                 quoted("precondition failed: " + c.condition + " in WriteRectangleMesh (rectangle_mesh)"));
  }
  // The child processes write to the same file system, so a mesh file begun before the
  // precondition was checked would show up here.
  EXPECT_FALSE(fs::exists(mesh_file));
}

// ---------------------------------------------------------------- the program

namespace {

class RectangleMeshProgram : public testing::Test
{
protected:
  // Runs the program in the scratch directory with the arguments; returns
  // its exit status and keeps its output and error output.
  int run(const std::vector<std::string> &arguments)
  {
    // Unlike the script test, words are put between single quotes unchanged, so neither an
    // argument nor the scratch path may contain a single quote.
    std::string command = "cd '" + dir.path().string() + "' && '" + tool.string() + "'";
    for (const std::string &argument : arguments) command += " '" + argument + "'";
    const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    output = contents(out);
    errors = contents(err);
    // Returns -1 when the program was ended by a signal, so a crash cannot pass for a refusal with
    // status 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ScratchDir dir;
  std::string output, errors;
};

} // namespace

TEST_F(RectangleMeshProgram, WritesWhatTheFunctionWrites)
{
  // Neither directory level exists yet, so the program has to create both.
  const fs::path target = dir.path() / "case" / "meshes";
  ASSERT_EQ(run({"--x", "0", "2", "--y", "-0.5", "0.5", "--cells", "4", "3", "--output", target.string(), "--name",
                 "strip"}),
            0)
      << errors;
  // For 4 by 3 cells this is 5 * 4 = 20 nodes, 2 * 12 = 24 triangles and 2 * (4 + 3) = 14 edges.
  EXPECT_EQ(output, "wrote " + (target / "strip.txt").string() + " and " + (target / "strip_sd.txt").string() +
                        ": 20 nodes, 24 triangles, 14 boundary edges\n");
  // The same rectangle written by a direct call serves as the reference, so the program must pass
  // its arguments on without losing any precision.
  WriteRectangleMesh((dir.path() / "r.txt").string(), (dir.path() / "r_sd.txt").string(), 0, 2, -0.5, 0.5, 4, 3);
  EXPECT_EQ(contents(target / "strip.txt"), contents(dir.path() / "r.txt"));
  EXPECT_EQ(contents(target / "strip_sd.txt"), contents(dir.path() / "r_sd.txt"));
}

TEST_F(RectangleMeshProgram, DefaultsAreTheUnitSquareInTheWorkingDirectory)
{
  ASSERT_EQ(run({"--cells", "2", "2"}), 0) << errors;
  WriteRectangleMesh((dir.path() / "r.txt").string(), (dir.path() / "r_sd.txt").string(), 0, 1, 0, 1, 2, 2);
  EXPECT_EQ(contents(dir.path() / "rectangle.txt"), contents(dir.path() / "r.txt"));
  EXPECT_EQ(contents(dir.path() / "rectangle_sd.txt"), contents(dir.path() / "r_sd.txt"));
}

TEST_F(RectangleMeshProgram, RefusesBadArgumentsWithAReason)
{
  const struct {
    std::vector<std::string> arguments;
    // Only a part of the error output, so a row may leave out the usage text or the system's
    // reason. The 20000 by 20000 row has two values that are valid alone but make 400000000 cells
    // together.
    const char *message;
  } cases[] = {
      {{}, "rectangle-mesh: --cells is required\nUsage: rectangle-mesh"},
      {{"--cells", "4"}, "rectangle-mesh: --cells needs two values\n"},
      {{"--cells", "4", "4", "--size", "1"}, "rectangle-mesh: unknown option --size\n"},
      {{"--cells", "4", "0"}, "rectangle-mesh: --cells expects whole numbers from 1 to 100000000, not \"0\"\n"},
      {{"--cells", "2.5", "4"}, "--cells expects whole numbers from 1 to 100000000, not \"2.5\"\n"},
      {{"--cells", "20000", "20000"}, "rectangle-mesh: --cells: at most 100000000 cells in all\n"},
      {{"--cells", "4", "4", "--x", "0", "one"}, "rectangle-mesh: --x expects numbers, not \"one\"\n"},
      {{"--cells", "4", "4", "--y", "1", "0"}, "rectangle-mesh: --y: the first value must be less than the second\n"},
      {{"--cells", "4", "4", "--x", "1", "1.0000000000000004"},
       "rectangle-mesh: --x: the extent is too small for 4 cells in double precision\n"},
      {{"--cells", "4", "4", "--name", "a/b"},
       "rectangle-mesh: --name expects a file name without directories, not \"a/b\"\n"},
      {{"--cells", "4", "4", "--output", "@taken"}, "taken: cannot be created: "},
  };
  // A plain file where --output wants a directory makes creating that directory fail.
  dir.Write("taken", "a file, not a directory");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    // The scratch path is known only at run time, so the table marks such an argument with @ and
    // the path is put in here, on a copy because the rows are const. front() requires that no
    // argument in the table is empty.
    for (std::string &argument : arguments)
      if (argument.front() == '@') argument = (dir.path() / argument.substr(1)).string();
    EXPECT_EQ(run(arguments), 1);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // This is the default mesh name in the working directory, where rows without --name or
    // --output would have left their file.
    EXPECT_FALSE(fs::exists(dir.path() / "rectangle.txt"));
  }
}
