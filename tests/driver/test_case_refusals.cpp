// Cases and program failures that must end with a clear message and exit
// status 1 before the first step: never a crash, a hang or a silently wrong run.
#include "case_run.h"
#include "case_checks.h"
#include "case_file.h"
#include "run_guarded.h"
#include "run_error.h"
#include "coupling_config.h"
#include "expression.h"
#include "input_error_check.h"
#include <fem/geom.h>
#include "rectangle_mesh.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <new>
#include <sys/stat.h>
#include <stdexcept>

namespace {

// Checks that bad input ends a heat run with an exact message and a failing status before a step
// is reported. Most tests write a small square mesh and a case file into a scratch directory, then
// take one of two routes. The first runs the whole case under the program's top-level handler,
// with both output streams captured, and compares status and error text. The second calls a single
// reader and compares the text of the exception it throws. Inputs just inside a limit are tried as
// well, so that a check which refuses too much also fails. Both routes capture stdout, so one must
// not be used inside the other.
struct Outcome {
  // What run_at_top returned; the tests compare it with EXIT_FAILURE, or with 0 for a run that
  // only warns.
  int status;
  std::string out;
  std::string err;
};

// The body run as the program runs it.
Outcome guarded(const std::function<int()> &body)
{
  // GoogleTest allows one active capture per stream, so both start here and both must be fetched
  // below before the next call. The body must therefore not capture output itself.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_at_top(body);
  const std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// A unit square of 2 x 2 cells (sq.txt, sq_sd.txt) and the case file text in dir.
std::string square_case(const ScratchDir &dir, const std::string &json)
{
  // Two cells a side give 9 nodes and 8 outer edges, the count that the coupling messages quote.
  // Calling this again with the same directory overwrites the mesh and case.json, so an earlier
  // case there must be finished with first.
  WriteRectangleMesh(dir.File("sq.txt"), dir.File("sq_sd.txt"), 0.0, 1.0, 0.0, 1.0, 2, 2);
  return dir.Write("case.json", json);
}

// One row of a refusal table: a label for the failure trace, the case file's text, and the
// expected message. The message leaves out the case file's path, which is known only once the
// scratch directory exists.
struct RefusalCase {
  const char *what;
  std::string json;
  std::string message; // the error line after "<case file>: "
};

// Each case is refused with its message and no step runs.
void expect_refused(const std::vector<RefusalCase> &cases,
                    const std::function<void(const ScratchDir &)> &prepare = {})
{
  // Every case gets a scratch directory of its own, so files left by one cannot affect the next.
  // The prepare hook runs after the mesh and case file are written and before the run, so it can
  // add or replace files.
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = square_case(dir, c.json);
    if (prepare) prepare(dir);
    const Outcome outcome = guarded([&] { return RunCaseFile(file); });
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    // A search rather than an equality, so other lines on stderr do not fail the case. The path in
    // front and the newline behind still pin where the message starts and ends.
    EXPECT_TRUE(contains(outcome.err, file + ": " + c.message + "\n")) << outcome.err;
    // A step's report line on stdout starts with "t = ", so its absence shows that no step was
    // reported.
    EXPECT_FALSE(contains(outcome.out, "t = ")) << "a step ran";
  }
}

TEST(CaseRefusals, AnEmptyCouplingInterfaceIsRefusedBeforeTheCouplingStarts)
{
  // The interface can be empty in two ways. In the first case x > 5 selects nothing on a square
  // that ends at x = 1. In the second, y > 0.99 does select the top side, but the earlier "outer"
  // entry has already taken all 8 edges, so the message names entry 1.
  expect_refused({{"no edge selected",
                   R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt",
                       "boundary": [{"where": "x > 5", "type": "coupling"}],
                       "time": {"step": 1, "end": 2},
                       "coupling": {"config": "config.xml", "condition": "none"}})",
                   "/boundary/0: the coupling interface is empty: the entries of type \"coupling\" "
                   "apply to no outer edge (8 outer edges, none selected, or earlier entries take them)"},
                  {"earlier entries take every edge",
                   R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt",
                       "boundary": [{"where": "outer", "type": "neumann", "flux": 0},
                                    {"where": "y > 0.99", "type": "coupling"}],
                       "time": {"step": 1, "end": 2},
                       "coupling": {"config": "config.xml", "condition": "none"}})",
                   "/boundary/1: the coupling interface is empty: the entries of type \"coupling\" "
                   "apply to no outer edge (8 outer edges, none selected, or earlier entries take them)"}},
                 [](const ScratchDir &dir) {
                   // The case names config.xml without a directory, so the project's configuration
                   // is copied next to the case file.
                   dir.Write("config.xml", file_contents(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
                 });
}

