#pragma once
// Shell scripts that play the participants of a coupled run (start, wait,
// fail, ignore signals, leave children behind) in a scratch directory, and a
// bounded run of the script under test with them.
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Whether process pid has ended: it is gone, or a zombie nobody has reaped yet.
inline bool process_ended(pid_t pid)
{
  std::string stat = file_contents("/proc/" + std::to_string(pid) + "/stat");
  std::string::size_type name_end = stat.rfind(") ");
  return name_end == std::string::npos || stat.compare(name_end + 2, 1, "Z") == 0;
}

// Exit status and output of one run of a script.
struct Outcome
{
  int status;
  std::string out;
  std::string err;
};

// A scratch directory for stand-ins; removed, with every process a stand-in
// recorded, when the test ends.
class StandinTest : public ::testing::Test
{
protected:
  void SetUp() override { clear_marks(); }
  void TearDown() override
  {
    // Whatever a broken run left behind must not outlive the test (the
    // scratch directory goes after this).
    for (pid_t pid : recorded_processes())
      if (!process_ended(pid)) kill(pid, SIGKILL);
  }

  // An executable shell script at name (a path in the scratch directory). Its
  // body may use $root (the scratch directory) and these functions:
  //   record NAME [PID]  notes this process (or PID) for the check that nothing
  //                      outlives the run, and as NAME for await_end
  //   mark NAME          sets the mark NAME
  //   await NAME         waits until the mark or record NAME exists
  //   await_end NAME     waits until the process recorded as NAME has ended
  std::string program(const std::string &name, const std::string &body)
  {
    std::filesystem::path file = _root / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n"
                        << "root='" << _root.string() << "'\n"
                        << "record() { echo ${2:-$$} >>\"$root/pids\"; echo ${2:-$$} >\"$root/marks/$1\"; }\n"
                        << "mark() { : >\"$root/marks/$1\"; }\n"
                        << "await() { until test -e \"$root/marks/$1\"; do sleep 0.05; done; }\n"
                        << "await_end() { await \"$1\"; while kill -0 \"$(cat \"$root/marks/$1\")\" 2>/dev/null; do "
                           "sleep 0.05; done; }\n"
                        << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file.string();
  }

  // Removes every mark and record name, for the next run in the same test.
  void clear_marks()
  {
    std::filesystem::remove_all(_root / "marks");
    std::filesystem::create_directories(_root / "marks");
  }

  // Runs a shell command in the scratch directory after the given variable
  // assignments and _environment; one still running after a minute is killed
  // and fails the test.
  Outcome run_command(const std::string &assignments, const std::string &command)
  {
    std::string line = "cd '" + _root.string() + "' && " + _environment + " " + assignments +
                       " timeout -s KILL 60 " + command +
                       " >'" + (_root / "out").string() + "' 2>'" + (_root / "err").string() + "'";
    int status = std::system(line.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_contents(_root / "out"),
                    file_contents(_root / "err")};
    EXPECT_NE(outcome.status, 128 + SIGKILL) << "the run did not finish: " << outcome.out << outcome.err;
    return outcome;
  }

  // The processes the stand-ins noted with `record`.
  std::vector<pid_t> recorded_processes() const
  {
    std::vector<pid_t> pids;
    std::istringstream lines(file_contents(_root / "pids"));
    for (pid_t pid; lines >> pid;) pids.push_back(pid);
    return pids;
  }

  // Fails the test for each recorded process still running.
  void expect_recorded_processes_ended() const
  {
    for (pid_t pid : recorded_processes()) EXPECT_TRUE(process_ended(pid)) << "process " << pid << " outlived the run";
  }

  ScratchDir _scratch;
  const std::filesystem::path &_root = _scratch.path();
  std::string _environment; // assignments put before the command
};
