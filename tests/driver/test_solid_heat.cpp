// solid-heat started in a case directory: the set-up reads the mesh files from
// ../generate_mesh/ and the initial field from the working directory, the
// coupled phase runs on the standalone coupling configured by ../precice-config.xml.
#include "coupling_factory.h"
#include "run_guarded.h"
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

std::string file_text(const std::string &name) { return file_contents(data_file(name)); }

std::string case_config() { return file_contents(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"); }

// Runs solid-heat in the case's solid/ directory with no viewer on the path.
RunResult run_in_case(const ScratchDir &dir)
{
  const std::filesystem::path out = dir.path() / "out.txt";
  const std::filesystem::path err = dir.path() / "err.txt";
  // The cd comes first because the program opens its files by paths relative to solid/. PATH is
  // changed for this one command and points to an empty directory, so a viewer installed on the
  // machine is not found; solid-heat itself is started by its path, not through PATH.
  const std::string command = "cd '" + (dir.path() / "case/solid").string() + "' && PATH='" +
                              (dir.path() / "no-viewers").string() + "' '" + solid_heat + "' > '" +
                              out.string() + "' 2> '" + err.string() + "'";
  // std::system() returns a wait status, not an exit code; the macros take it apart, and an
  // abnormal end of the shell gives -1.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_contents(out), file_contents(err)};
}

// Lays out the case (generate_mesh/, solid/ and the coupling configuration).
void lay_out_case(const ScratchDir &dir, const std::string &mesh, const std::string &subdomains,
                  const std::string *initial_field, const std::string &config = case_config())
{
  dir.Write("case/generate_mesh/coffee_cup.txt", mesh);
  dir.Write("case/generate_mesh/coffee_cup_sd.txt", subdomains);
  dir.Write("case/precice-config.xml", config);
  std::filesystem::create_directories(dir.path() / "case/solid");
  std::filesystem::create_directories(dir.path() / "no-viewers");
  // Without a field, one left by an earlier lay-out has to go, or the run would start from it;
  // remove() does nothing when the file is absent.
  if (initial_field)
    dir.Write("case/solid/uv_1.txt", *initial_field);
  else
    std::filesystem::remove(dir.path() / "case/solid/uv_1.txt");
}

// Lays out the case and runs solid-heat in it.
RunResult run_case(const ScratchDir &dir, const std::string &mesh, const std::string &subdomains,
                   const std::string *initial_field, const std::string &config = case_config())
{
  lay_out_case(dir, mesh, subdomains, initial_field, config);
  return run_in_case(dir);
}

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
  // One forward pass: each search starts behind the previous match, so an expected line given
  // twice needs two lines in the output. Lines must match whole, trailing blanks included.
  auto next = lines.begin();
  for (const std::string &line : expected) {
    next = std::find(next, lines.end(), line);
    if (next == lines.end()) return false;
    ++next;
  }
  return true;
}

// What the set-up prints for the small cup, in order. The last line stays last: the cooling test
// inserts the participant line just before it. Its trailing blank is part of the output.
const std::vector<std::string> small_cup_lines = {
    "ASCI file  ../generate_mesh/coffee_cup.txt  opened",
    "16  2  18  3",
    "ASCI file  ../generate_mesh/coffee_cup_sd.txt  opened",
    "18  18",
    "All boundary edges: 18",
    "Outer boundary edges: 12",
    "4 TOP NODES ",
};

// The report of one time step.
struct StepReport {
  double average;
  double t;
  double hot_share;
};

// The step reports in the order printed; every report is the pair of lines of one step.
std::vector<StepReport> step_reports(const std::string &out)
{
  const std::string average = "Average coffee temperature: ";
  const std::string share = "% of elements above temperature 50\u00baC: ";
  std::vector<StepReport> reports;
  const std::vector<std::string> lines = lines_of(out);
  // Testing k + 1 leaves a last line without a partner alone and, unlike size() - 1, does not wrap
  // around for an empty output.
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k].rfind(average, 0) != 0) continue;
    StepReport report{};
    std::istringstream first(lines[k].substr(average.size()));
    std::string after, seconds;
    // Splits at blanks: "71.5 after 3 seconds." gives the average 71.5, the word after, t = 3 and
    // the word seconds with its full stop.
    first >> report.average >> after >> report.t >> seconds;
    EXPECT_EQ(after + " " + seconds, "after seconds.") << lines[k];
    EXPECT_EQ(lines[k].back(), ' ') << lines[k];
    // The share must follow at once. The checks are EXPECT because ASSERT needs a function that
    // returns void.
    EXPECT_EQ(lines[k + 1].rfind(share, 0), 0u) << lines[k + 1];
    report.hot_share = std::stod(lines[k + 1].substr(share.size()));
    reports.push_back(report);
  }
  return reports;
}

