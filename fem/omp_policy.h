#pragma once
// When a parallel region is worth opening, and how a collective kernel knows
// that it works alone.
//
// Below these sizes the work runs on the calling thread: opening a region and
// meeting at its barriers costs more than the loops themselves, and the time
// loop of the cooling run calls these kernels hundreds of times per step on
// vectors of about a thousand entries.
#include <omp.h>

// Loop entries of an element-wise vector kernel (vddiv, dscapr).
constexpr long min_parallel_vector_entries = 32768;

// Stored entries of a matrix-vector product.
constexpr long min_parallel_matrix_entries = 8192;

// Rows of a system from which JacobiSolve runs its iteration on a thread team.
constexpr int min_parallel_solve_rows = 20000;

// True outside any parallel region and in a team of one thread. A collective
// kernel then takes its plain loop: a barrier, single or atomic update of a
// team of one changes no result, but still enters the runtime (and its
// barriers the kernel's futex call) on every call.
inline bool works_alone() { return omp_get_num_threads() == 1; }

// Runs body() on a parallel region of its own when parallel is set, else on
// the calling thread without opening one (a region opened with a false if
// clause is a team of one that still meets at every barrier).
template <class Body> void run_on_team_if(bool parallel, Body &&body)
{
  if (!parallel) {
    body();
    return;
  }
#pragma omp parallel
  body();
}

// body(i) for every i in [0, n): shared out to the team in static blocks,
// ending with the team's barrier; alone, a plain loop. Collective.
template <class Index, class Body> void collective_for(Index n, Body &&body)
{
  if (works_alone()) {
    for (Index i = 0; i < n; ++i) body(i);
    return;
  }
#pragma omp for schedule(static)
  for (Index i = 0; i < n; ++i) body(i);
}
