#pragma once
// Caps the default team of self-parallel kernels at four threads for the
// whole test program. The solver tests open thousands of regions on tiny
// vectors; a team as wide as a busy machine spends that time in barriers.
#include <omp.h>

#include <gtest/gtest.h>

#include <algorithm>

class CapThreads : public testing::Environment {
public:
  void SetUp() override { omp_set_num_threads(std::min(4, omp_get_max_threads())); }
};

inline testing::Environment *const cap_threads_environment =
    testing::AddGlobalTestEnvironment(new CapThreads);