// The config of the case with another time-window size.
std::string config_with_window(const std::string &size)
{
  std::string config = case_config();
  const std::string window = "<time-window-size value=\"1.0\" />";
  // The searched text must match the case's file to the letter; otherwise find() gives npos and
  // replace() throws std::out_of_range.
  config.replace(config.find(window), window.size(), "<time-window-size value=\"" + size + "\" />");
  return config;
}

// The output ends with the timing line of the coupled phase after two empty lines.
bool ends_with_timing_line(const std::string &out)
{
  // The first of the three newlines ends the line before, the other two are the empty lines. The
  // next newline after them must be the last character, so nothing follows the timing line.
  const std::size_t at = out.rfind("\n\n\nJacobiSolve: timing in sec. : ");
  return at != std::string::npos && out.find('\n', at + 3) == out.size() - 1;
}

class SolidHeat : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::filesystem::exists(solid_heat)) FAIL() << solid_heat << " has not been built";
  }
  ScratchDir dir;
};

// Runs that reach the coupled phase; a build against preCICE would wait for a fluid peer.
class SolidHeatStandalone : public SolidHeat
{
protected:
  void SetUp() override
  {
    SolidHeat::SetUp();
    if (coupled_through_precice())
      GTEST_SKIP() << "solid-heat is built against preCICE and needs a fluid participant; "
                      "configure with -DFEM_COUPLING=standalone to run these";
  }
};

std::string uniform_field(int nnode, double value)
{
  std::ostringstream text;
  for (int k = 0; k < nnode; ++k) text << value << "\n";
  return text.str();
}

} // namespace

// Runs the small cup with an initial field read from file and without one. Every report but the
// last must show more than 60 % hot elements and the last no more, so the run stops at the first
// step that meets the rule; the averages must fall from step to step.
TEST_F(SolidHeatStandalone, CoolsUntilNoMoreThanSixtyPercentAreHot)
{
  const std::string uniform_20 = uniform_field(16, 20.0);
  // The cast gives both list entries one type, which the braced list needs. The run without a
  // field comes second and relies on lay_out_case() to remove the uv_1.txt of the first.
  for (const std::string *initial_field : {&uniform_20, static_cast<const std::string *>(nullptr)}) {
    SCOPED_TRACE(initial_field ? "uv_1.txt with 20.0" : "no uv_1.txt");
    const RunResult run =
        run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"), initial_field);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> expected = small_cup_lines;
    expected.insert(expected.end() - 1, "Running Solid-solver with preCICE config file "
                                        "\"../precice-config.xml\" and participant name \"Solid\".");
    EXPECT_TRUE(has_lines_in_order(run.out, expected)) << run.out.substr(0, 2000);
    EXPECT_EQ(run.out.find("mesh corrected"), std::string::npos);
    EXPECT_TRUE(ends_with_timing_line(run.out)) << run.out.substr(run.out.size() - 300);

    const std::vector<StepReport> reports = step_reports(run.out);
    ASSERT_GE(reports.size(), 2u);
    for (std::size_t k = 0; k < reports.size(); ++k) {
      // With a window of 1 s the report with index k is at t = k, the first one at t = 0.
      EXPECT_EQ(reports[k].t, static_cast<double>(k));
      if (k + 1 < reports.size()) {
        EXPECT_GT(reports[k].hot_share, 60.0) << "step " << k;
      }
      if (k > 0) {
        EXPECT_LT(reports[k].average, reports[k - 1].average) << "step " << k;
      }
    }
    EXPECT_LE(reports.back().hot_share, 60.0);
    EXPECT_GT(reports.front().average, 50.0);
    if (!initial_field) {
      // The same lines as a coupled run gives (checked against fluid-dummy where preCICE is built).
      std::string report_lines;
      for (const std::string &line : lines_of(run.out))
        if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above", 0) == 0)
          report_lines += line + "\n";
      EXPECT_EQ(report_lines, file_text("small_cup_reports.txt"));
    }

    // The viewer is missing: its hint, and the run went on. The file it was
    // given holds the initial field: coffee at 85, the rest as read.
    EXPECT_NE(run.out.find("\nCheck path to Matlab/octave on your system\n"), std::string::npos);
    const Mesh mesh(data_file("small_cup.txt"), data_file("small_cup_sd.txt"));
    // Builds the expected field with the library's own Mesh, starting from 20 or, without
    // uv_1.txt, from 0; the two written files are then compared byte for byte.
    std::vector<double> u(mesh.Nnodes(), initial_field ? 20.0 : 0.0);
    mesh.Init_Solution_mult(u, 1, [](double, double) { return 85.0; });
    const std::string expected_uv = (dir.path() / "expected_uv.txt").string();
    mesh.Write_ascii_matlab(expected_uv, u);
    EXPECT_EQ(file_contents(dir.path() / "case/solid/uv.txt"), file_contents(expected_uv));
  }
}

