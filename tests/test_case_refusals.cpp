// Cases and program failures that must end with a clear message and exit
// status 1 before the first step: never a crash, a hang or a silently wrong run.
#include "case_run.h"
#include "case_file.h"
#include "coupling.h"
#include "coupling_config.h"
#include "input_error_check.h"
#include <fem/geom.h>
#include "rectangle_mesh.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <new>
#include <sys/stat.h>
#include <stdexcept>

namespace {

// What a guarded body leaves behind: its exit status and the two streams kept apart, so that a
// test can look for the message in err and for step lines in out.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The body run as the program runs it.
Outcome guarded(const std::function<int()> &body)
{
  // Both captures start before the body and end after run_at_top has turned an exception into a
  // status. Googletest allows one capture per stream at a time, so a body passed here must not
  // capture stdout or stderr itself.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = run_at_top(body);
  const std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// A unit square of 2 x 2 cells (sq.txt, sq_sd.txt) and the case file text in dir.
std::string square_case(const ScratchDir &dir, const std::string &json)
{
  // Two cells along each side give 2 * 4 = 8 outer edges, the number the coupling messages quote.
  WriteRectangleMesh(dir.File("sq.txt"), dir.File("sq_sd.txt"), 0.0, 1.0, 0.0, 1.0, 2, 2);
  return dir.Write("case.json", json);
}

struct RefusalCase {
  const char *what;
  std::string json;
  std::string message; // the error line after "<case file>: "
};

// Each case is refused with its message and no step runs.
void expect_refused(const std::vector<RefusalCase> &cases,
                    const std::function<void(const ScratchDir &)> &prepare = {})
{
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that no file of one case can serve the next.
    ScratchDir dir;
    const std::string file = square_case(dir, c.json);
    // Runs after the mesh and case files are written and before the case is read, so it can add
    // files or replace those.
    if (prepare) prepare(dir);
    const Outcome outcome = guarded([&] { return RunCaseFile(file); });
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    // The newline pins the end of the message; text before the file name, such as a program
    // prefix, is allowed.
    EXPECT_TRUE(contains(outcome.err, file + ": " + c.message + "\n")) << outcome.err;
    EXPECT_FALSE(contains(outcome.out, "t = ")) << "a step ran";
  }
}

TEST(CaseRefusals, AnEmptyCouplingInterfaceIsRefusedBeforeTheCouplingStarts)
{
  // No edge of the unit square has x > 5. In the second case "outer" takes all 8 edges first,
  // which leaves none for y > 0.99, and the message names entry 1 instead of 0.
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
                   // A real coupling configuration, so that a missing config.xml cannot be the
                   // reason for the refusal.
                   dir.Write("config.xml", file_contents(std::string(FEM_SOURCE_DIR) + "/case/precice-config.xml"));
                 });
}

TEST(CaseRefusals, AnyExceptionAtTheTopIsAClearFailure)
{
  // The lambda needs its int return type: with only a throw it would deduce void and not convert
  // to the function type. std::out_of_range is a logic_error, so a handler for runtime_error alone
  // would miss it.
  const Outcome range = guarded([]() -> int { throw std::out_of_range("map::at"); });
  EXPECT_EQ(range.status, EXIT_FAILURE);
  EXPECT_EQ(range.err, "solid-heat: failed: map::at\n");
  const Outcome memory = guarded([]() -> int { throw std::bad_alloc(); });
  EXPECT_EQ(memory.status, EXIT_FAILURE);
  EXPECT_EQ(memory.err, "solid-heat: out of memory; the run stops\n");
}

// The message of what reading the input raises.
std::string refusal(const std::function<void()> &read)
{
  // Only runtime_error is turned into a message; another exception type passes through and fails
  // the test. If read returns normally, "no error" comes back and the comparison shows it.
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
  // Opening a pipe without a writer blocks, and /dev/zero never ends, so a reader that did not
  // check the file type first would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string mesh = data_file("two_triangles.txt");
  const std::string not_regular = ": not a regular file (a device, a pipe or a socket)";
  // Supplies the good sq.txt that the "subdomains" case below needs to get past its mesh; the
  // case.json written here is replaced in the loop.
  square_case(dir, "{}");
  for (const std::string &device : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(refusal([&] { Mesh m(device); }), device + ": cannot read the mesh file" + not_regular);
    EXPECT_EQ(refusal([&] { Mesh m(mesh, device); }), device + ": cannot read the subdomain file" + not_regular);
    EXPECT_EQ(refusal([&] { ReadCaseFile(device); }), device + ": cannot read the case file" + not_regular);
    EXPECT_EQ(refusal([&] { read_participant_configuration(device, "Solid"); }),
              device + ": cannot read the coupling configuration" + not_regular);
    for (const std::string key : {"mesh", "subdomains"}) {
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
  // Grows the two-byte file to 16 * 1048576 + 1 = 16777217 bytes, the smallest size above the
  // limit in the message.
  std::filesystem::resize_file(file, (16u << 20) + 1);
  EXPECT_EQ(refusal([&] { ReadCaseFile(file); }),
            file + ": the case file has 16777217 bytes; more than 16777216 cannot be meant");
}

} // namespace
