// case/run-coupled in a copy of the case: first with stand-in programs that
// play the participants' parts (start, end, fail, hang), then, where preCICE is
// built, with fluid-dummy and solid-standin coupled over loopback sockets.
#include "coupling_factory.h"
#include "run_guarded.h"
#include "standin_participants.h"
#include <fem/geom.h>
#include <fem/loads.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture holding a scratch copy of the script, its preCICE configuration and run-participants,
// with case and tools side by side as in the source tree. Tests may edit the configuration and
// leave logs and marks behind without touching the sources. The copies are made anew in SetUp, so
// one test's edits do not reach the next.
class RunCoupled : public StandinTest
{
protected:
  void SetUp() override
  {
    StandinTest::SetUp();
    _case = _root / "case";
    fs::create_directories(_case / "solid");
    fs::create_directories(_root / "tools");
    // copy_file carries the permission bits over, so the copy can be started by its path, as
    // run_case does.
    fs::copy_file(FEM_SOURCE_DIR "/case/run-coupled", _case / "run-coupled");
    fs::copy_file(FEM_SOURCE_DIR "/case/precice-config.xml", _case / "precice-config.xml");
    fs::copy_file(FEM_SOURCE_DIR "/tools/run-participants", _root / "tools" / "run-participants");
  }

  // Swaps the first occurrence of `from` and writes the file back, so calls add up: the vector
  // test changes two data in turn. The text has to match the configuration character for
  // character, spaces included.
  void edit_config(const std::string &from, const std::string &to)
  {
    std::string text = file_contents(_case / "precice-config.xml");
    std::string::size_type at = text.find(from);
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on,
    // already marked as failed, with the configuration unchanged. Without the check, replace()
    // would throw on npos.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(_case / "precice-config.xml") << text;
  }

  // The small cup mesh in place of the case's, for runs of solid-heat itself.
  void use_small_cup()
  {
    // The small mesh takes the file names of the case's own mesh, so nothing that refers to those
    // names has to change. copy_file refuses to overwrite, so this can be called once per test;
    // CoupledCupCase already calls it in SetUp.
    fs::create_directories(_case / "generate_mesh");
    fs::copy_file(FEM_TEST_DATA_DIR "/small_cup.txt", _case / "generate_mesh/coffee_cup.txt");
    fs::copy_file(FEM_TEST_DATA_DIR "/small_cup_sd.txt", _case / "generate_mesh/coffee_cup_sd.txt");
  }

  // Runs the script with the two programs; a hanging run is cut off and fails the test.
  Outcome run(const std::string &solid, const std::string &fluid, const std::string &arguments = "")
  {
    return run_case("SOLID_HEAT='" + solid + "' FLUID_DUMMY='" + fluid + "'", arguments);
  }

  // Runs the script from the scratch directory after the given variable assignments.
  Outcome run_case(const std::string &assignments, const std::string &arguments = "")
  {
    // The arguments are appended unquoted so that one string can carry several, as "30 25" does in
    // the Robin test. A path among them has to bring its own quotes, as in run_case_file.
    return run_command(assignments, "'" + (_case / "run-coupled").string() + "' " + arguments);
  }

  std::string fluid_log() const { return file_contents(_case / "fluid-dummy" / "fluid-dummy.log"); }

  fs::path _case;
};

TEST_F(RunCoupled, EndsTheWaitingFluidOnceTheSolidHasFinished)
{
  // A leftover from an earlier run. If it were still there when the fluid starts, the fluid would
  // print an extra line and the exact comparison of its log below would fail.
  fs::create_directories(_case / "precice-run" / "stale");
  // The solid finishes only once the fluid has started and is waiting.
  std::string solid = program("solid", "until test -e ../fluid-waits; do sleep 0.05; done\npwd\necho solid done");
  // The fluid does its printing before it touches fluid-waits, so its log is complete by the time
  // the solid may finish. With exec, sleep takes the shell's place, so ending the fluid leaves no
  // separate sleep behind.
  std::string fluid = program("fluid", "pwd\necho \"arguments: $*\"\n"
                                       "test -e ../precice-run && echo 'stale precice-run'\n"
                                       "touch ../fluid-waits\nexec sleep 30");
  Outcome outcome = run(solid, fluid, "25");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, (_case / "solid").string() + "\nsolid done\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status 0\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid was ended by run-coupled after solid had finished"))
      << outcome.out;
  // Compared whole rather than searched: this checks the fluid's working directory and its
  // argument, and also that the stale directory was gone before it started.
  EXPECT_EQ(fluid_log(), (_case / "fluid-dummy").string() + "\narguments: 25\n");
  EXPECT_FALSE(fs::exists(_case / "precice-run"));
}

