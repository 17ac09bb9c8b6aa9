// A coupled run whose peer dies or never comes up must end, not wait for it.
// preCICE itself has no limit on that wait (a participant whose peer was
// killed waits in advance() for ever), so case/run-coupled is what ends the
// survivor: these runs of solid-heat and fluid-dummy over loopback sockets
// check that it does, in a copy of the cup case.
#include "coupling_factory.h"
#include "run_guarded.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string solid_heat = FEM_BINARY_DIR "/driver/solid-heat";
const std::string fluid_dummy = FEM_BINARY_DIR "/tools/fluid-dummy/fluid-dummy";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class PeerFailure : public testing::Test {
protected:
  void SetUp() override
  {
    if (!coupled_through_precice())
      GTEST_SKIP() << "built without preCICE (not found, or FEM_COUPLING=standalone): no coupled run";
    _case = _root / "case";
    fs::create_directories(_case / "solid");
    fs::create_directories(_case / "generate_mesh");
    for (const char *file : {"run-coupled", "precice-config.xml", "solid/uv_1.txt",
                             "generate_mesh/coffee_cup.txt", "generate_mesh/coffee_cup_sd.txt"})
      fs::copy_file(fs::path(FEM_SOURCE_DIR "/case") / file, _case / file);
    fs::create_directories(_root / "tools");
    fs::copy_file(FEM_SOURCE_DIR "/tools/run-participants", _root / "tools/run-participants");
  }
  // A program that starts `program` and kills it with SIGKILL once the solid
  // has reported its first step, so that it dies in the middle of the run.
  std::string killed_after_first_step(const std::string &name, const std::string &program)
  {
    const fs::path file = _root / name;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "'" << program << "' \"$@\" &\n"
                        << "pid=$!\n"
                        << "until grep -q 'Average coffee temperature' '" << (_root / "out").string()
                        << "'; do sleep 0.05; done\n"
                        << "kill -KILL $pid\n"
                        << "wait $pid\n";
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
  }

  // Runs the case; a run still going after 60 s fails the test. The survivor
  // of a peer's failure never ends by itself: it gets a short grace period.
  Outcome run(const std::string &solid, const std::string &fluid, const std::string &arguments = "")
  {
    const std::string command = "RUN_COUPLED_GRACE=1 SOLID_HEAT='" + solid + "' FLUID_DUMMY='" + fluid +
                                "' timeout 60 '" + (_case / "run-coupled").string() + "' " +
                                arguments + " >'" + (_root / "out").string() + "' 2>'" +
                                (_root / "err").string() + "'";
    const int status = std::system(command.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_contents(_root / "out"),
                    file_contents(_root / "err")};
    EXPECT_NE(outcome.status, 124) << "the coupled run did not end: " << outcome.out << outcome.err;
    return outcome;
  }

  const ScratchDir _scratch;
  const fs::path _root = _scratch.path();
  fs::path _case;
};

TEST_F(PeerFailure, FluidKilledMidRunEndsTheSolid)
{
  const Outcome outcome = run(solid_heat, killed_after_first_step("fluid", fluid_dummy));
  EXPECT_NE(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.out, "Average coffee temperature: ")) << outcome.out;
  EXPECT_TRUE(contains(outcome.err, "failed with status 137; stopping " + solid_heat)) << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid exited with status 137")) << outcome.out;
}

TEST_F(PeerFailure, SolidKilledMidRunEndsTheFluid)
{
  const Outcome outcome = run(killed_after_first_step("solid", solid_heat), fluid_dummy);
  EXPECT_EQ(outcome.status, 137) << outcome.out << outcome.err;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: solid exited with status 137")) << outcome.out;
  EXPECT_TRUE(contains(outcome.out, "run-coupled: fluid-dummy was ended by run-coupled")) << outcome.out;
}

TEST_F(PeerFailure, FluidThatNeverStartsEndsTheSolid)
{
  // fluid-dummy refuses the argument before it ever contacts preCICE.
  const Outcome outcome = run(solid_heat, fluid_dummy, "not-a-temperature");
  EXPECT_NE(outcome.status, 0);
  EXPECT_TRUE(contains(outcome.err, "usage: fluid-dummy")) << outcome.err;
  EXPECT_TRUE(contains(outcome.err, "failed with status 1; stopping " + solid_heat)) << outcome.err;
  EXPECT_FALSE(contains(outcome.out, "Average coffee temperature: ")) << outcome.out;
}

} // namespace