TEST(CaseRefusals, AnyExceptionAtTheTopIsAClearFailure)
{
  // std::out_of_range is a logic_error, not a runtime_error, so a handler for runtime errors alone
  // would let it through. The explicit int return type is needed because a body that only throws
  // would deduce void, which std::function<int()> does not accept.
  const Outcome range = guarded([]() -> int { throw std::out_of_range("map::at"); });
  EXPECT_EQ(range.status, EXIT_FAILURE);
  EXPECT_EQ(range.err, "solid-heat: failed: map::at\n");
  // The text of bad_alloc's what() depends on the standard library, so the expected line is a
  // fixed sentence without it.
  const Outcome memory = guarded([]() -> int { throw std::bad_alloc(); });
  EXPECT_EQ(memory.status, EXIT_FAILURE);
  EXPECT_EQ(memory.err, "solid-heat: out of memory; the run stops\n");
}

// The message of what reading the input raises.
std::string refusal(const std::function<void()> &read)
{
  // Captures stdout so that what a reader prints stays out of the test log, and drops it at the
  // end. If nothing is thrown the result is "no error", which then shows up in the failed
  // comparison. Only std::runtime_error and types derived from it are turned into a message.
  testing::internal::CaptureStdout();
  std::string message = "no error";
  try {
    read();
  } catch (const std::runtime_error &error) {
    message = error.what();
  }
  testing::internal::GetCapturedStdout();
  return message;
}

TEST(CaseRefusals, InputsThatAreNotRegularFilesAreRefusedUnread)
{
  ScratchDir dir;
  const std::string fifo = dir.File("pipe");
  // Opening a pipe for reading blocks until a writer appears, and /dev/zero never reaches an end.
  // A reader that tried either would hang, so the refusal has to come from the file's type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string mesh = data_file("two_triangles.txt");
  const std::string not_regular = ": not a regular file (a device, a pipe or a socket)";
  // Needed for sq.txt: the "subdomains" round below names it as a good mesh, which leaves the
  // device as the only bad input. The "{}" case file is overwritten in the loop.
  square_case(dir, "{}");
  for (const std::string &device : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(refusal([&] { Mesh m(device); }), device + ": cannot read the mesh file" + not_regular);
    // The mesh argument is a good file here, so the refusal can only concern the second one.
    EXPECT_EQ(refusal([&] { Mesh m(mesh, device); }), device + ": cannot read the subdomain file" + not_regular);
    EXPECT_EQ(refusal([&] { ReadCaseFile(device); }), device + ": cannot read the case file" + not_regular);
    EXPECT_EQ(refusal([&] { read_participant_configuration(device, "Solid"); }),
              device + ": cannot read the coupling configuration" + not_regular);
    for (const std::string key : {"mesh", "subdomains"}) {
      // Builds the members for one key. With "subdomains" and /dev/zero it gives "mesh": "sq.txt",
      // "subdomains": "/dev/zero"; the expected message then carries the key as /subdomains.
      const std::string files = key == "mesh" ? R"("mesh": ")" + device + "\""
                                              : R"("mesh": "sq.txt", "subdomains": ")" + device + "\"";
      const std::string file = dir.Write("case.json", "{" + files + R"(, "time": {"step": 1, "end": 1}})");
      EXPECT_EQ(refusal([&] { ReadCaseFile(file); }),
                file + ": /" + key + ": \"" + device + "\" is not a regular file (a device, a pipe or a socket)");
    }
  }
}