// The fluid is ended by the script here, yet the run has to report the solid's 3 and not whatever
// status the ended fluid leaves.
TEST_F(RunCoupled, ExitsWithTheStatusOfTheSolid)
{
  _environment = "RUN_COUPLED_GRACE=1"; // the fluid would wait for ever
  Outcome outcome = run(program("solid", "exit 3"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 3);
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status 3\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid was ended by run-coupled")) << outcome.out;
}

// Counterpart of the runs above in which the fluid is ended: the summary has to say "exited with
// status 0", not "was ended by run-coupled".
TEST_F(RunCoupled, FluidEndingByItselfIsReported)
{
  // The solid lasts until the script has collected the ended fluid.
  std::string pid_file = (_root / "fluid-pid").string();
  // The redirection creates the pid file before echo fills it, hence test -s, which waits for
  // content. kill -0 sends no signal but asks whether the process exists, and it still succeeds
  // for one that has ended and not been waited for. So the loop stops when the fluid has been
  // collected, not merely when it has ended.
  Outcome outcome = run(program("solid", "until test -s '" + pid_file + "'; do sleep 0.05; done\n"
                                         "while kill -0 $(cat '" + pid_file + "') 2>/dev/null; do sleep 0.05; done"),
                        program("fluid", "echo $$ > '" + pid_file + "'"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status 0")) << outcome.out;
}

TEST_F(RunCoupled, FailingFluidStopsTheSolidThatWouldWaitForIt)
{
  _environment = "RUN_COUPLED_GRACE=1";
  Outcome outcome = run(program("solid", "exec sleep 30"), program("fluid", "echo no peer >&2\nexit 2"));
  // The solid was stopped and has no status of its own to give, so the run takes the fluid's 2.
  // The fluid's line on its error stream has to reach the caller as well.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(contains(outcome.err, "fluid failed with status 2; stopping")) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "no peer")) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status 2")) << outcome.out;
}

// Two uses of the limit: one that runs out while both programs sleep, and one that is not a
// number. The 124 is the status the timeout command gives when time runs out, so callers can tell
// this end from a participant's failure.
TEST_F(RunCoupled, PeersThatNeverAnswerAreEndedAfterTheTimeLimit)
{
  _environment = "RUN_COUPLED_TIMEOUT=1";
  Outcome outcome = run(program("solid", "exec sleep 30"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 124);
  EXPECT_TRUE(contains(outcome.err, "run-coupled: no end after 1 s (RUN_COUPLED_TIMEOUT)")) << outcome.err;
  EXPECT_FALSE(fs::exists(_case / "precice-run"));

  // The solid would succeed at once, so a status of 1 can come only from the script refusing the
  // setting.
  _environment = "RUN_COUPLED_TIMEOUT=soon";
  outcome = run(program("solid", "exit 0"), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "RUN_COUPLED_TIMEOUT must be a number of seconds, not 'soon'")) << outcome.err;
}

TEST_F(RunCoupled, GracePeriodMustBeSomeSeconds)
{
  _environment = "RUN_COUPLED_GRACE=0";
  Outcome outcome = run(program("solid", "mark started"), program("fluid", "mark started"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "run-coupled: RUN_COUPLED_GRACE must be a positive number of seconds, not '0'"))
      << outcome.err;
  EXPECT_FALSE(fs::exists(_root / "marks" / "started"));
}

TEST_F(RunCoupled, MissingProgramIsNamedWithHowToBuildIt)
{
  Outcome outcome = run((_root / "absent").string(), program("fluid", "exec sleep 30"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, (_root / "absent").string() + " not found")) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "--target solid-heat fluid-dummy")) << outcome.err;
}

TEST_F(RunCoupled, FluidEndingEarlyFailsTheRunAndEndsTheWaitingSolid)
{
  // A fluid that succeeds at once leaves the solid waiting for a peer for ever;
  // the run limit is far off.
  _environment = "RUN_COUPLED_GRACE=1";
  // The solid records itself so that the last check can make sure it is gone. The messages below
  // call the fluid "true", the last part of its path.
  Outcome outcome = run(program("solid", "record solid\nexec sleep 30"), "/bin/true");
  // Neither program reports a failure, the fluid having ended with 0 and the solid having been
  // ended, but a run whose solid did not finish has to count as failed.
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(contains(outcome.err, "run-coupled: true ended first, with status 0, and solid did not end within 1 s"))
      << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid was ended by run-coupled after true had finished\n"))
      << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: true exited with status 0 (log: ")) << outcome.out;
  expect_recorded_processes_ended();
}

// However the run ends, no participant and nothing it started outlives it.
struct Ending
{
  // Shown with a failure, as the rows share one test.
  const char *what;
  const char *environment;
  const char *solid;
  const char *fluid;
  int status;
  const char *message;   // in the output or the error stream
  std::size_t recorded;  // processes the stand-ins record
};

// Each row makes some process hard to end. A stopped process does not act on SIGTERM until it is
// continued, and a signal ignored with trap '' stays ignored in the programs the shell starts, so
// the sleeping children ignore it too. In the third row the child outlives its parent and has to
// be found without it. In the last, $PPID is the process that started the solid, and 130 is 128 +
// 2, the shell's way of reporting SIGINT. Where a solid awaits fluid-ready, the fluid sets that
// mark after its records, so the count is complete.
const Ending endings[] = {
    {"the limit passes; the solid ignores SIGTERM, the fluid is stopped and has a child",
     "RUN_COUPLED_TIMEOUT=1 RUN_COUPLED_GRACE=1", "trap '' TERM\nrecord solid\nsleep 30",
     "sleep 30 &\nrecord child $!\nrecord fluid\nkill -STOP $$\nwait", 124,
     "run-coupled: no end after 1 s (RUN_COUPLED_TIMEOUT)", 3},
    {"the solid finishes; the fluid and its child ignore SIGTERM", "RUN_COUPLED_GRACE=1",
     "await fluid-ready\nrecord solid",
     "trap '' TERM\nsleep 30 &\nrecord child $!\nrecord fluid\nmark fluid-ready\nwait", 0,
     "run-coupled: fluid was ended by run-coupled after solid had finished", 3},
    {"the fluid ends first and leaves a child; the solid finishes after it", "RUN_COUPLED_GRACE=30",
     "await_end fluid\nrecord solid", "sleep 30 &\nrecord child $!\nrecord fluid", 0,
     "run-coupled: ending the processes fluid left running", 3},
    {"run-coupled itself is interrupted", "",
     "await fluid-ready\nrecord solid\nkill -INT $PPID\nexec sleep 30",
     "record fluid\nmark fluid-ready\nexec sleep 30", 130, "", 2},
};

TEST_F(RunCoupled, NothingOutlivesTheRun)
{
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.what);
    // The second row leaves the mark fluid-ready. If it stayed, the solid of the last row would go
    // ahead before its own fluid had recorded itself.
    clear_marks();
    // The rows share one scratch directory, so the check below takes the difference and not the
    // total.
    std::size_t before = recorded_processes().size();
    _environment = ending.environment;
    Outcome outcome = run(program("solid", ending.solid), program("fluid", ending.fluid));
    EXPECT_EQ(outcome.status, ending.status) << outcome.out << outcome.err;
    // The time limit is reported on the error stream and the ending of a participant on the
    // output, so both are searched together.
    EXPECT_TRUE(contains(outcome.out + outcome.err, ending.message)) << outcome.out << outcome.err;
    EXPECT_EQ(recorded_processes().size() - before, ending.recorded);
    expect_recorded_processes_ended();
  }
}

