#pragma once
// Calls a collective operation the way a solver does from inside its own
// parallel region: every thread of a team of the given size runs the body;
// or, as sequential code does, once outside any region.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <string>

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

// Runs f once on the calling thread outside any region (threads == 0), or on
// every thread of a new team of that size, which must be reached.
template <class F> void call_collective(int threads, F &&f)
{
  if (threads == 0) f();
  else ASSERT_EQ(run_in_team(threads, f), threads);
}

// Test names for the values of `threads`: Serial for 0, TeamN for a team of N.
inline std::string team_name(const testing::TestParamInfo<int> &info)
{
  return info.param == 0 ? std::string("Serial") : "Team" + std::to_string(info.param);
}
