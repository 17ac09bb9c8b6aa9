// tools/generate_mesh: the meshes it writes, the committed case it
// reproduces and the input it refuses.
#include "cup_mesh_checks.h"
#include "mesh_test_support.h"
#include "test_files.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Built from the build directory at compile time; the binary may be absent there, which the
// fixture's SetUp turns into a skip.
const fs::path tool = fs::path(FEM_BINARY_DIR) / "tools" / "generate_mesh" / "generate_mesh";
const fs::path case_dir = fs::path(FEM_SOURCE_DIR) / "case";
const fs::path geometry = case_dir / "generate_mesh" / "coffee_cup.geo";

// Single quotes keep the shell from splitting or expanding a word, so a path with blanks stays one
// argument. The word itself must hold no single quote, which would end the quoting early.
std::string quoted(const std::string &word) { return "'" + word + "'"; }

class GenerateMesh : public ::testing::Test
{
protected:
  // A skip raised in SetUp also keeps the test body from running, so no test below has to check
  // for the tool itself.
  void SetUp() override
  {
    if (!fs::exists(tool)) GTEST_SKIP() << "generate_mesh is not built";
  }

  // Runs the tool with the arguments; returns its exit status and keeps its
  // error output in errors.
  int run(const std::vector<std::string> &arguments)
  {
    std::string command = quoted(tool.string());
    for (const std::string &argument : arguments) command += " " + quoted(argument);
    command += " > " + quoted((work / "out.txt").string()) + " 2> " + quoted((work / "err.txt").string());
    // std::system returns a wait status, not the exit code, so it has to be unpacked first. The -1
    // for a command that did not exit normally matches neither the 0 nor the 1 that the tests
    // expect.
    const int status = std::system(command.c_str());
    errors = file_contents(work / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Generates a case below work/name; returns its generate_mesh directory.
  fs::path generate(const std::string &name, std::vector<std::string> options)
  {
    // The directory is nested one level deeper than the name because the tool also writes beside
    // it: by default the start field of case "case" lands in work/case/solid/uv_1.txt.
    const fs::path output = work / name / "generate_mesh";
    options.insert(options.end(), {"--geometry", geometry.string(), "--output", output.string()});
    // ASSERT_EQ cannot be used in a function that returns a value, so after a failed run the
    // caller goes on with the returned path.
    EXPECT_EQ(run(options), 0) << errors;
    return output;
  }

  // Members are initialised in the order of their declaration, and work is taken from scratch, so
  // scratch must stay first.
  const ScratchDir scratch;
  const fs::path work = scratch.path();
  std::string errors;
};

TEST_F(GenerateMesh, WritesCupMeshesAtTwoResolutionsWithFourTimesTheElements)
{
  const fs::path coarse = generate("coarse", {});
  const fs::path fine = generate("fine", {"--refine", "1"});
  const Mesh coarse_mesh((coarse / "coffee_cup.txt").string(), (coarse / "coffee_cup_sd.txt").string());
  const Mesh fine_mesh((fine / "coffee_cup.txt").string(), (fine / "coffee_cup_sd.txt").string());
  cup::expectCupMesh(coarse_mesh, (coarse / "coffee_cup.txt").string());
  cup::expectCupMesh(fine_mesh, (fine / "coffee_cup.txt").string());
  // The cast avoids integer division, which would turn 3999 / 1000 into 3. The count need not be
  // exactly four times: 1000 coarse elements pass with 3501 to 4499 fine ones.
  const double ratio = static_cast<double>(fine_mesh.Nelems()) / coarse_mesh.Nelems();
  EXPECT_GT(ratio, 3.5);
  EXPECT_LT(ratio, 4.5);
}

TEST_F(GenerateMesh, ReproducesTheCommittedCase)
{
  // No options are given, so this pins the tool's defaults: changing one means regenerating the
  // committed files. The contents are compared inside EXPECT_TRUE so that a difference does not
  // print whole files.
  const fs::path output = generate("case", {});
  for (const char *file : {"coffee_cup.txt", "coffee_cup_sd.txt"})
    EXPECT_TRUE(file_contents(output / file) == file_contents(case_dir / "generate_mesh" / file)) << file << " differs";
  EXPECT_TRUE(file_contents(work / "case" / "solid" / "uv_1.txt") == file_contents(case_dir / "solid" / "uv_1.txt"));
}

TEST_F(GenerateMesh, TheRightHalfIsTheHalfPlaneOfTheWholeCup)
{
  // The field goes to a path of its own here, while the half gets no --field, which is what the
  // check for a missing solid directory relies on.
  const fs::path whole = generate("whole", {"--field", (work / "uv.txt").string()});
  const fs::path half = generate("half", {"--half"});
  EXPECT_FALSE(fs::exists(work / "half" / "solid")) << "no start file for the half unless asked";
  for (const char *file : {"coffee_cup_half.txt", "coffee_cup_half_sd.txt"})
    EXPECT_TRUE(file_contents(half / file) == file_contents(case_dir / "generate_mesh" / file))
        << file << " differs from the committed one";
  const Mesh cup = quiet_mesh((whole / "coffee_cup.txt").string(), (whole / "coffee_cup_sd.txt").string());
  const Mesh right = quiet_mesh((half / "coffee_cup_half.txt").string(), (half / "coffee_cup_half_sd.txt").string());
  // The nodes of the half are those of the whole cup with x >= 0 (to the
  // rounding of the two grids' spacings), and it has half the elements of
  // every subdomain.
  const auto nodes_of = [](const Mesh &mesh) {
    std::vector<std::pair<double, double>> nodes;
    for (int n = 0; n < mesh.Nnodes(); ++n)
      if (mesh.GetCoords()[2 * n] > -1e-12) nodes.emplace_back(mesh.GetCoords()[2 * n], mesh.GetCoords()[2 * n + 1]);
    // Two x values within 1e-12 count as one column and are then ordered by y. Compared exactly,
    // (0.02, 0.03) and (0.02 + 1e-15, 0.01) could come out in a different order in each mesh, and
    // the pairwise comparison would fail. The ordering is consistent only while distinct columns
    // lie much further apart than 1e-12.
    std::sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) {
      return std::abs(a.first - b.first) > 1e-12 ? a.first < b.first : a.second < b.second;
    });
    return nodes;
  };
  const auto cup_nodes = nodes_of(cup), right_nodes = nodes_of(right);
  // The loop indexes both lists by the size of one, so unequal sizes must end the test here.
  ASSERT_EQ(right_nodes.size(), cup_nodes.size());
  for (std::size_t k = 0; k < right_nodes.size(); ++k) {
    EXPECT_NEAR(right_nodes[k].first, cup_nodes[k].first, 1e-12);
    EXPECT_NEAR(right_nodes[k].second, cup_nodes[k].second, 1e-12);
  }
  // nodes_of drops nodes left of -1e-12 from the half as well, so a stray one would go unnoticed
  // without this look at all its nodes, which allows no tolerance.
  for (int n = 0; n < right.Nnodes(); ++n) EXPECT_GE(right.GetCoords()[2 * n], 0.0);
  // The subdomain numbers are stored from 0 and shown from 1. Doubling the half's count instead of
  // halving the whole's keeps an odd count from passing: 2 * 7 is not 15, but 15 / 2 would round
  // to 7.
  for (const int sd : {0, 1, 2})
    EXPECT_EQ(2 * std::count(right.ElementSubdomains().begin(), right.ElementSubdomains().end(), sd),
              std::count(cup.ElementSubdomains().begin(), cup.ElementSubdomains().end(), sd))
        << "subdomain " << sd + 1;
}