// A configuration error both participants hit: the first to fail gives the
// status, and both say why.
struct BothFailing
{
  const char *first;
  const char *second;
  int first_status;
  int second_status;
};

// The fluid gives 2 and the solid 3 in both orders. As the two differ, the status of the run tells
// which failure it was taken from: 2 in the first row, 3 in the second.
const BothFailing both_failing[] = {{"fluid", "solid", 2, 3}, {"solid", "fluid", 3, 2}};

TEST_F(RunCoupled, ParticipantsFailingInTurnGiveTheFirstStatusAndBothMessages)
{
  _environment = "RUN_COUPLED_GRACE=30"; // the second fails without being stopped
  for (const BothFailing &failing : both_failing) {
    SCOPED_TRACE(std::string(failing.first) + " fails first");
    clear_marks();
    const std::string first = failing.first, second = failing.second;
    std::string first_program =
        program(first, "record " + first + "\necho '" + first + ": bad configuration' >&2\nexit " +
                           std::to_string(failing.first_status));
    // The second program waits for the end of the first before it fails, so the order does not
    // depend on timing. It has to get that far by itself, which is why the grace period is long.
    std::string second_program = program(second, "record " + second + "\nawait_end " + first + "\necho '" +
                                                     second + ": bad configuration' >&2\nexit " +
                                                     std::to_string(failing.second_status));
    // run() takes the solid first and the fluid second, whichever of them is to fail first.
    Outcome outcome = first == "solid" ? run(first_program, second_program) : run(second_program, first_program);
    EXPECT_EQ(outcome.status, failing.first_status) << outcome.out << outcome.err;
    // This message names the programs by their full paths, as program() returned them; the summary
    // lines below use the bare names.
    EXPECT_TRUE(contains(outcome.err, first_program + " failed with status " + std::to_string(failing.first_status) +
                                          "; stopping " + second_program))
        << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "fluid: bad configuration\n")) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "solid: bad configuration\n")) << outcome.err;
    // Turns the order of failing back into roles. In the second row the solid fails first, so
    // solid_status is 3 and fluid_status is 2.
    int solid_status = first == "solid" ? failing.first_status : failing.second_status;
    int fluid_status = first == "fluid" ? failing.first_status : failing.second_status;
    EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status " + std::to_string(solid_status) + "\n"))
        << outcome.out;
    // The fluid's line goes on with the place of its log, while the solid's ends after the status.
    EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status " + std::to_string(fluid_status) +
                                          " (log: "))
        << outcome.out;
  }
}

