// Reading case files: what a valid file gives, and the message of every kind
// of bad file, before anything runs.
#include "case_file.h"
#include <fem/input_error.h>
#include "input_error_check.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

namespace {

// A scratch case directory with the small cup's mesh files beside the case file.
class CaseDir
{
public:
  // The files are copied next to the case file because names in a case are resolved from its
  // directory, and reading stops at an input file that cannot be opened. For the initial field a
  // single value is enough here: the tests read the case but do not load the field.
  CaseDir()
  {
    _dir.Write("mesh.txt", read(data_file("small_cup.txt")));
    _dir.Write("mesh_sd.txt", read(data_file("small_cup_sd.txt")));
    _dir.Write("uv_1.txt", "18\n");
  }

  // Every call writes to the same case.json and returns its path, so one directory can serve a
  // whole table of cases, one after the other.
  std::string Write(const std::string &json) const { return _dir.Write("case.json", json); }
  const std::filesystem::path &path() const { return _dir.path(); }

private:
  static std::string read(const std::string &file)
  {
    // A file that cannot be opened yields an empty string here, without an error of its own.
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ScratchDir _dir;
};

// The smallest valid case: a mesh, a step and an end. The end is needed because there is no stop
// rule that could finish the run.
const std::string minimal = R"({"mesh": "mesh.txt", "time": {"step": 1, "end": 10}})";

TEST(CaseFile, DefaultsFillWhatTheFileLeavesOut)
{
  const CaseDir dir;
  const CaseDescription c = ReadCaseFile(dir.Write(minimal));
  // The relative name comes back joined to the directory of the case file, independent of the
  // current working directory.
  EXPECT_EQ(c.mesh, (dir.path() / "mesh.txt").string());
  EXPECT_TRUE(c.subdomains.empty());
  EXPECT_EQ(c.materials.size(), 3u); // the built-in table
  EXPECT_DOUBLE_EQ(c.materials.at(2).conductivity, 0.6);
  EXPECT_DOUBLE_EQ(c.materials.at(2).heat_capacity, 4.184e6);
  EXPECT_TRUE(c.boundary.empty());
  EXPECT_EQ(c.solver.method, SolverMethod::Direct);
  EXPECT_FALSE(c.solver.control.zero_start);
  EXPECT_DOUBLE_EQ(c.solver.control.tolerance, 1e-6);
  EXPECT_EQ(c.solver.control.max_iterations, 240);
  // Stop and report are optional and test as false when the file does not give them; the end time
  // is optional too and is dereferenced below.
  EXPECT_FALSE(c.stop);
  EXPECT_FALSE(c.report);
  EXPECT_DOUBLE_EQ(*c.end, 10.0);
  // Without a source key the expression still exists and can be evaluated; it gives zero at every
  // point tried.
  EXPECT_EQ(c.source(0.3, 0.4, 5.0), 0.0);
}

TEST(CaseFile, ReadsEveryKey)
{
  const CaseDir dir;
  // The time object has no end here. That is accepted because the stop rule can finish the run.
  const CaseDescription c = ReadCaseFile(dir.Write(R"({
    "mesh": "mesh.txt", "subdomains": "mesh_sd.txt",
    "materials": {"1": {"conductivity": 2, "heat_capacity": 3e6}},
    "initial": {"value": "x + 2*y", "file": "uv_1.txt", "subdomains": {"1": 40}},
    "source": "sin(pi*x) * t",
    "boundary": [
      {"where": "abs(y - 0.105) < 1e-9", "type": "dirichlet", "value": "20 + t"},
      {"where": "x < 0", "type": "neumann", "flux": -5},
      {"where": "outer", "type": "robin", "coefficient": "2 + x", "ambient": 18},
      {"where": "outer", "type": "coupling"}],
    "time": {"step": 0.5},
    "stop": {"subdomain": 1, "above": 50, "share": 60},
    "solver": {"method": "cg", "start": "zero", "tolerance": 1e-8, "max_iterations": 500},
    "output": {"vtk": "out/solid", "every": 10, "history": "history.csv", "final": "uv_end.txt"}})"));
  EXPECT_EQ(c.subdomains, (dir.path() / "mesh_sd.txt").string());
  // A materials table in the file replaces the built-in one and is not merged with it: one entry
  // remains instead of three.
  ASSERT_EQ(c.materials.size(), 1u);
  EXPECT_DOUBLE_EQ(c.materials.at(1).heat_capacity, 3e6);
  // The formula is evaluated at x = 1, y = 2, giving 1 + 2 * 2 = 5.
  EXPECT_DOUBLE_EQ(c.initial.value(1.0, 2.0), 5.0);
  EXPECT_EQ(c.initial.file, (dir.path() / "uv_1.txt").string());
  // The subdomain key keeps its number from the file, and the plain number 40 becomes a constant
  // expression.
  EXPECT_DOUBLE_EQ(c.initial.subdomains.at(1)(0.0, 0.0), 40.0);
  // sin(pi * 0.5) * 3 is 3 up to the rounding of pi, hence the tolerance.
  EXPECT_NEAR(c.source(0.5, 0.0, 3.0), 3.0, 1e-15);
  EXPECT_TRUE(c.source.Uses("t"));
  ASSERT_EQ(c.boundary.size(), 4u);
  EXPECT_EQ(c.boundary[0].type, BoundaryType::Dirichlet);
  // A condition evaluates to 1.0 where it holds and to 0.0 elsewhere. At y = 0.105 the difference
  // is 0; at y = 0.1 it is 0.005, far above 1e-9.
  EXPECT_EQ((*c.boundary[0].where)(0.0, 0.105), 1.0);
  EXPECT_EQ((*c.boundary[0].where)(0.0, 0.1), 0.0);
  EXPECT_DOUBLE_EQ(c.boundary[0].value(0.0, 0.0, 2.0), 22.0);
  EXPECT_EQ(c.boundary[1].type, BoundaryType::Neumann);
  // The member value serves several boundary types: it holds the prescribed temperature for
  // Dirichlet, the flux for Neumann and the ambient temperature for Robin.
  EXPECT_DOUBLE_EQ(c.boundary[1].value(0.0, 0.0, 0.0), -5.0);
  EXPECT_EQ(c.boundary[2].type, BoundaryType::Robin);
  // The word "outer" is stored as an absent condition, not as an expression.
  EXPECT_FALSE(c.boundary[2].where);
  EXPECT_DOUBLE_EQ(c.boundary[2].coefficient(1.0, 0.0), 3.0);
  EXPECT_DOUBLE_EQ(c.boundary[2].value(0.0, 0.0, 0.0), 18.0);
  EXPECT_EQ(c.boundary[3].type, BoundaryType::Coupling);
  // The key records the place in the file, with list positions counted from zero, in the same form
  // that the error messages use.
  EXPECT_EQ(c.boundary[3].key, "/boundary/3");
  EXPECT_DOUBLE_EQ(c.step, 0.5);
  EXPECT_FALSE(c.end);
  // The file has a stop rule but no report, and the report is then filled from the rule with its
  // subdomain and threshold. The ASSERT protects the dereferences that follow.
  ASSERT_TRUE(c.stop && c.report);
  EXPECT_EQ(c.report->subdomain, 1);
  EXPECT_DOUBLE_EQ(c.report->above, 50.0);
  EXPECT_DOUBLE_EQ(c.stop->share, 60.0);
  EXPECT_EQ(c.solver.method, SolverMethod::CG);
  EXPECT_TRUE(c.solver.control.zero_start);
  EXPECT_DOUBLE_EQ(c.solver.control.tolerance, 1e-8);
  EXPECT_EQ(c.solver.control.max_iterations, 500);
  // Output names are resolved from the case directory as well, although nothing exists there yet.
  EXPECT_EQ(c.output.vtk, (dir.path() / "out/solid").string());
  EXPECT_EQ(c.output.every, 10);
  EXPECT_EQ(c.output.history, (dir.path() / "history.csv").string());
  EXPECT_EQ(c.output.final_field, (dir.path() / "uv_end.txt").string());
}

// One faulty case file and the complaint it must cause. PATH in a message stands for the scratch
// directory, whose name is known only at run time.
struct BadCase {
  const char *what;
  std::string json;
  std::string message; // after "<case file>: "
};

TEST(CaseFile, BadFilesStopWithFileKeyAndReason)
{
  // Valid building blocks for the cases: the mesh fragment ends with a comma and the time fragment
  // does not, so time goes last before the closing brace.
  const std::string time = R"("time": {"step": 1, "end": 2})";
  const std::string mesh = R"("mesh": "mesh.txt", )";
  // A message starts with the path of the offending key, such as /time/step. A missing key has no
  // place of its own, so the path is that of the enclosing object, and it is left out at the top
  // level.
  const std::vector<BadCase> cases = {
      {"not JSON", "{\"mesh\": ", "not valid JSON: parse error at line 1, column 10: syntax error while "
                                  "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"not an object", "[1, 2]", "expected an object, found a list"},
      {"unknown top-level key", R"({"mesh": "mesh.txt", "steps": 3, )" + time + "}",
       "/steps: unknown key (expected one of \"mesh\", \"subdomains\", \"refine\", \"geometry\", \"temperature_unit\", "
       "\"materials\", \"initial\", \"source\", \"boundary\", \"time\", \"stop\", \"report\", \"solver\", "
       "\"output\", \"coupling\")"},
      {"missing mesh key", "{" + time + "}", "missing key \"mesh\""},
      {"missing mesh file", R"({"mesh": "no-such.txt", )" + time + "}",
       "/mesh: cannot open file \"PATH/no-such.txt\""},
      {"mesh is a directory", R"({"mesh": ".", )" + time + "}", "/mesh: \"PATH/\" is a directory, not a file"},
      {"number beyond a double", "{" + mesh + R"("time": {"step": 2.0e400}})",
       "not valid JSON: number overflow parsing '2.0e400'"},
      {"mesh name too long for the system", R"({"mesh": ")" + std::string(300, 'm') + "\", " + time + "}",
       "/mesh: cannot open file \"PATH/" + std::string(300, 'm') + "\""},
      {"mesh of wrong type", R"({"mesh": 3, )" + time + "}", "/mesh: expected a string, found a number"},
      {"missing time", R"({"mesh": "mesh.txt"})", "missing key \"time\""},
      {"negative step", "{" + mesh + R"("time": {"step": -1, "end": 2}})",
       "/time/step: expected a positive number, found -1"},
      {"step as string", "{" + mesh + R"("time": {"step": "1", "end": 2}})",
       "/time/step: expected a number, found a string"},
      {"no end", "{" + mesh + R"("time": {"step": 1}})",
       "the run has no end: give \"end\" in \"time\" or a \"stop\" rule"},
      {"unknown time key", "{" + mesh + R"("time": {"step": 1, "end": 2, "start": 0}})",
       "/time/start: unknown key (expected one of \"step\", \"end\", \"steady\")"},
      {"material key not a number", "{" + mesh + R"("materials": {"coffee": {"conductivity": 1, "heat_capacity": 1}}, )" + time + "}",
       "/materials/coffee: expected a subdomain number of the subdomain file (1, 2, ...) as key, found \"coffee\""},
      {"material subdomain 0", "{" + mesh + R"("materials": {"0": {"conductivity": 1, "heat_capacity": 1}}, )" + time + "}",
       "/materials/0: expected a subdomain number of the subdomain file (1, 2, ...) as key, found \"0\""},
      {"material without capacity", "{" + mesh + R"("materials": {"1": {"conductivity": 1}}, )" + time + "}",
       "/materials/1: missing key \"heat_capacity\""},
      {"negative conductivity", "{" + mesh + R"("materials": {"1": {"conductivity": -1, "heat_capacity": 1}}, )" + time + "}",
       "/materials/1/conductivity: expected a positive number, found -1"},
      {"misspelt material key", "{" + mesh + R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1, "density": 3}}, )" + time + "}",
       "/materials/1/density: unknown key (expected one of \"conductivity\", \"heat_capacity\")"},
      {"bad expression", "{" + mesh + R"("source": "2 * (x + ", )" + time + "}",
       "/source: bad expression \"2 * (x + \": Unexpected end of expression at position 10"},
      {"unknown variable", "{" + mesh + R"("source": "z * 2", )" + time + "}",
       "/source: bad expression \"z * 2\": unknown name \"z\" at position 0 (the variables here are x, y, t)"},
      {"t in an initial value", "{" + mesh + R"("initial": {"value": "20 + t"}, )" + time + "}",
       "/initial/value: bad expression \"20 + t\": unknown name \"t\" at position 5 (the variables here are x, y)"},
      {"missing initial file", "{" + mesh + R"("initial": {"file": "uv_0.txt"}, )" + time + "}",
       "/initial/file: cannot open file \"PATH/uv_0.txt\""},
      {"boundary not a list", "{" + mesh + R"("boundary": {"where": "outer"}, )" + time + "}",
       "/boundary: expected a list, found an object"},
      {"unknown boundary type", "{" + mesh + R"("boundary": [{"where": "outer", "type": "convective"}], )" + time + "}",
       "/boundary/0/type: unknown boundary type \"convective\" (expected \"dirichlet\", \"neumann\", \"robin\", \"radiation\", \"coupling\")"},
      {"boundary without where", "{" + mesh + R"("boundary": [{"type": "dirichlet", "value": 1}], )" + time + "}",
       "/boundary/0: missing key \"where\" or \"group\""},
      {"dirichlet without value", "{" + mesh + R"("boundary": [{"where": "outer", "type": "dirichlet"}], )" + time + "}",
       "/boundary/0: missing key \"value\" of a \"dirichlet\" boundary"},
      {"robin with a flux", "{" + mesh + R"("boundary": [{"where": "outer", "type": "robin", "coefficient": 1, "ambient": 18, "flux": 2}], )" + time + "}",
       "/boundary/0/flux: unknown key (expected one of \"where\", \"group\", \"type\", \"coefficient\", \"ambient\")"},
      {"coefficient in time", "{" + mesh + R"("boundary": [{"where": "outer", "type": "robin", "coefficient": "1 + t", "ambient": 18}], )" + time + "}",
       "/boundary/0/coefficient: bad expression \"1 + t\": unknown name \"t\" at position 4 (the variables here are x, y)"},
      {"where in time", "{" + mesh + R"("boundary": [{"where": "t > 1", "type": "neumann", "flux": 1}], )" + time + "}",
       "/boundary/0/where: bad expression \"t > 1\": unknown name \"t\" at position 0 (the variables here are x, y)"},
      {"share above 100", "{" + mesh + R"("stop": {"subdomain": 2, "above": 50, "share": 160}, )" + time + "}",
       "/stop/share: expected a percentage from 0 to 100, found 160"},
      {"stop without share", "{" + mesh + R"("stop": {"subdomain": 2, "above": 50}, )" + time + "}",
       "/stop: missing key \"share\""},
      {"report and stop disagree", "{" + mesh + R"("stop": {"subdomain": 2, "above": 50, "share": 60}, "report": {"subdomain": 2, "above": 40}, )" + time + "}",
       "/report: names another subdomain or threshold than /stop; the report shows what the stop rule decides on"},
      {"unknown solver", "{" + mesh + R"("solver": {"method": "gmres"}, )" + time + "}",
       "/solver/method: unknown solver \"gmres\" (expected \"jacobi\", \"cg\", \"direct\", \"petsc\")"},
      {"iterations not an integer", "{" + mesh + R"("solver": {"max_iterations": 2.5}, )" + time + "}",
       "/solver/max_iterations: expected an integer, found 2.5"},
      {"output every 0", "{" + mesh + R"("output": {"vtk": "out/s", "every": 0}, )" + time + "}",
       "/output/every: expected an integer of at least 1, found 0"},
  };
  const CaseDir dir;
  for (const BadCase &bad : cases) {
    // Names the case in a failure, as all of them share the same checks below.
    SCOPED_TRACE(bad.what);
    const std::string file = dir.Write(bad.json);
    std::string expected = file + ": " + bad.message;
    // The search starts at the front after every replacement and ends when no PATH is left, so the
    // directory name itself must not contain that word. The 4 is the length of PATH.
    for (std::string::size_type at; (at = expected.find("PATH")) != std::string::npos;)
      expected.replace(at, 4, dir.path().string());
    try {
      ReadCaseFile(file);
      // Reached only if the file was accepted. ADD_FAILURE records this and lets the loop go on to
      // the remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const InputError &error) {
      // The whole text is compared, not a part of it, so a change in the wording of a message has
      // to be repeated in the table.
      EXPECT_EQ(error.what(), expected);
      // The error names the case file even when the trouble lies with a file it refers to, such as
      // a missing mesh.
      EXPECT_EQ(error.File(), file);
    }
  }
}

TEST(CaseFile, MissingCaseFileIsBadInput)
{
  const CaseDir dir;
  // The path is only composed, and nothing is written there.
  const std::string file = (dir.path() / "none.json").string();
  try {
    ReadCaseFile(file);
    ADD_FAILURE() << "no error";
  } catch (const InputError &error) {
    EXPECT_EQ(error.what(), file + ": cannot open the case file");
  }
}

TEST(CaseFile, DirectoryAsCaseFileIsBadInput)
{
  const CaseDir dir;
  // A directory exists and may even open as a stream, failing only when it is read. The expected
  // message therefore speaks of reading, unlike the one for a missing file.
  const std::string file = dir.path().string();
  EXPECT_INPUT_ERROR(ReadCaseFile(file), file + ": cannot read the case file");
}

} // namespace