TEST_F(GenerateMesh, WritesTheGivenTemperatureOncePerNode)
{
  // The directory "start" is not created here, so the tool has to make it.
  const fs::path field = work / "start" / "field.txt";
  const fs::path output = generate("warm", {"--length", "0.004", "--temperature", "21.5", "--field", field.string()});
  const Mesh mesh((output / "coffee_cup.txt").string(), (output / "coffee_cup_sd.txt").string());
  std::ifstream in(field);
  std::vector<double> values;
  // Reading stops at the first thing that is not a number, which then shows up as too few values.
  // Comparing with 21.5 exactly is fine, as a double holds it without rounding.
  for (double value; in >> value;) values.push_back(value);
  EXPECT_EQ(static_cast<int>(values.size()), mesh.Nnodes());
  EXPECT_EQ(std::count(values.begin(), values.end(), 21.5), static_cast<long>(values.size()));
}

// The cup written as a Gmsh file, run by a case file that names its
// subdomains and boundary groups (case/solid/cup-gmsh.json), reports exactly
// what case/solid/cup-accurate.json reports on the text files: every line of
// the tens of thousands, and the final field to the last bit.
TEST_F(GenerateMesh, CupFromItsGmshFileReportsLineForLineAsTheTextCup)
{
  // The layout mirrors the committed case directory, because the two case files are copied
  // unchanged into solid and run from there. One run of the tool writes both forms of the mesh.
  const fs::path output = work / "case" / "generate_mesh";
  ASSERT_EQ(run({"--geometry", geometry.string(), "--output", output.string(), "--msh",
                 (output / "coffee_cup.msh").string()}),
            0)
      << errors;
  const fs::path solid = work / "case" / "solid";
  // copy_file creates no directories, so this relies on the tool having made solid for its start
  // field.
  for (const char *file : {"cup-accurate.json", "cup-gmsh.json"}) fs::copy_file(case_dir / "solid" / file, solid / file);

  const fs::path solid_heat = fs::path(FEM_BINARY_DIR) / "driver" / "solid-heat";
  std::map<std::string, std::vector<std::string>> reports;
  for (const std::string name : {"cup-accurate", "cup-gmsh"}) {
    const std::string command = "cd " + quoted(solid.string()) + " && " + quoted(solid_heat.string()) + " " + name +
                                ".json > " + name + ".out 2> " + name + ".err";
    ASSERT_EQ(std::system(command.c_str()), 0) << file_contents(solid / (name + ".err"));
    std::istringstream lines(file_contents(solid / (name + ".out")));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above temperature ", 0) == 0)
        reports[name].push_back(line);
  }
  // Two empty reports would compare equal, so the text cup must first have produced a long one.
  ASSERT_GT(reports["cup-accurate"].size(), 1000u);
  ASSERT_EQ(reports["cup-gmsh"].size(), reports["cup-accurate"].size());
  // ASSERT stops at the first differing line instead of reporting thousands of them.
  for (std::size_t k = 0; k < reports["cup-accurate"].size(); ++k)
    ASSERT_EQ(reports["cup-gmsh"][k], reports["cup-accurate"][k]) << "report line " << k + 1;
  const std::string final_field = file_contents(solid / "out" / "cup-accurate-final.txt");
  EXPECT_FALSE(final_field.empty());
  EXPECT_TRUE(file_contents(solid / "out" / "cup-gmsh-final.txt") == final_field);
}