// Relative paths are taken from where run-coupled is started, not from the
// participants' directories.
struct Paths
{
  // Placed before the script's name on the command line, so they reach the script as environment
  // variables.
  const char *assignments;
  int status;
  // Read only for rows that fail; the test puts the scratch directory in front of it.
  const char *err; // relative to the scratch directory
};

// The first row names a build tree, in which the script has to find driver/solid-heat and
// tools/fluid-dummy/fluid-dummy. The second names the two programs themselves. The third names a
// directory that nothing creates, and the complaint has to give its absolute path.
const Paths paths[] = {
    {"BUILD_DIR=build", 0, ""},
    {"SOLID_HEAT=standins/solid-heat FLUID_DUMMY=standins/fluid-dummy", 0, ""},
    {"BUILD_DIR=absent", 1, "/absent/driver/solid-heat not found. Build both programs with preCICE"},
};

TEST_F(RunCoupled, RelativePathsAreTakenFromTheStartingDirectory)
{
  for (const char *dir : {"build/driver", "standins"})
    program(std::string(dir) + "/solid-heat", "pwd");
  for (const char *dir : {"build/tools/fluid-dummy", "standins"})
    program(std::string(dir) + "/fluid-dummy", "exec sleep 30");
  for (const Paths &setting : paths) {
    SCOPED_TRACE(setting.assignments);
    // run() would set both programs by itself, so run_case is used to pass the row's assignments
    // alone.
    Outcome outcome = run_case(setting.assignments);
    EXPECT_EQ(outcome.status, setting.status) << outcome.out << outcome.err;
    if (setting.status == 0) {
      EXPECT_TRUE(contains(outcome.out, (_case / "solid").string() + "\n")) << outcome.out;
      EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy was ended by run-coupled after solid-heat had finished"))
          << outcome.out;
    } else {
      EXPECT_TRUE(contains(outcome.err, _root.string() + setting.err)) << outcome.err;
    }
  }
}

// With preCICE: the real coupling of fluid-dummy and a solid making solid-heat's calls.
class PreciceRun : public RunCoupled
{
protected:
  void SetUp() override
  {
    // Checked before anything is copied. GTEST_SKIP returns from this function only, so a derived
    // SetUp that goes on to do work has to ask IsSkipped() first, as CoupledCupCase does.
    if (!coupled_through_precice())
      GTEST_SKIP() << "built without preCICE (not found, or FEM_COUPLING=standalone): no fluid-dummy";
    RunCoupled::SetUp();
  }

  Outcome run_pair(const std::string &arguments = "")
  {
    // solid-standin takes the place of solid-heat, so these runs need neither a mesh nor a case
    // file.
    return run(FEM_BINARY_DIR "/tools/fluid-dummy/solid-standin", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy",
               arguments);
  }
};

TEST_F(PreciceRun, SolidReadsTheFluidTemperatureEveryWindow)
{
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // Three steps in windows of one second, read at the start of each: 0, 1 and 2. The lines are
  // matched as one string, so nothing may come between them.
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
  Outcome outcome = run_pair("25");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 25 after 2 seconds\n")) << outcome.out;
}

TEST_F(PreciceRun, HalfSecondWindowsGiveHalfSecondSteps)
{
  // With windows of 0.5 the second read comes at 0.5 and the third at 1, where the run above has 1
  // and 2. A solid that kept to steps of one second would fail here.
  edit_config(R"(<time-window-size value="1.0" />)", R"(<time-window-size value="0.5" />)");
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "after 0 seconds\nsolid-standin: Temperature 18 after 0.5 seconds\n"
                                    "solid-standin: Temperature 18 after 1 seconds\n"))
      << outcome.out;
}

TEST_F(PreciceRun, VectorDataTakeTwoValuesPerVertex)
{
  // Both participants size their buffers by the data dimension preCICE reports.
  edit_config(R"(<data:scalar name="Temperature" />)", R"(<data:vector name="Temperature" />)");
  // Temperature travels from fluid to solid and Heat-Flux the other way, so changing both tries
  // the buffers for reading and for writing on each side.
  edit_config(R"(<data:scalar name="Heat-Flux" />)", R"(<data:vector name="Heat-Flux" />)");
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 18 after 2 seconds\n")) << outcome.out;
}