TEST(CaseRefusals, ACaseFileTooLargeToBeOneIsRefusedUnread)
{
  ScratchDir dir;
  const std::string file = dir.Write("case.json", "{}");
  // 16u << 20 is 16777216, so the file becomes one byte larger than the limit. resize_file fills
  // the added part with zero bytes, and the expected message speaks of the size, not of invalid
  // JSON.
  std::filesystem::resize_file(file, (16u << 20) + 1);
  EXPECT_EQ(refusal([&] { ReadCaseFile(file); }),
            file + ": the case file has 16777217 bytes; more than 16777216 cannot be meant");
}

TEST(CaseRefusals, OutputsThatOverwriteEachOtherOrAnInputAreRefused)
{
  // Ends after a comma with the object still open; with_output appends the output member and the
  // closing brace.
  const std::string head = R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt", "time": {"step": 1, "end": 2}, )";
  const auto with_output = [&](const std::string &output) { return head + R"("output": )" + output + "}"; };
  // Messages name the file as the case resolves it: PATH stands for the scratch directory.
  const std::vector<RefusalCase> cases = {
      {"history = final", with_output(R"({"history": "a.txt", "final": "a.txt"})"),
       "/output/final: \"PATH/a.txt\" is also the file of /output/history; each output needs a file of its own"},
      {"final = another spelling of the history", with_output(R"({"history": "out/a.txt", "final": "out/../out/./a.txt"})"),
       "/output/final: \"PATH/out/a.txt\" is also the file of /output/history; each output needs a file of its own"},
      {"final = the collection", with_output(R"({"vtk": "s", "final": "s.pvd"})"),
       "/output/vtk: \"PATH/s.pvd\" is also the file of /output/final; each output needs a file of its own"},
      {"final = a file of the series", with_output(R"({"vtk": "s", "final": "s_000001.vtu"})"),
       "/output/final: \"PATH/s_000001.vtu\" is a file of the VTK series of /output/vtk; each output needs a file of its own"},
      {"final = the mesh", with_output(R"({"final": "sq.txt"})"),
       "/output/final: \"PATH/sq.txt\" is the run's input /mesh; an output must not overwrite an input"},
      {"history = a link to the subdomain file", with_output(R"({"history": "link.txt"})"),
       "/output/history: \"PATH/link.txt\" is the run's input /subdomains; an output must not overwrite an input"},
      {"history = the case file", with_output(R"({"history": "case.json"})"),
       "/output/history: \"PATH/case.json\" is the run's input the case file; an output must not overwrite an input"},
      {"the series over an input", head + R"("initial": {"file": "s_000000.vtu"}, "output": {"vtk": "s"}})",
       "/output/vtk: the VTK series would overwrite the run's input /initial/file (\"PATH/s_000000.vtu\")"},
      {"final a directory", with_output(R"({"final": "out"})"),
       "/output/final: \"PATH/out\" is a directory; expected a file name"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = square_case(dir, c.json);
    // The directory and the link are made for every case though only some use them. "out" must
    // exist as a directory for the last case, and link.txt reaches the subdomain file under
    // another name, so comparing path text alone would miss it.
    std::filesystem::create_directory(dir.File("out"));
    std::filesystem::create_symlink(dir.File("sq_sd.txt"), dir.File("link.txt"));
    dir.Write("s_000000.vtu", std::string(9, '1') + "\n");
    // Read before the run, so that the comparison afterwards shows whether the refused run
    // truncated or rewrote the mesh.
    const std::string mesh_before = file_contents(dir.File("sq.txt"));
    const Outcome outcome = guarded([&] { return RunCaseFile(file); });
    std::string message = c.message;
    // Replaces every PATH, searching from the start each time. The loop ends only if the scratch
    // directory's own path does not contain the word PATH.
    for (std::size_t at; (at = message.find("PATH")) != std::string::npos;)
      message.replace(at, 4, dir.path().string());
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    // Equality, unlike the search in expect_refused: the refusal must be the only thing on stderr.
    EXPECT_EQ(outcome.err, file + ": " + message + "\n");
    EXPECT_FALSE(contains(outcome.out, "t = ")) << "a step ran";
    EXPECT_EQ(file_contents(dir.File("sq.txt")), mesh_before);
    // The collection file must not exist either, so the refusal has to come before the series is
    // started.
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.pvd")));
  }
}

TEST(CaseRefusals, AssignmentsAreRefusedInEveryExpression)
{
  struct AssignmentCase {
    const char *text;
    const char *operation; // as quoted in the message
    // Counted from 0 and pointing at the operator's first character: in "(x /= 2) + 1" the slash
    // has index 3. In "x === 1" the first two signs form a comparison, so the one reported is the
    // third, at index 4.
    int position;
  };
  for (const AssignmentCase &c : std::vector<AssignmentCase>{
           {"y = 1", "=", 2}, {"y=1", "=", 1}, {"x += 1", "+=", 2}, {"x -= 1", "-=", 2},
           {"t*=2", "*=", 1}, {"(x /= 2) + 1", "/=", 3}, {"x === 1", "=", 4}}) {
    SCOPED_TRACE(c.text);
    try {
      Expression(c.text, {"x", "y", "t"});
      // Reached only if the constructor did not throw. It records a failure and lets the loop go
      // on to the remaining expressions.
      ADD_FAILURE() << "accepted";
    } catch (const ExpressionError &error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("bad expression \"") + c.text + "\": \"" + c.operation + "\" at position " +
                    std::to_string(c.position) +
                    " would assign a value; an expression only computes one (\"==\" compares)");
    }
  }
  for (const char *comparison : {"y == 1", "x <= 1", "x >= 1", "x != 1", "(x < 1) == (y > 0)"})
    EXPECT_NO_THROW(Expression(comparison, {"x", "y"})) << comparison;
  // The same refusal seen through a case file: the expression's message is kept whole and gains
  // the place of the entry, such as /boundary/0/where, in front.
  expect_refused({{"a boundary selection", R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1},
                    "boundary": [{"where": "y = 1", "type": "dirichlet", "value": 1}]})",
                   "/boundary/0/where: bad expression \"y = 1\": \"=\" at position 2 would assign a "
                   "value; an expression only computes one (\"==\" compares)"},
                  {"an initial value", R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1},
                    "initial": {"value": "x += 1"}})",
                   "/initial/value: bad expression \"x += 1\": \"+=\" at position 2 would assign a "
                   "value; an expression only computes one (\"==\" compares)"}});
}

