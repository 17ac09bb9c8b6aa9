// Checkpoints and --resume: a run killed at any moment after its first
// checkpoint and resumed (killed again, resumed again) writes the history,
// the VTK series and the final field of the uninterrupted run byte for byte,
// the timing column aside; and a checkpoint that is not the case's is refused.
#include "mesh_test_support.h"
#include "rectangle_mesh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string program = std::string(FEM_BINARY_DIR) + "/driver/solid-heat";

// Nonlinear steps (a capacity of u, radiation), a time-dependent boundary,
// an iterative solver that starts from the last field: everything a resumed
// run must take up exactly.
const char *const case_text = R"json({"mesh": "r.txt", "subdomains": "r_sd.txt",
  "materials": {"1": {"conductivity": 1, "heat_capacity": "100 + u"}},
  "initial": {"value": "20 + 60*x*y"},
  "boundary": [{"where": "x < 1e-9", "type": "radiation", "emissivity": 0.8, "ambient": 10, "coefficient": 3},
               {"where": "y > 1 - 1e-9", "type": "dirichlet", "value": "20 + sin(t)"}],
  "time": {"step": 0.5, "end": 150},
  "solver": {"method": "cg", "tolerance": 1e-10},
  "output": {"history": "out/h.csv", "vtk": "out/v", "every": 25, "final": "out/final.txt",
             "checkpoint": {"file": "state/c", "every": 10}}})json";

// Starts solid-heat on the case in dir (with --resume when asked), its output to /dev/null.
pid_t start(const fs::path &dir, bool resume)
{
  // The child replaces itself by solid-heat while the parent returns at once with its pid; the
  // caller must pass it to wait_for(), which reaps it.
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit() leaves without flushing the stdio buffers that fork() copied from the test program.
    // Status 127 is neither 0 nor -SIGKILL, so a child that cannot start does not pass for a
    // finished or a killed run.
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    if (resume) execl(program.c_str(), program.c_str(), "case.json", "--resume", nullptr);
    else execl(program.c_str(), program.c_str(), "case.json", nullptr);
    _exit(127);
  }
  return pid;
}

// Folds both ways to end into one number: an exit code is 0 or more, a killing signal is negated,
// so SIGKILL gives -9 and cannot be taken for an exit.
int wait_for(pid_t pid)
{
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Every output of a run, the history's timing column masked.
std::map<std::string, std::string> outputs(const fs::path &dir)
{
  // Keyed by file name, so the order in which the directory lists its entries does not matter and
  // a missing or extra file makes two runs differ.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir / "out")) {
    std::string text = file_contents(entry.path());
    if (entry.path().filename() == "h.csv") {
      std::istringstream lines(text);
      std::string line, masked;
      while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        // The timing is the sixth column: a line a,b,c,d,e,0.12 becomes a,b,c,d,e,seconds. Lines
        // with fewer fields stay as they are.
        if (fields.size() > 5) fields[5] = "seconds";
        for (std::size_t k = 0; k < fields.size(); ++k) masked += (k ? "," : "") + fields[k];
        masked += '\n';
      }
      text = masked;
    }
    files[entry.path().filename().string()] = text;
  }
  return files;
}

class Restart : public testing::Test
{
protected:
  void SetUp() override
  {
    // 12 by 12 cells give 13 x 13 = 169 nodes and 2 x 144 = 288 triangles, the numbers the refusal
    // of another mesh must quote.
    WriteRectangleMesh(dir.File("r.txt"), dir.File("r_sd.txt"), 0.0, 1.0, 0.0, 1.0, 12, 12);
    dir.Write("case.json", case_text);
  }
  ScratchDir dir;
};