// Step k of both runs must report exactly the same average although the clock differs: step 4 is
// at t = 4 with whole windows and at t = 2 with half ones. That holds only while the matrices are
// built for a fixed step and not for the window.
TEST_F(SolidHeatStandalone, ShorterTimeWindowsShortenTheStepsButNotTheMatrices)
{
  const RunResult whole = run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"), nullptr);
  const RunResult half = run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"),
                                  nullptr, config_with_window("0.5"));
  EXPECT_EQ(half.exit_status, 0) << half.err;
  const std::vector<StepReport> whole_steps = step_reports(whole.out);
  const std::vector<StepReport> half_steps = step_reports(half.out);
  ASSERT_EQ(half_steps.size(), whole_steps.size());
  for (std::size_t k = 0; k < half_steps.size(); ++k) {
    EXPECT_EQ(half_steps[k].t, 0.5 * k);
    EXPECT_EQ(half_steps[k].average, whole_steps[k].average) << "step " << k;
  }
}

TEST_F(SolidHeatStandalone, ACouplingThatEndsFirstEndsTheRunCleanly)
{
  std::string config = case_config();
  const std::string end = "<max-time value=\"1000000.0\" />";
  // Five windows of 1 s end the coupling before the hot share falls to 60 %, so the run reports t
  // = 0 to 4 and leaves by the coupling's end.
  config.replace(config.find(end), end.size(), "<max-time value=\"5.0\" />");
  const RunResult run =
      run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"), nullptr, config);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<StepReport> reports = step_reports(run.out);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports.back().t, 4.0);
  EXPECT_TRUE(ends_with_timing_line(run.out));
  EXPECT_NE(run.err.find("solid-heat: the coupling ended at t = 5 s, before the stop rule; the run "
                         "ends with its last window\n"),
            std::string::npos)
      << run.err;
  // The reports up to there are those of the whole run.
  const std::vector<std::string> all = lines_of(file_text("small_cup_reports.txt"));
  std::vector<std::string> report_lines;
  for (const std::string &line : lines_of(run.out))
    if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above", 0) == 0)
      report_lines.push_back(line);
  // Five reports of two lines each are the first 10 lines of the stored ones.
  EXPECT_EQ(report_lines, std::vector<std::string>(all.begin(), all.begin() + 10));
}

TEST_F(SolidHeatStandalone, NoHotCoffeeMeansNoStep)
{
  // One obtuse wall element: no coffee, so the hot share is not a number.
  const std::string mesh = "3 2 1 3\n0 0\n1 0\n-0.001 1\n1 2 3\n3\n1 2\n2 3\n3 1\n0 1\n0 1\n0 1\n";
  // The mesh is one triangle with three boundary edges, each with 0 (outside) and 1 (wall) beside
  // it. Its corner at the origin is just over a right angle, since the dot product of (1, 0) and
  // (-0.001, 1) is -0.001, which brings out the largest-angle lines. The subdomain text holds one
  // element, in subdomain 1.
  const RunResult run = run_case(dir, mesh, "1\n1\n", nullptr);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(has_lines_in_order(
      run.out, {"Outer boundary edges: 3", "!!  Those elements with largest inner angle > pi/2  !!",
                "mesh corrected", "Check path to Matlab/octave on your system",
                "Running Solid-solver with preCICE config file \"../precice-config.xml\" and "
                "participant name \"Solid\".",
                "0 TOP NODES "}))
      << run.out;
  // 13 is the length of the TOP NODES line with its newline. What follows must begin with the two
  // empty lines and the timing line, so no step was reported between them.
  const std::string after_interface = run.out.substr(run.out.find("0 TOP NODES \n") + 13);
  EXPECT_EQ(after_interface.rfind("\n\nJacobiSolve: timing in sec. : ", 0), 0u) << after_interface;
  EXPECT_TRUE(ends_with_timing_line(run.out));
  EXPECT_TRUE(step_reports(run.out).empty());
}

