// solid-heat waits passively at its threads' barriers unless the user chose
// a wait policy: the OpenMP runtime's display of its settings shows which.
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// The spin counts the runtime shows when solid-heat --help starts with the
// given environment assignments, in the order of the starts.
std::vector<std::string> spin_counts(const std::string &environment)
{
  ScratchDir dir;
  const std::string command = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT OMP_DISPLAY_ENV=verbose " +
                              environment + " '" + std::string(FEM_BINARY_DIR) +
                              "/driver/solid-heat' --help > /dev/null 2> '" + dir.File("err") + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> counts;
  std::istringstream lines(file_contents(dir.File("err")));
  for (std::string line; std::getline(lines, line);)
    if (contains(line, "GOMP_SPINCOUNT = ")) counts.push_back(line.substr(line.find('=') + 2));
  return counts;
}

TEST(ThreadPolicy, PassiveUnlessTheUserChoseAPolicy)
{
  // Started again with the passive policy: no spinning at barriers.
  EXPECT_EQ(spin_counts("").back(), "'0'");
  // A policy of the user's is kept, and the program is started once.
  EXPECT_EQ(spin_counts("OMP_WAIT_POLICY=active"), (std::vector<std::string>{"'30000000000'"}));
  EXPECT_EQ(spin_counts("GOMP_SPINCOUNT=1000"), (std::vector<std::string>{"'1000'"}));
}

} // namespace