TEST_F(Restart, RunsKilledAtRandomAndResumedWriteWhatTheWholeRunWrites)
{
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(start(dir.path(), false)), 0);
  // The kill moments below are fractions of this measured time, so they spread over the run on
  // slow and fast machines alike.
  const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const std::map<std::string, std::string> reference = outputs(dir.path());
  ASSERT_EQ(reference.count("final.txt"), 1u);

  std::mt19937 random(20261220);
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    // An old checkpoint left in state/ would end the wait below before this run has written its
    // own.
    fs::remove_all(dir.path() / "out");
    fs::remove_all(dir.path() / "state");
    pid_t pid = start(dir.path(), false);
    while (!fs::exists(dir.path() / "state" / "c")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Up to one whole run's time, counted from the first checkpoint, so the run may be over before
    // the kill; resuming must reproduce the outputs then too.
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * whole));
    kill(pid, SIGKILL);
    wait_for(pid);
    // Resumed, and sometimes killed again while it goes on.
    for (int attempt = 0;; ++attempt) {
      pid = start(dir.path(), true);
      // Only attempts 0 and 1 can be killed; the third is left to finish, which bounds the loop.
      if (attempt < 2 && moment(random) < 0.5) {
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * whole / 2));
        kill(pid, SIGKILL);
      }
      // A kill that comes too late leaves status 0 and ends the loop; -SIGKILL asks for another
      // resume.
      const int status = wait_for(pid);
      if (status == 0) break;
      ASSERT_EQ(status, -SIGKILL) << "a resumed run failed";
    }
    EXPECT_TRUE(outputs(dir.path()) == reference) << "the outputs differ from the uninterrupted run's";
  }
}

TEST_F(Restart, ACheckpointOfAnotherCaseIsRefused)
{
  // The finished run leaves state/c behind, the checkpoint that the edited cases are then resumed
  // from.
  ASSERT_EQ(wait_for(start(dir.path(), false)), 0);
  const std::string resume = "cd '" + dir.path().string() + "' && '" + program + "' case.json --resume 2> err.txt";
  const auto refusal = [&](const std::string &what) {
    EXPECT_EQ(WEXITSTATUS(std::system(resume.c_str())), 1) << what;
    return file_contents(dir.path() / "err.txt");
  };
  struct Case {
    const char *what;
    std::string from, to;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"another step", R"("step": 0.5)", R"("step": 0.25)",
       "does not belong to the case case.json: it was saved with \"step\" 0.5, and this case has 0.25"},
      {"another mesh", R"("r.txt")", R"("other.txt")",
       "does not belong to the case case.json: it was saved on a mesh of 169 nodes and 288 elements, and "
       "this case's mesh has 121 nodes and 200 elements"},
      {"no checkpoint named", R"(,
             "checkpoint": {"file": "state/c", "every": 10})", "",
       "case.json: /output/checkpoint: --resume continues from the case's checkpoint, and the case names none"},
      {"no checkpoint written", R"("state/c")", R"("state/none")", "state/none: cannot open the checkpoint"},
  };
  WriteRectangleMesh(dir.File("other.txt"), dir.File("other_sd.txt"), 0.0, 1.0, 0.0, 1.0, 10, 10);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from case_text each time, so edits do not add up; a text not found makes replace()
    // throw std::out_of_range.
    std::string text = case_text;
    text.replace(text.find(c.from), c.from.size(), c.to);
    // The other mesh has 200 elements, so it needs its own subdomain file too; 8 is the length of
    // r_sd.txt.
    if (c.to == R"("other.txt")") text.replace(text.find("r_sd.txt"), 8, "other_sd.txt");
    dir.Write("case.json", text);
    EXPECT_NE(refusal(c.what).find(c.message), std::string::npos) << file_contents(dir.path() / "err.txt");
  }
  // Comes last because it overwrites the checkpoint of the first run.
  dir.Write("state/c", "{\"format\": \"something else\"}");
  dir.Write("case.json", case_text);
  EXPECT_NE(refusal("not a checkpoint").find("state/c: is no checkpoint of solid-heat"), std::string::npos);
}

} // namespace