TEST_F(PreciceRun, SolidHeatPrintsTheReportsOfTheStandaloneRun)
{
  use_small_cup();
  Outcome outcome = run(FEM_BINARY_DIR "/driver/solid-heat", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy was ended by run-coupled after solid-heat had finished"))
      << outcome.out;
  std::string reports;
  std::istringstream lines(outcome.out);
  // The output also holds lines of the script and possibly of preCICE, so the two kinds of report
  // are picked out by how they begin. rfind with position 0 can match only at the start of the
  // line. The result has to equal the stored reports as a whole, in number, order and digits.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above", 0) == 0)
      reports += line + "\n";
  EXPECT_EQ(reports, file_contents(FEM_TEST_DATA_DIR "/small_cup_reports.txt"));
}

TEST_F(PreciceRun, CouplingEndingBeforeTheSolidFailsTheSolid)
{
  // The stand-in takes three steps; the coupling ends after two. Whether the
  // fluid finishes by itself or is ended depends on which exits first.
  edit_config(R"(<max-time value="1000000.0" />)", R"(<max-time value="2.0" />)");
  Outcome outcome = run_pair();
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "coupling failed: Calling writeData(...) is forbidden if coupling is not ongoing"))
      << outcome.err;
}


// The report lines of a run's output.
std::vector<std::string> report_lines(const std::string &out)
{
  // Kept in the order printed, so comparing two lists compares the number of steps as well as the
  // values.
  std::vector<std::string> reports;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Average coffee temperature: ", 0) == 0 || line.rfind("% of elements above", 0) == 0)
      reports.push_back(line);
  return reports;
}

// The cup case file whose top takes the fluid's temperature, on the small cup.
class CoupledCupCase : public PreciceRun
{
protected:
  void SetUp() override
  {
    PreciceRun::SetUp();
    // The skip in the base class left only the base's SetUp. Without this line the copying would
    // go on with _case still unset.
    if (IsSkipped()) return;
    use_small_cup();
    // RunCoupled::SetUp brings no solid/uv_1.txt, so one is written here: the same 18 degrees at
    // each entry.
    std::string field;
    for (int n = 0; n < 16; ++n) field += "18\n";
    std::ofstream(_case / "solid/uv_1.txt") << field;
    fs::copy_file(FEM_SOURCE_DIR "/case/solid/cup-coupled.json", _case / "solid/cup-coupled.json");
  }

  Outcome run_case_file(const std::string &fluid_arguments = "")
  {
    // The words after the case file are meant for fluid-dummy: first its temperature, then, for a
    // Robin interface, its coefficient.
    return run(FEM_BINARY_DIR "/driver/solid-heat", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy",
               "--case '" + (_case / "solid/cup-coupled.json").string() + "' " + fluid_arguments);
  }
};

TEST_F(CoupledCupCase, FluidAtEighteenActsAsATopHeldAtEighteen)
{
  // No argument is given, so the fluid uses its own 18 degrees, the value set for the top of the
  // uncoupled run below.
  const Outcome coupled = run_case_file();
  EXPECT_EQ(coupled.status, 0) << coupled.out << coupled.err;
  EXPECT_TRUE(contains(coupled.out, "run-coupled: fluid-dummy was ended by run-coupled after solid-heat had finished"))
      << coupled.out;

  // The same case alone, its top a Dirichlet boundary at 18 degrees.
  std::string alone = file_contents(_case / "solid/cup-coupled.json");
  const std::string interface = R"({"where": "abs(y - 0.105) < 1e-9", "type": "coupling"})";
  ASSERT_NE(alone.find(interface), std::string::npos);
  alone.replace(alone.find(interface), interface.size(),
                R"({"where": "abs(y - 0.105) < 1e-9", "type": "dirichlet", "value": 18})");
  const std::string::size_type block = alone.find("  \"coupling\": {");
  ASSERT_NE(block, std::string::npos);
  // Cuts from the key to the end of the first line that closes with a brace and a comma. With the
  // key at 100 and that closing at 180, 180 + 3 - 100 = 83 characters go, the line break among
  // them. This relies on the block not being the last member and on no inner object ending a line
  // the same way.
  alone.erase(block, alone.find("},\n", block) + 3 - block);
  std::ofstream(_case / "solid/top-at-18.json") << alone;
  // The case file is named relative to case/solid, so the shell changes there first. With exec,
  // the status is that of solid-heat itself.
  const Outcome standalone = run_command("", "sh -c \"cd '" + (_case / "solid").string() +
                                                 "' && exec '" FEM_BINARY_DIR
                                                 "/driver/solid-heat' top-at-18.json\"");
  EXPECT_EQ(standalone.status, 0) << standalone.err;

  const std::vector<std::string> expected = report_lines(standalone.out);
  // Two empty lists would compare equal, so the reports are first shown to be there.
  EXPECT_GT(expected.size(), 20u);
  EXPECT_EQ(report_lines(coupled.out), expected);
}