TEST(CaseRefusals, AConditionThatContradictsTheConfigurationIsRefused)
{
  // Takes the remaining members of the coupling object as text; the two braces at the end close
  // that object and the case.
  const auto coupled = [](const std::string &coupling) {
    return R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt",
               "boundary": [{"where": "y > 0.99", "type": "coupling"}],
               "time": {"step": 1, "end": 2}, "coupling": {"config": "config.xml", )" + coupling + "}}";
  };
  // PATH is replaced once per message below, so each message must contain it exactly once. With
  // none, find returns npos and replace throws std::out_of_range.
  const std::string config = "\"PATH/config.xml\"";
  const std::vector<RefusalCase> cases = {
      {"neumann against a participant that reads the temperature", coupled(R"("condition": "neumann")"),
       "/coupling: the condition \"neumann\" reads \"Heat-Flux\" on mesh \"Solid-Mesh\", but participant "
       "\"Solid\" of " + config + " reads \"Temperature\" there (<read-data>); give the condition that fits "
       "the configuration, or its data names in \"read\""},
      {"a write the participant does not make", coupled(R"("condition": "dirichlet", "write": "Temperature")"),
       "/coupling: the condition \"dirichlet\" writes \"Temperature\" on mesh \"Solid-Mesh\", but participant "
       "\"Solid\" of " + config + " writes \"Heat-Flux\" there (<write-data>); give the condition that fits "
       "the configuration, or its data names in \"write\""},
      {"another mesh", coupled(R"("condition": "dirichlet", "mesh": "Fluid-Mesh")"),
       "/coupling: the condition \"dirichlet\" reads \"Temperature\" on mesh \"Fluid-Mesh\", but participant "
       "\"Solid\" of " + config + " reads nothing there (<read-data>); give the condition that fits "
       "the configuration, or its data names in \"read\""},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = square_case(dir, c.json);
    dir.Write("config.xml", file_contents(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
    std::string message = c.message;
    message.replace(message.find("PATH"), 4, dir.path().string());
    const Outcome outcome = guarded([&] { return RunCaseFile(file); });
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_EQ(outcome.err, file + ": " + message + "\n");
  }
  // The cup's own pairing passes the check.
  ScratchDir dir;
  const std::string file = square_case(dir, coupled(R"("condition": "dirichlet")"));
  dir.Write("config.xml", file_contents(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
  // Reads and checks without running the case, so no coupling is started. The positive cases
  // matter because a check that refused every pairing would pass the table above.
  EXPECT_NO_THROW(RequireConditionOfConfiguration(ReadCaseFile(file)));
  // So do the coupled cases the project ships.
  for (const char *shipped : {"cup-coupled.json", "cup-openfoam.json"}) {
    SCOPED_TRACE(shipped);
    EXPECT_NO_THROW(RequireConditionOfConfiguration(
        ReadCaseFile(std::string(FEM_SOURCE_DIR) + "/case/solid/" + shipped)));
  }
}

TEST(CaseRefusals, ARunOfMoreThanABillionStepsIsRefused)
{
  // The first count, 1e+300, is far beyond any 64-bit integer, yet the message must still give it.
  // The second is one over the limit: 1.000000001 / 1e-9 is 1000000001 steps. Its end time appears
  // as 1 because the message prints fewer digits.
  expect_refused({{"a step of 1e-300 s", R"({"mesh": "sq.txt", "time": {"step": 1e-300, "end": 1}})",
                   "/time/step: steps of 1e-300 s to the end at 1 s make 1e+300 steps; more than "
                   "1000000000 cannot be meant"},
                  {"one step too many", R"({"mesh": "sq.txt", "time": {"step": 1e-9, "end": 1.000000001}})",
                   "/time/step: steps of 1e-09 s to the end at 1 s make 1000000001 steps; more than "
                   "1000000000 cannot be meant"}});
  ScratchDir dir;
  // The limit itself is allowed: 1 / 1e-9 is 1000000000 steps. Reading and the separate bound
  // check are both tried.
  EXPECT_NO_THROW(ReadCaseFile(square_case(dir, R"({"mesh": "sq.txt", "time": {"step": 1e-9, "end": 1}})")));
  EXPECT_NO_THROW(RequireBoundedStepCount(
      ReadCaseFile(square_case(dir, R"({"mesh": "sq.txt", "time": {"step": 1e-9, "end": 1}})"))));
  // Without an end the run stops when it gets there, or when the step no longer counts.
  EXPECT_NO_THROW(RequireStepAdvances(max_run_steps, 1e6, 1e-3));
  const auto run_error = [](long long step, double t, double dt) {
    try {
      RequireStepAdvances(step, t, dt);
    } catch (const RunError &error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(run_error(max_run_steps + 1, 2.5, 1e-3),
            "step 1000000001 (at t = 2.5 s) is beyond the 1000000000 steps a run may take; the run stops");
  // Doubles near 1e6 lie about 1.2e-10 apart, so adding 1e-300 leaves the time unchanged and a run
  // would repeat the same instant for ever. The step of 1e-3 accepted above is well over that
  // spacing.
  EXPECT_EQ(run_error(7, 1e6, 1e-300), "step 7 of 1e-300 s no longer advances the time t = 1e+06 s; the run stops");
}

TEST(CaseRefusals, LongQuotationsAreCutWithAnEllipsis)
{
  // 4 characters and 100000 more make the 100004 that the shortened message must report.
  const std::string huge = "x + " + std::string(100000, 'q');
  try {
    Expression(huge, {"x"});
    ADD_FAILURE() << "accepted";
  } catch (const ExpressionError &error) {
    const std::string what = error.what();
    EXPECT_LT(what.size(), 1000u);
    // rfind with position 0 tests only the beginning of the text, so this asks whether the message
    // starts with the expression's first characters.
    EXPECT_EQ(what.rfind("bad expression \"x + qqq", 0), 0u) << what.substr(0, 300);
    EXPECT_TRUE(contains(what, "...\" (100004 characters): ")) << what.substr(0, 300);
  }
  ScratchDir dir;
  // The long text sits in four places: a solver method, a key, a source expression and a string
  // that is never closed. The last is not valid JSON, so the parser's own error has to be
  // shortened too.
  for (const std::string &json :
       {R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1}, "solver": {"method": ")" + huge + R"("}})",
        R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1}, ")" + huge + R"(": 1})",
        R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1}, "source": ")" + huge + R"("})",
        R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1}, "initial": {"value": ")" + huge}) {
    const std::string message = refusal([&] { ReadCaseFile(square_case(dir, json)); });
    EXPECT_LT(message.size(), 1000u) << message.substr(0, 300);
    EXPECT_TRUE(contains(message, "...")) << message.substr(0, 300);
  }
}