struct BadInput
{
  // Also becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char *name;
  std::vector<std::string> arguments; // "@" stands for the test's work directory
  const char *message;
};

// GoogleTest finds this by argument type and prints the name instead of the bytes of the struct.
void PrintTo(const BadInput &input, std::ostream *os) { *os << input.name; }

class GenerateMeshRefuses : public GenerateMesh, public ::testing::WithParamInterface<BadInput>
{
};

TEST_P(GenerateMeshRefuses, WithExitStatusOneAndAReason)
{
  // A square without a physical surface: its triangles have no subdomain.
  std::ofstream(work / "square.geo") << "DefineConstant[ h = {0.5, Name \"Parameters/Characteristic length\"} ];\n"
                                        "Point(1) = {0, 0, 0, h}; Point(2) = {1, 0, 0, h};\n"
                                        "Point(3) = {1, 1, 0, h}; Point(4) = {0, 1, 0, h};\n"
                                        "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                                        "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n";
  // The line refers to point 2, which is never defined.
  std::ofstream(work / "broken.geo") << "Point(1) = {0, 0, 0};\nLine(1) = {1, 2};\n";
  std::vector<std::string> arguments = {"--output", (work / "out").string()};
  for (std::string argument : GetParam().arguments)
  {
    // "@square.geo" becomes the path of square.geo in the work directory; "--length" passes
    // through unchanged. An empty argument is not allowed, since front() needs a character.
    if (argument.front() == '@') argument = (work / argument.substr(1)).string();
    arguments.push_back(argument);
  }
  EXPECT_EQ(run(arguments), 1);
  EXPECT_NE(errors.find(GetParam().message), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(work / "out" / "coffee_cup.txt"));
}

// The rows about an option's value leave out --geometry, so the complaint about the option has to
// appear even without one.
INSTANTIATE_TEST_SUITE_P(
    BadInput, GenerateMeshRefuses,
    ::testing::Values(
        BadInput{"MissingGeometry", {"--geometry", "@none.geo"}, "none.geo: cannot be opened"},
        BadInput{"SurfaceWithoutSubdomain", {"--geometry", "@square.geo"}, "surface 1 lies in no physical surface"},
        BadInput{"GeometryGmshCannotRead", {"--geometry", "@broken.geo"}, "broken.geo: Gmsh failed"},
        BadInput{"UnknownOption", {"--size", "1"}, "unknown option --size"},
        BadInput{"NegativeLength", {"--length", "-0.001"}, "--length must be positive"},
        BadInput{"FractionalRefinement", {"--refine", "1.5"}, "--refine expects a whole number"},
        BadInput{"TextAsTemperature", {"--temperature", "warm"}, "--temperature expects a number"},
        BadInput{"OptionWithoutValue", {"--geometry", "@square.geo", "--length"}, "--length needs a value"}),
    [](const ::testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });
} // namespace