// A configuration in which each side writes its own sink temperature and coefficient.
const char *const robin_config = R"(<?xml version="1.0" encoding="UTF-8" ?>
<precice-configuration>
  <data:scalar name="Sink-Temperature-Fluid" />
  <data:scalar name="Heat-Transfer-Coefficient-Fluid" />
  <data:scalar name="Sink-Temperature-Solid" />
  <data:scalar name="Heat-Transfer-Coefficient-Solid" />
  <mesh name="Fluid-Mesh" dimensions="2">
    <use-data name="Sink-Temperature-Fluid" /><use-data name="Heat-Transfer-Coefficient-Fluid" />
    <use-data name="Sink-Temperature-Solid" /><use-data name="Heat-Transfer-Coefficient-Solid" />
  </mesh>
  <mesh name="Solid-Mesh" dimensions="2">
    <use-data name="Sink-Temperature-Fluid" /><use-data name="Heat-Transfer-Coefficient-Fluid" />
    <use-data name="Sink-Temperature-Solid" /><use-data name="Heat-Transfer-Coefficient-Solid" />
  </mesh>
  <participant name="Fluid">
    <provide-mesh name="Fluid-Mesh" />
    <write-data name="Sink-Temperature-Fluid" mesh="Fluid-Mesh" />
    <write-data name="Heat-Transfer-Coefficient-Fluid" mesh="Fluid-Mesh" />
    <read-data name="Sink-Temperature-Solid" mesh="Fluid-Mesh" />
    <read-data name="Heat-Transfer-Coefficient-Solid" mesh="Fluid-Mesh" />
  </participant>
  <participant name="Solid">
    <provide-mesh name="Solid-Mesh" />
    <receive-mesh name="Fluid-Mesh" from="Fluid" />
    <read-data name="Sink-Temperature-Fluid" mesh="Solid-Mesh" />
    <read-data name="Heat-Transfer-Coefficient-Fluid" mesh="Solid-Mesh" />
    <write-data name="Sink-Temperature-Solid" mesh="Solid-Mesh" />
    <write-data name="Heat-Transfer-Coefficient-Solid" mesh="Solid-Mesh" />
    <mapping:nearest-neighbor direction="read" from="Fluid-Mesh" to="Solid-Mesh" constraint="consistent" />
    <mapping:nearest-neighbor direction="write" from="Solid-Mesh" to="Fluid-Mesh" constraint="consistent" />
  </participant>
  <m2n:sockets acceptor="Fluid" connector="Solid" network="lo" exchange-directory=".." />
  <coupling-scheme:serial-explicit>
    <participants first="Fluid" second="Solid" />
    <time-window-size value="1.0" />
    <max-time value="1000000.0" />
    <exchange data="Sink-Temperature-Fluid" mesh="Fluid-Mesh" from="Fluid" to="Solid" />
    <exchange data="Heat-Transfer-Coefficient-Fluid" mesh="Fluid-Mesh" from="Fluid" to="Solid" />
    <exchange data="Sink-Temperature-Solid" mesh="Fluid-Mesh" from="Solid" to="Fluid" />
    <exchange data="Heat-Transfer-Coefficient-Solid" mesh="Fluid-Mesh" from="Solid" to="Fluid" />
  </coupling-scheme:serial-explicit>
</precice-configuration>
)";

TEST_F(CoupledCupCase, RobinInterfaceActsAsAConvectiveTop)
{
  // Replaces the whole configuration: this coupling exchanges four data, a temperature and a
  // coefficient each way, where the case's own has one each way.
  std::ofstream(_case / "precice-config.xml") << robin_config;
  std::string json = file_contents(_case / "solid/cup-coupled.json");
  const std::string dirichlet = R"("condition": "dirichlet", "read": "Temperature", "write": "Heat-Flux")";
  ASSERT_NE(json.find(dirichlet), std::string::npos);
  // The data names go along with the condition, since Temperature and Heat-Flux do not exist in
  // robin_config.
  json.replace(json.find(dirichlet), dirichlet.size(), R"("condition": "robin")");
  std::ofstream(_case / "solid/cup-coupled.json") << json;
  // The fluid's temperature of 30 and coefficient of 25 have to match the ambient and the
  // coefficient written into the uncoupled case below; the comparison depends on it.
  const Outcome coupled = run_case_file("30 25");
  EXPECT_EQ(coupled.status, 0) << coupled.out << coupled.err;

  // The same cup alone, its top convective with that coefficient and ambient.
  const std::string interface = R"({"where": "abs(y - 0.105) < 1e-9", "type": "coupling"})";
  json.replace(json.find(interface), interface.size(),
               R"({"where": "abs(y - 0.105) < 1e-9", "type": "robin", "coefficient": 25, "ambient": 30})");
  // With the coupling block gone, the condition edited above goes too, and what is left is an
  // ordinary case with a convective top. The cut works as in the Dirichlet test.
  const std::string::size_type block = json.find("  \"coupling\": {");
  json.erase(block, json.find("},\n", block) + 3 - block);
  std::ofstream(_case / "solid/top-convective.json") << json;
  const Outcome standalone = run_command("", "sh -c \"cd '" + (_case / "solid").string() +
                                                 "' && exec '" FEM_BINARY_DIR
                                                 "/driver/solid-heat' top-convective.json\"");
  EXPECT_EQ(standalone.status, 0) << standalone.err;
  const std::vector<std::string> expected = report_lines(standalone.out);
  EXPECT_GT(expected.size(), 20u);
  EXPECT_EQ(report_lines(coupled.out), expected);
  // The solid's own pair reached the fluid: its surface temperature and a conductance.
  EXPECT_TRUE(contains(fluid_log(), "fluid-dummy: mean Sink-Temperature-Solid of the first window: "))
      << fluid_log();
  EXPECT_TRUE(contains(fluid_log(), "fluid-dummy: mean Heat-Transfer-Coefficient-Solid of the first window: "))
      << fluid_log();
}

