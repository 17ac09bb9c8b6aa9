#include "thread_policy.h"

#include <cstdlib>

#include <unistd.h>

void AdoptThreadPolicy(char **argv)
{
  if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT")) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again (no /proc): the runtime keeps the policy it has.
  unsetenv("OMP_WAIT_POLICY");
}
