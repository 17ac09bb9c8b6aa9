// case/run-coupled in a copy of the case: first with stand-in programs that
// play the participants' parts (start, end, fail), then, where preCICE is
// built, with fluid-dummy and solid-standin coupled over loopback sockets.
#include "coupling.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a log that was never written fails the
// check on its text.
std::string read_file(const fs::path &file)
{
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct Outcome
{
  // The exit status of the shell that ran the command, or -1 when that shell was ended by a
  // signal.
  int status;
  std::string out;
  std::string err;
};

// Each test works in a temporary directory of its own with a copy of the script and its
// configuration, so edits to the configuration and files left by a run touch neither the source
// tree nor another test.
class RunCoupled : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::string pattern = (fs::temp_directory_path() / "run-coupled-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the writable buffer of the string and
    // leaves the final name in it.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
    _case = _root / "case";
    fs::create_directories(_case / "solid");
    // The copy keeps the file's permissions; run() starts the script directly and so needs it to
    // be executable.
    fs::copy_file(FEM_SOURCE_DIR "/case/run-coupled", _case / "run-coupled");
    fs::copy_file(FEM_SOURCE_DIR "/case/precice-config.xml", _case / "precice-config.xml");
  }
  // GoogleTest calls this after a skipped SetUp too. The path is then still empty, and remove_all
  // removes nothing.
  void TearDown() override { fs::remove_all(_root); }

  // An executable shell script in the test directory.
  std::string program(const std::string &name, const std::string &body)
  {
    fs::path file = _root / name;
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before it can be started.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
  }

  void edit_config(const std::string &from, const std::string &to)
  {
    std::string text = read_file(_case / "precice-config.xml");
    std::string::size_type at = text.find(from);
    // A fatal assertion in a helper leaves just the helper: the calling test is marked as failed
    // but goes on with the unedited configuration.
    ASSERT_NE(at, std::string::npos) << from;
    // Replaces the first occurrence alone; the text to find has to match the file exactly, blanks
    // included.
    text.replace(at, from.size(), to);
    std::ofstream(_case / "precice-config.xml") << text;
  }

  // Runs the script with the two programs; a hanging run is cut off and fails the test.
  Outcome run(const std::string &solid, const std::string &fluid, const std::string &arguments = "")
  {
    // The assignments reach the script through the environment that timeout passes on. The
    // arguments stand unquoted, so the shell splits them into words, and an empty string passes
    // none.
    std::string command = _environment + " SOLID_HEAT='" + solid + "' FLUID_DUMMY='" + fluid +
                          "' timeout -s KILL 60 '" +
                          (_case / "run-coupled").string() + "' " + arguments + " >'" +
                          (_root / "out").string() + "' 2>'" + (_root / "err").string() + "'";
    int status = std::system(command.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(_root / "out"),
                    read_file(_root / "err")};
    // With -s KILL, timeout reports a run it cut off as 128 + 9 = 137, which keeps this case apart
    // from the script's own status 124.
    EXPECT_NE(outcome.status, 128 + SIGKILL) << "run-coupled did not finish: " << outcome.out << outcome.err;
    return outcome;
  }

  std::string fluid_log() const { return read_file(_case / "fluid-dummy" / "fluid-dummy.log"); }

  fs::path _root;
  fs::path _case;
  // Stays in force for later runs of the same test until it is assigned again.
  std::string _environment; // assignments put before the command
};

TEST_F(RunCoupled, EndsTheWaitingFluidOnceTheSolidHasFinished)
{
  // Left over as if from an earlier run. The fluid below prints an extra line if it still finds
  // the directory, and the exact comparison of its log would then fail.
  fs::create_directories(_case / "precice-run" / "stale");
  // The solid finishes only once the fluid has started and is waiting.
  std::string solid = program("solid", "until test -e ../fluid-waits; do sleep 0.05; done\npwd\necho solid done");
  // The file fluid-waits is created last, so the solid cannot finish before the fluid has printed
  // its lines. With exec, sleep takes the place of the shell, and a signal sent to the fluid's
  // process reaches the sleep itself.
  std::string fluid = program("fluid", "pwd\necho \"arguments: $*\"\n"
                                       "test -e ../precice-run && echo 'stale precice-run'\n"
                                       "touch ../fluid-waits\nexec sleep 30");
  Outcome outcome = run(solid, fluid, "25");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, (_case / "solid").string() + "\nsolid done\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status 0\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid was ended by run-coupled after solid had finished"))
      << outcome.out;
  // Compared as a whole: the working directory, then the argument 25 handed through by the script,
  // and nothing else.
  EXPECT_EQ(fluid_log(), (_case / "fluid-dummy").string() + "\narguments: 25\n");
  EXPECT_FALSE(fs::exists(_case / "precice-run"));
}

