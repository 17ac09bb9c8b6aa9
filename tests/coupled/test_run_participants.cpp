// tools/run-participants, the runner behind the coupled cases' scripts, with
// stand-in participants: who ends how decides the exit status, relative paths
// are taken from where it starts, and bad arguments start nothing. Where
// preCICE is built, fluid-dummy and solid-standin try it for real.
#include "coupling_factory.h"
#include "run_guarded.h"
#include "standin_participants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Shared ground for the tests here: run() drives the tool with a line of arguments, and at_root()
// fills the scratch directory into the expected messages. The participants are small shell scripts
// written by program(), which record themselves and wait for one another, so that a test sets the
// order of events without guessing at timings.
class RunParticipants : public StandinTest
{
protected:
  // Runs the tool from the scratch directory; a hanging run fails the test.
  Outcome run(const std::string &arguments)
  {
    // The tool's path is quoted against spaces, while the arguments go in bare so that the shell
    // splits them into words; an argument with a space needs its own quotes.
    return run_command("", "'" FEM_SOURCE_DIR "/tools/run-participants' " + arguments);
  }

  // text with each @ standing for the scratch directory.
  std::string at_root(std::string text) const
  {
    // The search resumes behind the inserted path, so an @ within the scratch directory's own name
    // is not replaced again. With the root /tmp/x, "@/a" becomes "/tmp/x/a", at moves from 0 to 5
    // and the next search starts at 6.
    for (std::string::size_type at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      text.replace(at, 1, _root.string());
      at += _root.string().size() - 1;
    }
    return text;
  }
};

TEST_F(RunParticipants, BothEndingByThemselvesSucceedWherePathsLead)
{
  // A leftover from an earlier run, not even empty; it must be gone once the run has ended.
  fs::create_directories(_root / "exchange" / "precice-run" / "stale");
  fs::create_directories(_root / "a");
  fs::create_directories(_root / "b");
  // Each program waits for the other, so neither could finish if the runner started them one after
  // the other.
  program("a-program", "record a\nawait b\npwd\necho a done");
  program("b-program", "record b\nawait a\npwd");
  // The programs and b's log are named from the scratch directory although the participants work
  // in a and b: taken from b, the log would land in b/b/b.log. A log of - leaves a's output in the
  // runner's own.
  Outcome outcome = run("--exchange exchange a a - ./a-program -- b b b/b.log ./b-program");
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, (_root / "a").string() + "\na done\n")) << outcome.out;
  // Equality, not containment: the log holds b's output and none of the runner's lines.
  EXPECT_EQ(file_contents(_root / "b" / "b.log"), (_root / "b").string() + "\n");
  EXPECT_TRUE(contains(outcome.out, "run-participants: a exited with status 0\n")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-participants: b exited with status 0 (log: " +
                                        (_root / "b" / "b.log").string() + ")\n"))
      << outcome.out;
  EXPECT_FALSE(fs::exists(_root / "exchange" / "precice-run"));
  expect_recorded_processes_ended();
}

// a starts first; b is the second participant.
struct Ending
{
  const char *what;
  const char *options;
  const char *a;
  const char *b;
  int status;
  const char *message; // in the output or the error stream; @ is the scratch directory
};

// With both succeeding or one failing, the first failure decides: 3 wins over b's later 4. An
// early success that leaves the peer hanging gives 1, and a passed limit 124. Under --normal-end
// a, b's fate does not count once a succeeds, whichever ends first. The exec keeps the recorded
// process number for the sleep itself, and 30 s is far beyond the 1 s of grace, so such a program
// ends in time only if the runner ends it.
const Ending endings[] = {
    {"b fails after a has succeeded", "--grace 30", "record a", "await_end a\nexit 4", 4,
     "run-participants: b exited with status 4"},
    {"a fails, then b", "--grace 30", "record a\nexit 3", "await_end a\nexit 4", 3,
     "run-participants: @/a failed with status 3; stopping @/b unless it ends within 30 s"},
    {"a succeeds early and b would wait for ever", "--grace 1", "exit 0", "record b\nexec sleep 30", 1,
     "run-participants: a ended first, with status 0, and b did not end within 1 s"},
    {"a ends the run normally and its waiting peer is ended", "--grace 1 --normal-end a", "await b",
     "record b\nexec sleep 30", 0, "run-participants: b was ended by run-participants after a had finished"},
    // A preCICE peer fails as it finds the connection closed, before or after
    // it would be ended.
    {"a ends the run normally and its peer fails as it notices", "--grace 1 --normal-end a", "record a",
     "await_end a\nexit 4", 0, "run-participants: a exited with status 0"},
    {"a's peer fails as a closes, then a ends the run normally", "--grace 30 --normal-end a", "await_end b",
     "record b\nexit 4", 0,
     "run-participants: b exited with status 4, which does not count: a ended the run normally"},
    {"the limit passes", "--limit 1 --limit-name LIMIT --grace 1", "record a\nexec sleep 30",
     "record b\nexec sleep 30", 124, "run-participants: no end after 1 s (LIMIT)"},
};

