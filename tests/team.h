#pragma once
// Calls a collective operation the way a solver does from inside its own
// parallel region: every thread of a team of the given size runs the body.
#include <omp.h>

#include <atomic>

// Runs body() on every thread of a new team; returns the team size reached.
template <class Body> int run_in_team(int nthreads, Body &&body)
{
  std::atomic<int> team_size{0};
#pragma omp parallel num_threads(nthreads)
  {
#pragma omp single
    team_size = omp_get_num_threads();
    body();
  }
  return team_size;
}

// Team sizes the collective operations are tested with.
inline constexpr int kTeamSizes[] = {1, 2, 4};