TEST_F(RunCoupled, ExitsWithTheStatusOfTheSolid)
{
  // The fluid would sleep on for 30 s, so the script has to end it and still return the solid's 3
  // rather than a status caused by ending the fluid.
  Outcome outcome = run(program("solid", "exit 3"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 3);
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status 3\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid was ended by run-coupled")) << outcome.out;
}

TEST_F(RunCoupled, FluidEndingByItselfIsReported)
{
  // The solid lasts until the script has collected the ended fluid.
  std::string pid_file = (_root / "fluid-pid").string();
  // The first loop waits for a non-empty pid file, the second until kill -0 fails. An ended
  // process that its parent has not yet waited for still answers kill -0, so the second loop lasts
  // until the fluid has been collected.
  Outcome outcome = run(program("solid", "until test -s '" + pid_file + "'; do sleep 0.05; done\n"
                                         "while kill -0 $(cat '" + pid_file + "') 2>/dev/null; do sleep 0.05; done"),
                        program("fluid", "echo $$ > '" + pid_file + "'"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status 0")) << outcome.out;
}

TEST_F(RunCoupled, FailingFluidStopsTheSolidThatWouldWaitForIt)
{
  Outcome outcome = run(program("solid", "exec sleep 30"), program("fluid", "echo no peer >&2\nexit 2"));
  // Left to itself, the solid would end with status 0 after 30 s, within the 60 s limit of run(),
  // so a non-zero status shows that the failure was passed on.
  EXPECT_NE(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.err, "fluid failed with status 2; stopping")) << outcome.err;
  // The fluid wrote this to its own standard error; it has to come out again on that of the
  // script.
  EXPECT_TRUE(contains(outcome.err, "no peer")) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status 2")) << outcome.out;
}

TEST_F(RunCoupled, PeersThatNeverAnswerAreEndedAfterTheTimeLimit)
{
  // One second is far below the 30 s sleeps, and these are below the 60 s of run(), so the
  // script's own limit is the first to act.
  _environment = "RUN_COUPLED_TIMEOUT=1";
  Outcome outcome = run(program("solid", "exec sleep 30"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 124);
  EXPECT_TRUE(contains(outcome.err, "run-coupled: no end after 1 s (RUN_COUPLED_TIMEOUT)")) << outcome.err;
  EXPECT_FALSE(fs::exists(_case / "precice-run"));

  // Replaces the earlier assignment. The solid would exit with 0, so the status 1 expected below
  // comes from the script refusing the value.
  _environment = "RUN_COUPLED_TIMEOUT=soon";
  outcome = run(program("solid", "exit 0"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "RUN_COUPLED_TIMEOUT must be a number of seconds, not 'soon'")) << outcome.err;
}

TEST_F(RunCoupled, MissingProgramIsNamedWithHowToBuildIt)
{
  // Nothing creates this path in the test's fresh directory.
  Outcome outcome = run((_root / "absent").string(), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, (_root / "absent").string() + " not found")) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "--target solid-heat fluid-dummy")) << outcome.err;
}

// With preCICE: the real coupling of fluid-dummy and a solid making solid-heat's calls.
class PreciceRun : public RunCoupled
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp before the base class creates a directory or copies a file.
    if (!coupled_through_precice())
      GTEST_SKIP() << "built without preCICE (not found, or FEM_COUPLING=standalone): no fluid-dummy";
    RunCoupled::SetUp();
  }

  Outcome run_pair(const std::string &arguments = "")
  {
    // The script's reports name a participant after its program file, hence "solid-standin" here
    // where the shell scripts above appear as "solid" and "fluid".
    return run(FEM_BINARY_DIR "/tools/fluid-dummy/solid-standin", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy",
               arguments);
  }
};