TEST_F(SolidHeatStandalone, CouplingErrorsEndTheRunWithFailure)
{
  const std::string without_scheme = [] {
    std::string config = case_config();
    const std::size_t begin = config.find("<coupling-scheme:serial-explicit>");
    const std::string close = "</coupling-scheme:serial-explicit>";
    config.erase(begin, config.find(close) + close.size() - begin);
    return config;
  }();
  // One text that is not well-formed XML and one that lacks the coupling scheme; both must name
  // the configuration file and end with status 1 before a step is reported.
  for (const std::string &config : {std::string("<precice-configuration"), without_scheme}) {
    const RunResult run =
        run_case(dir, file_text("small_cup.txt"), file_text("small_cup_sd.txt"), nullptr, config);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("coupling failed: ../precice-config.xml"), std::string::npos) << run.err;
    EXPECT_TRUE(step_reports(run.out).empty());
  }
}

// Uses SolidHeat, not the standalone fixture: the run ends before the coupling, so the test works
// in a build against preCICE too.
TEST_F(SolidHeat, MalformedMeshFileStopsTheRun)
{
  std::string mesh = file_text("small_cup.txt");
  mesh.replace(mesh.find("\n0.03 0\n"), 8, "\n0.03 zero\n");
  const RunResult run = run_case(dir, mesh, file_text("small_cup_sd.txt"), nullptr);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("../generate_mesh/coffee_cup.txt: line 3: coordinate 2 of node 2: "
                         "expected a finite real number, found \"zero\""),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("TOP NODES"), std::string::npos);
}

TEST_F(SolidHeat, UnreadableOrUnfitMeshFilesStopTheRunWithTheirMessage)
{
  struct Case {
    const char *name;
    std::string mesh;
    std::string subdomains;
    const char *removed; // a file of the case taken away after the lay-out, or nullptr
    std::string message;
  };
  std::string quadrilaterals = file_text("small_cup.txt");
  // The fourth header entry, nodes per element, goes from 3 to 4, while the rest of the file stays
  // triangular.
  quadrilaterals.replace(0, quadrilaterals.find('\n'), "16 2 18 4");
  // The first boundary edge (nodes 1 2) with the coffee instead of the wall inside.
  std::string coffee_outside = file_text("small_cup.txt");
  // The longer search text finds the place; only its first 5 characters, one line and the newlines
  // around it, are replaced.
  coffee_outside.replace(coffee_outside.find("\n0 1\n0 1\n0 1\n1 0\n"), 5, "\n0 2\n");
  std::string fourth_material = file_text("small_cup_sd.txt");
  // The first 5 characters are the element count and the subdomain of element 1, which becomes 4.
  fourth_material.replace(0, 5, "18\n4\n");
  const std::vector<Case> cases = {
      {"missing mesh file", file_text("small_cup.txt"), file_text("small_cup_sd.txt"),
       "case/generate_mesh/coffee_cup.txt", "../generate_mesh/coffee_cup.txt: cannot open the mesh file"},
      {"missing subdomain file", file_text("small_cup.txt"), file_text("small_cup_sd.txt"),
       "case/generate_mesh/coffee_cup_sd.txt",
       "../generate_mesh/coffee_cup_sd.txt: cannot open the subdomain file"},
      {"subdomains of another mesh", file_text("small_cup.txt"), "5\n1 1 1 1 1\n", nullptr,
       "../generate_mesh/coffee_cup_sd.txt: line 1: element count: expected the mesh's 18 "
       "elements, found \"5\""},
      {"quadrilateral header", quadrilaterals, file_text("small_cup_sd.txt"), nullptr,
       "../generate_mesh/coffee_cup.txt: line 1: header entries 2 and 4 (ndim, nvert_e): expected "
       "2 3 (triangles) or 3 4 (tetrahedra), found 2 4"},
      {"subdomain without a built-in material", file_text("small_cup.txt"), fourth_material, nullptr,
       "../generate_mesh/coffee_cup_sd.txt: subdomain of element 1: 4 has no material in the "
       "built-in run (1 wall, 2 coffee, 3 air)"},
      {"convective boundary at the coffee", coffee_outside, file_text("small_cup_sd.txt"), nullptr,
       "../generate_mesh/coffee_cup.txt: boundary edge of nodes 1 and 2: has the outside beside "
       "subdomain 2; the built-in run's convective boundary lies beside the wall (1) and the air "
       "(3) only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lay_out_case(dir, c.mesh, c.subdomains, nullptr);
    if (c.removed) std::filesystem::remove(dir.path() / c.removed);
    const RunResult run = run_in_case(dir);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out.find("TOP NODES"), std::string::npos);
  }
}