TEST_F(RunParticipants, ExitStatusFollowsWhoEndedHow)
{
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.what);
    // The rows share one scratch directory; marks left by the row before would let an await pass
    // before its peer has started.
    clear_marks();
    program("a", ending.a);
    program("b", ending.b);
    Outcome outcome = run("--exchange . " + std::string(ending.options) + " a . - ./a -- b . - ./b");
    EXPECT_EQ(outcome.status, ending.status) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out + outcome.err, at_root(ending.message))) << outcome.out << outcome.err;
    expect_recorded_processes_ended();
  }
}

// A solver's log may be huge: of a failing participant's log only its end is shown.
TEST_F(RunParticipants, LongLogOfAFailingParticipantIsShownByItsEnd)
{
  program("a", "record a\nawait_end b");
  // The log has 1001 lines, 1 to 1000 and the closing message, so its last 200 begin with 802.
  program("b", "record b\nseq 1 1000\necho b failed here\nexit 3");
  Outcome outcome = run("--exchange . --grace 30 a . - ./a -- b . b.log ./b");
  EXPECT_EQ(outcome.status, 3) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.err, at_root("run-participants: the last 200 lines of @/b.log:\n802\n")))
      << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "\n1000\nb failed here\n")) << outcome.err;
  // The line breaks on both sides make this match a whole line; 801 is the last line to be cut
  // off.
  EXPECT_FALSE(contains(outcome.err, "\n801\n")) << outcome.err;
  expect_recorded_processes_ended();
}

struct BadArguments
{
  std::string arguments;
  std::string message; // @ is the scratch directory
};

// Valid in itself, so that a row fails for its one wrong option. The leading space lets it follow
// an option directly, and it must stay above the table, which is initialised from it in order of
// definition.
const std::string pair = " a . - ./starter -- b . - ./starter";

const BadArguments bad_arguments[] = {
    {"--exchange", "--exchange needs a value"},
    {"--exchange . a . - ./starter", "no -- between the two participants"},
    {"--exchange . a . - -- b . - ./starter", "participant 1 needs NAME DIR LOG COMMAND, not 'a . -'"},
    {"--exchange . --bogus 1" + pair, "unknown option --bogus"},
    {pair, "--exchange is missing"},
    {"--exchange nowhere" + pair, "--exchange: directory @/nowhere not found"},
    {"--exchange . --limit soon" + pair, "--limit must be a number of seconds, not 'soon'"},
    {"--exchange . --grace 0" + pair, "--grace must be a positive number of seconds, not '0'"},
    {"--exchange . --normal-end c" + pair, "--normal-end: no participant is named 'c'"},
    {"--exchange . a . - ./starter -- a . - ./starter", "both participants are named 'a'"},
    {"--exchange . a nowhere - ./starter -- b . - ./starter", "a: working directory @/nowhere not found"},
    {"--exchange . a . - ./starter -- b . nowhere/b.log ./starter", "b: no directory for its log @/nowhere/b.log"},
};

TEST_F(RunParticipants, ParticipantsDoNotOutliveARunnerKilledOutright)
{
  // A runner killed by SIGKILL cannot end its participants; their parent-death
  // signal must, or a preCICE peer waits for ever.
  fs::create_directories(_root / "exchange");
  fs::create_directories(_root / "a");
  fs::create_directories(_root / "b");
  program("a-program", "record a\nexec sleep 300");
  program("b-program", "record b\nexec sleep 300");
  // The runner goes to the background so that the script learns its process number. Both awaits
  // come before the kill, or a participant might not have started yet. The wait reaps the runner
  // and hides the shell's notice of the kill, and true gives the script a plain ending.
  program("kill-runner", "'" FEM_SOURCE_DIR "/tools/run-participants' --exchange exchange a a - ./a-program -- "
                         "b b - ./b-program &\nrunner=$!\nawait a\nawait b\nkill -9 $runner\n"
                         "wait $runner 2>/dev/null\ntrue\n");
  run_command("", "./kill-runner");
  const std::vector<pid_t> participants = recorded_processes();
  // Fatal on purpose, as the loop below indexes both entries.
  ASSERT_EQ(participants.size(), 2u);
  // The participants' end may lag behind the script's, so they get up to 100 times 50 ms, 5 s in
  // all, far less than their 300 s of sleep.
  for (int poll = 0; poll < 100 && !(process_ended(participants[0]) && process_ended(participants[1])); ++poll)
    usleep(50000);
  expect_recorded_processes_ended();
}