TEST_F(PreciceRun, SolidReadsTheFluidTemperatureEveryWindow)
{
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // One string of three lines, so they must follow each other directly: the solid reads at 0, 1
  // and 2 s, the starts of its three steps of one 1.0 s window each. The fluid's value is 18 when
  // no argument is given.
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 18 after 0 seconds\n"
                                    "solid-standin: Temperature 18 after 1 seconds\n"
                                    "solid-standin: Temperature 18 after 2 seconds\n"))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid-standin exited with status 0\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy was ended by run-coupled after solid-standin had finished"))
      << outcome.out;
  EXPECT_TRUE(contains(fluid_log(), "fluid-dummy: writing Temperature 18 on ")) << fluid_log();
}

TEST_F(PreciceRun, FluidTemperatureComesFromTheCommandLine)
{
  // The script hands the argument on to the fluid, which replaces its default of 18.
  Outcome outcome = run_pair("25");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 25 after 2 seconds\n")) << outcome.out;
}

TEST_F(PreciceRun, HalfSecondWindowsGiveHalfSecondSteps)
{
  edit_config(R"(<time-window-size value="1.0" />)", R"(<time-window-size value="0.5" />)");
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // The times follow the edited window: 0, 0.5 and 1 s in place of 0, 1 and 2 s.
  EXPECT_TRUE(contains(outcome.out, "after 0 seconds\nsolid-standin: Temperature 18 after 0.5 seconds\n"
                                    "solid-standin: Temperature 18 after 1 seconds\n"))
      << outcome.out;
}

TEST_F(PreciceRun, VectorDataTakeTwoValuesPerVertex)
{
  // Both participants size their buffers by the data dimension preCICE reports.
  edit_config(R"(<data:scalar name="Temperature" />)", R"(<data:vector name="Temperature" />)");
  // Both data sets are changed, so the solid and the fluid each have one vector to write and one
  // to read.
  edit_config(R"(<data:scalar name="Heat-Flux" />)", R"(<data:vector name="Heat-Flux" />)");
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 18 after 2 seconds\n")) << outcome.out;
}

TEST_F(PreciceRun, SolidHeatPrintsTheReportsOfTheStandaloneRun)
{
  fs::create_directories(_case / "generate_mesh");
  // Copied under the names that solid-heat opens as ../generate_mesh/ from its working directory,
  // case/solid.
  fs::copy_file(FEM_TEST_DATA_DIR "/small_cup.txt", _case / "generate_mesh/coffee_cup.txt");
  fs::copy_file(FEM_TEST_DATA_DIR "/small_cup_sd.txt", _case / "generate_mesh/coffee_cup_sd.txt");
  Outcome outcome = run(FEM_BINARY_DIR "/driver/solid-heat", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy was ended by run-coupled after solid-heat had finished"))
      << outcome.out;
  std::string reports;
  std::istringstream lines(outcome.out);
  // rfind with position 0 accepts a line only if it begins with the text. The chosen lines keep
  // their order, so a missing, additional or changed report makes the comparison with the stored
  // file fail.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above", 0) == 0)
      reports += line + "\n";
  EXPECT_EQ(reports, read_file(FEM_TEST_DATA_DIR "/small_cup_reports.txt"));
}

TEST_F(PreciceRun, CouplingEndingBeforeTheSolidFailsTheSolid)
{
  // The stand-in takes three steps; the coupling ends after two. Whether the
  // fluid finishes by itself or is ended depends on which exits first.
  edit_config(R"(<max-time value="1000000.0" />)", R"(<max-time value="2.0" />)");
  // With windows of 1 s, the steps ending at 1 s and 2 s use up the maximum time, and the third
  // step's write is refused.
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "coupling failed: Calling writeData(...) is forbidden if coupling is not ongoing"))
      << outcome.err;
}

} // namespace