TEST(CaseRefusals, DuplicateKeysAndNulCharactersInFileNamesAreRefused)
{
  const std::string time = R"("time": {"step": 1, "end": 1})";
  expect_refused({{"a key twice at the top", R"({"mesh": "sq.txt", )" + time + R"(, "mesh": "sq.txt"})",
                   "/mesh: the key is given twice in its object"},
                  {"a key twice in a list's object",
                   R"({"mesh": "sq.txt", "boundary": [{"where": "outer", "type": "robin", "coefficient": 1,
                       "ambient": 18}, {"where": "x > 1", "type": "dirichlet", "where": "outer", "value": 1}], )" +
                       time + "}",
                   "/boundary/1/where: the key is given twice in its object"},
                  {"a material twice", R"({"mesh": "sq.txt", "materials": {"1": {"conductivity": 1,
                       "heat_capacity": 1}, "1": {"conductivity": 2, "heat_capacity": 1}}, )" + time + "}",
                   "/materials/1: the key is given twice in its object"},
                  {"a NUL in a file name", R"({"mesh": "sq.txt\u0000.other", )" + time + "}",
                   "/mesh: a file name cannot hold a NUL character"}});
}

TEST(CaseRefusals, MaterialsForSubdomainsTheMeshLacksAreReported)
{
  ScratchDir dir;
  const std::string file = square_case(dir, R"({"mesh": "sq.txt", "subdomains": "sq_sd.txt",
    "materials": {"1": {"conductivity": 1, "heat_capacity": 1}, "4": {"conductivity": 1, "heat_capacity": 1}},
    "time": {"step": 1, "end": 1}})");
  const Outcome outcome = guarded([&] { return RunCaseFile(file); });
  // A spare material is a warning, not a refusal: the run must finish with status 0 and say only
  // that on stderr.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "solid-heat: warning: " + file +
                             ": /materials/4: the mesh has no element in subdomain 4; the material is not used\n");
  // The built-in materials, the default, are not reported.
  const std::string plain = square_case(dir, R"({"mesh": "sq.txt", "time": {"step": 1, "end": 1}})");
  // Uses the same directory and so the same case.json as the run above, which is why that run's
  // results are checked before this file is written.
  EXPECT_EQ(guarded([&] { return RunCaseFile(plain); }).err, "");
}

TEST(CaseRefusals, LineNumbersCountACarriageReturnAloneAsALineEnd)
{
  ScratchDir dir;
  const std::string json = dir.Write("case.json", "{\"mesh\": \"sq.txt\",\r\"time\": {\"step\": 1,\r\"end\": x}}");
  EXPECT_TRUE(contains(refusal([&] { ReadCaseFile(json); }), json + ": not valid JSON: parse error at line 3,"))
      << refusal([&] { ReadCaseFile(json); });
  const std::string xml = dir.Write("config.xml", "<?xml version=\"1.0\"?>\r<precice-configuration>\r"
                                                  "<data:scalar name=\"T\"/>\r<data:scalar name=\"T\"/>\r"
                                                  "</precice-configuration>\r");
  EXPECT_EQ(refusal([&] { read_participant_declarations(xml, "Solid"); }), xml + ":4: data \"T\" is declared twice");
}

} // namespace