// Heat held per metre of depth: rho c times the field integrated over the mesh.
double heat_held(const Mesh &mesh, const std::vector<double> &u, const std::vector<double> &heat_capacity)
{
  // The field is linear on each triangle, so its integral is the area times the mean of the three
  // corners. An area of 0.5 with corners at 18, 18 and 30 and a capacity of 2 holds 0.5 * 22 * 2 =
  // 22. The subdomain number of an element is used as an index, so heat_capacity needs an entry
  // for each subdomain of the mesh.
  const std::vector<int> &ia = mesh.GetConnectivity();
  const std::vector<double> areas = ElementAreas(mesh);
  double held = 0.0;
  for (int e = 0; e < mesh.Nelems(); ++e)
    held += heat_capacity[mesh.ElementSubdomains()[e]] * areas[e] *
            (u[ia[3 * e]] + u[ia[3 * e + 1]] + u[ia[3 * e + 2]]) / 3.0;
  return held;
}

std::vector<double> field_values(const fs::path &file)
{
  // A file that cannot be opened gives an empty vector and no error, so the caller has to check
  // the size, as the heat balance does against the starting field.
  std::vector<double> u;
  std::ifstream in(file);
  for (double value; in >> value;) u.push_back(value);
  return u;
}

// The two heat columns of a coupled run's history account for all the cup
// lost: the top's reactions and the convective loss of its other sides and
// bottom, each window's sum times the window's length. The convective loss of
// the last window, integrated here from the final field, is that window's
// boundary_heat.
TEST_F(CoupledCupCase, HistoryAccountsForAllTheHeatTheCupLost)
{
  std::string json = file_contents(_case / "solid/cup-coupled.json");
  const std::string history = R"("output": {"history": "out/cup-coupled.csv"})";
  ASSERT_NE(json.find(history), std::string::npos);
  // The case writes its history alone; the balance also needs the temperatures at the end, so a
  // final field is asked for.
  json.replace(json.find(history), history.size(),
               R"("output": {"history": "out/cup-coupled.csv", "final": "out/final.txt"})");
  std::ofstream(_case / "solid/cup-coupled.json") << json;
  const Outcome coupled = run_case_file("30");
  ASSERT_EQ(coupled.status, 0) << coupled.out << coupled.err;

  const fs::path csv = _case / "solid/out/cup-coupled.csv";
  const auto rows = csv_rows(csv);
  const std::size_t interface = csv_column(csv, "interface_heat"), boundary = csv_column(csv, "boundary_heat");
  ASSERT_GT(rows.size(), 20u);
  double left = 0.0, t = 0.0;
  for (const auto &row : rows) {
    // Each row carries the time its window ends and the heat per second leaving during it, so the
    // length is the difference from the row before. Rows at 1 and 2 with sums of 50 and 40 add up
    // to 90.
    left += (row[0] - t) * (row[interface] + row[boundary]);
    t = row[0];
  }

  const Mesh mesh((_case / "generate_mesh/coffee_cup.txt").string(), (_case / "generate_mesh/coffee_cup_sd.txt").string());
  // In the order of the subdomain numbers. These have to agree with the materials solid-heat
  // computed with, or the balance cannot close.
  const std::vector<double> heat_capacity = {2.0e6, 4.184e6, 1200};
  // The starting field is rebuilt here, not read back: 18 degrees at all nodes, then 85 where
  // Init_Solution_mult sets it. It has to be the field the run began with.
  std::vector<double> start(mesh.Nnodes(), 18.0);
  mesh.Init_Solution_mult(start, 1, [](double, double) { return 85.0; });
  const std::vector<double> end = field_values(_case / "solid/out/final.txt");
  ASSERT_EQ(end.size(), start.size());
  const double lost = heat_held(mesh, start, heat_capacity) - heat_held(mesh, end, heat_capacity);
  EXPECT_GT(lost, 0.0);
  // The margin is relative to the heat lost and leaves room for rounding, not for a window or a
  // stretch of boundary that was left out.
  EXPECT_NEAR(left, lost, 1e-10 * lost);

  // Alpha = 1 to 18 degrees on every outer edge below the top.
  const std::vector<double> &xc = mesh.GetCoords();
  const std::vector<int> edges = mesh.OuterEdgesNodes();
  double convective = 0.0;
  // The list holds two node numbers for each edge, hence the step of 2.
  for (std::size_t k = 0; k + 1 < edges.size(); k += 2) {
    const int b = edges[k], c = edges[k + 1];
    // An edge belongs to the top only if both its ends lie there. One that runs down from the rim
    // has a single end at 0.105 and still counts as a side.
    if (std::abs(xc[2 * b + 1] - 0.105) < 1e-9 && std::abs(xc[2 * c + 1] - 0.105) < 1e-9) continue;
    // The temperature is linear along an edge, so the length times the mean excess over 18 is
    // exact. An edge of 0.01 with ends at 60 and 58 gives 0.01 * (59 - 18) = 0.41.
    convective += EdgeLength(mesh, b, c) * ((end[b] + end[c]) / 2.0 - 18.0);
  }
  EXPECT_GT(convective, 0.0);
  EXPECT_NEAR(rows.back()[boundary], convective, 1e-9 * convective);
}

