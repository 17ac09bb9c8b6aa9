// solid-heat started in a case directory: the set-up reads the mesh files from
// ../generate_mesh/ and the initial field from the working directory.
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>

namespace {

const std::string solid_heat = std::string(FEM_BINARY_DIR) + "/driver/solid-heat";

struct RunResult {
  int exit_status; // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output file shows up in the
// checks on its text and raises nothing here.
std::string read_file(const std::filesystem::path &file)
{
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string file_text(const std::string &name) { return read_file(data_file(name)); }

// Lays out case/generate_mesh/ and case/solid/ and runs solid-heat in case/solid.
RunResult run_case(const ScratchDir &dir, const std::string &mesh, const std::string &subdomains,
             const std::string *initial_field)
{
  dir.Write("case/generate_mesh/coffee_cup.txt", mesh);
  dir.Write("case/generate_mesh/coffee_cup_sd.txt", subdomains);
  // Made explicitly because without an initial field nothing is written below case/solid, and the
  // cd in the command would fail.
  std::filesystem::create_directories(dir.path() / "case/solid");
  if (initial_field) dir.Write("case/solid/uv_1.txt", *initial_field);
  const std::filesystem::path out = dir.path() / "out.txt";
  const std::filesystem::path err = dir.path() / "err.txt";
  // The cd takes place in the shell that std::system starts, so the test process keeps its own
  // working directory. The single quotes keep paths with blanks in one piece.
  const std::string command = "cd '" + (dir.path() / "case/solid").string() + "' && '" +
                              solid_heat + "' > '" + out.string() + "' 2> '" + err.string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns once the shell has ended, so both output files are complete when they are
  // read.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// A final newline adds no empty line: "a\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// True when the expected lines occur in the output in this order (other lines may lie between).
bool has_lines_in_order(const std::string &out, const std::vector<std::string> &expected)
{
  const std::vector<std::string> lines = lines_of(out);
  auto next = lines.begin();
  for (const std::string &line : expected) {
    // The search goes on from the last match and compares whole lines, blanks included. For the
    // expected lines "a", "b", the output "b\na\n" fails, because no "b" follows the "a".
    next = std::find(next, lines.end(), line);
    if (next == lines.end()) return false;
    // Stepping past the match makes a line that is expected twice need two occurrences.
    ++next;
  }
  return true;
}

const std::vector<std::string> small_cup_lines = {
    "ASCI file  ../generate_mesh/coffee_cup.txt  opened",
    "16  2  18  3",
    "ASCI file  ../generate_mesh/coffee_cup_sd.txt  opened",
    "18  18",
    "All boundary edges: 18",
    "Outer boundary edges: 12",
    "4 TOP NODES ",
};

class SolidHeatSetUp : public testing::Test
{
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp keeps the test body from running, so a missing executable gives one
    // plain message.
    if (!std::filesystem::exists(solid_heat)) FAIL() << solid_heat << " has not been built";
  }
  ScratchDir dir;
};

} // namespace

TEST_F(SolidHeatSetUp, SmallCupWithAndWithoutInitialField)
{
  // One value for each of the 16 nodes that the header line "16  2  18  3" counts.
  const std::string uniform_20 = [] {
    std::string text;
    for (int k = 0; k < 16; ++k) text += "20.0\n";
    return text;
  }();
  for (const std::string *initial_field : {&uniform_20, static_cast<const std::string *>(nullptr)}) {
    SCOPED_TRACE(initial_field ? "uv_1.txt with 20.0" : "no uv_1.txt");
    const RunResult run =
        run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"), initial_field);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(has_lines_in_order(run.out, small_cup_lines)) << run.out;
    // This text and the next belong to the report that the obtuse mesh of the next test provokes.
    EXPECT_EQ(run.out.find("pi/2"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("mesh corrected"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(SolidHeatSetUp, ObtuseMeshWithoutInterfaceNodes)
{
  // One triangle (0, 0), (1, 0), (-0.001, 1). The sides leaving node 1 have the scalar product
  // -0.001, so its angle is just over pi/2, about 90.06 degrees.
  const std::string mesh = "3 2 1 3\n0 0\n1 0\n-0.001 1\n1 2 3\n3\n1 2\n2 3\n3 1\n0 2\n0 2\n0 2\n";
  const RunResult run = run_case(dir, mesh, "1\n2\n", nullptr);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(has_lines_in_order(
      run.out, {"Outer boundary edges: 3", "!!  Those elements with largest inner angle > pi/2  !!",
                "mesh corrected", "0 TOP NODES "}))
      << run.out;
}

TEST_F(SolidHeatSetUp, MalformedMeshFileStopsTheRun)
{
  std::string mesh = file_text("small_cup.txt");
  // The pattern is 8 characters long, both newlines included. If the data file lacks this line,
  // find returns npos and replace throws, so the test cannot go on with an unchanged mesh.
  mesh.replace(mesh.find("\n0.03 0\n"), 8, "\n0.03 zero\n");
  const RunResult run = run_case(dir, mesh, file_text("small_cup_sd.txt"), nullptr);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("../generate_mesh/coffee_cup.txt: line 3: coordinate 2 of node 2: "
                         "expected a finite real number, found \"zero\""),
            std::string::npos)
      << run.err;
  // The top-node line is the last one expected of a sound run, so its absence shows that the
  // set-up stopped earlier.
  EXPECT_EQ(run.out.find("TOP NODES"), std::string::npos);
}