TEST_F(RunParticipants, BadArgumentsAreNamedAndStartNothing)
{
  // Whichever participant is started leaves this mark, so one file shows for every row that
  // nothing ran.
  program("starter", "mark started");
  for (const BadArguments &bad : bad_arguments) {
    SCOPED_TRACE(bad.arguments);
    Outcome outcome = run(bad.arguments);
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "run-participants: " + at_root(bad.message))) << outcome.err;
    EXPECT_FALSE(fs::exists(_root / "marks" / "started"));
  }
}

// The cup case's coupling with its max-time moved to the end of the third
// window: solid-standin takes three steps, so both end by themselves.
class PreciceParticipants : public RunParticipants
{
protected:
  void SetUp() override
  {
    // The skip returns from SetUp at once, and the test body is not run.
    if (!coupled_through_precice())
      GTEST_SKIP() << "built without preCICE (not found, or FEM_COUPLING=standalone): no fluid-dummy";
    // Needed before the first use of _root below.
    RunParticipants::SetUp();
    for (const char *dir : {"case/solid", "case/fluid"}) fs::create_directories(_root / dir);
    std::string config = file_contents(FEM_SOURCE_DIR "/case/precice-config.xml");
    const std::string max_time = R"(<max-time value="1000000.0" />)";
    std::string::size_type at = config.find(max_time);
    // Stops here if the case's max-time is written differently; replace() at npos would throw.
    ASSERT_NE(at, std::string::npos);
    config.replace(at, max_time.size(), R"(<max-time value="3.0" />)");
    // The temporary stream is closed at the end of this statement, so the copy is complete before
    // a participant reads it. The case's own file stays as it is.
    std::ofstream(_root / "case/precice-config.xml") << config;
  }

  // The solid writes to the runner's output and the fluid to a log file, so the tests look for
  // their lines in different places.
  const std::string solid = "solid case/solid - '" FEM_BINARY_DIR "/tools/fluid-dummy/solid-standin'";
  const std::string fluid = "fluid case/fluid case/fluid/log '" FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy'";
};

TEST_F(PreciceParticipants, BothEndingAtMaxTimeSucceed)
{
  Outcome outcome = run("--exchange case " + solid + " -- " + fluid);
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // The runner's line must follow the solid's directly, which makes this the last thing the solid
  // printed.
  EXPECT_TRUE(contains(outcome.out, "solid-standin: Temperature 18 after 2 seconds\n"
                                    "run-participants: solid exited with status 0\n"))
      << outcome.out;
  EXPECT_TRUE(contains(file_contents(_root / "case/fluid/log"), "fluid-dummy: the coupling ended after 3 time windows"))
      << file_contents(_root / "case/fluid/log");
  EXPECT_FALSE(fs::exists(_root / "case/precice-run"));
}

TEST_F(PreciceParticipants, SolidWaitingForAFluidThatNeverConnectsIsEndedAtTheLimit)
{
  // The exec turns the recorded shell into the solver under the same process number, so the check
  // at the end is about the solver itself.
  program("recorded-solid", "record solid\nexec '" FEM_BINARY_DIR "/tools/fluid-dummy/solid-standin'");
  program("silent-fluid", "record fluid\nexec sleep 30");
  Outcome outcome = run("--exchange case --limit 1 --grace 1 solid case/solid - ./recorded-solid"
                        " -- fluid case/fluid - ./silent-fluid");
  EXPECT_EQ(outcome.status, 124) << outcome.out << outcome.err;
  // Without --limit-name the message names the option itself, where the table above gets LIMIT.
  EXPECT_TRUE(contains(outcome.err, "run-participants: no end after 1 s (--limit)")) << outcome.err;
  // Shows that both had started, so that the next check speaks for both.
  EXPECT_EQ(recorded_processes().size(), 2u);
  expect_recorded_processes_ended();
}

} // namespace