TEST_F(CoupledCupCase, AWarmerFluidCoolsTheCupMoreSlowly)
{
  const std::vector<std::string> at_18 = report_lines(run_case_file().out);
  const Outcome at_30 = run_case_file("30");
  EXPECT_EQ(at_30.status, 0) << at_30.out << at_30.err;
  // The run goes on until the case's stop rule and reports as it steps, so more report lines mean
  // a longer time to cool.
  EXPECT_GT(report_lines(at_30.out).size(), at_18.size());
}

TEST_F(CoupledCupCase, CaseFileRunEndsCleanlyWhenTheCouplingEndsFirst)
{
  edit_config(R"(<max-time value="1000000.0" />)", R"(<max-time value="5.0" />)");
  const Outcome outcome = run_case_file();
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(report_lines(outcome.out).size(), 10u);
  EXPECT_TRUE(contains(outcome.err, "solid-heat: the coupling ended at t = 5 s, before the case's stop "
                                    "rule; the run ends with its last window\n"))
      << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "solid-heat: 5 steps to t = 5 s")) << outcome.out;
}

TEST_F(PreciceRun, BuiltInRunEndsCleanlyWhenTheCouplingEndsFirst)
{
  use_small_cup();
  edit_config(R"(<max-time value="1000000.0" />)", R"(<max-time value="5.0" />)");
  const Outcome outcome =
      run(FEM_BINARY_DIR "/driver/solid-heat", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  std::vector<std::string> all;
  std::istringstream lines(file_contents(FEM_TEST_DATA_DIR "/small_cup_reports.txt"));
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // The stored reports are those of the full run, so the shortened one has to give exactly their
  // first ten lines: stopping early may not change the steps before it.
  EXPECT_EQ(report_lines(outcome.out), std::vector<std::string>(all.begin(), all.begin() + 10));
  EXPECT_TRUE(contains(outcome.err, "solid-heat: the coupling ended at t = 5 s, before the stop rule; "
                                    "the run ends with its last window\n"))
      << outcome.err;
}

TEST_F(PreciceRun, ConfigurationErrorBothHitIsReportedByBoth)
{
  // solid-heat reads its mesh before the configuration, long after fluid-dummy
  // has failed on it.
  edit_config(R"(<data:scalar name="Heat-Flux" />)", R"(<data:scalar name="Heat-Flux" /><unknown />)");
  use_small_cup();
  // The fluid fails first. The solid needs time to read its mesh and reach the same error by
  // itself; ended sooner, it would leave no message of its own.
  _environment = "RUN_COUPLED_GRACE=30";
  Outcome outcome = run(FEM_BINARY_DIR "/driver/solid-heat", FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy");
  EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
  const std::string message = "coupling failed: The configuration contains an unknown tag <unknown>";
  EXPECT_TRUE(contains(fluid_log(), message)) << fluid_log();
  // The fluid's message is passed on to the error stream, where the solid writes as well, so the
  // text has to appear twice there. The second search starts one character after the first find,
  // so as not to find the same place again.
  std::string::size_type first = outcome.err.find(message);
  ASSERT_NE(first, std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(message, first + 1), std::string::npos) << "only one participant's message\n"
                                                                      << outcome.err;
  // Both lines say "exited", which shows that each participant ended on its own error and neither
  // was ended by the script.
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid-heat exited with status 1\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy exited with status 1 (log: ")) << outcome.out;
}

} // namespace
