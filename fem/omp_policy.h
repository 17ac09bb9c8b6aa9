#pragma once
// How many threads a piece of work is worth, and how a collective kernel
// knows that it works alone.
//
// A region gets one thread per so many units of work and never more than the
// default team: small work stays on the calling thread, where opening a region
// and meeting at its barriers would cost more than the loops themselves (the
// time loop of the cooling run calls the kernels hundreds of times per step on
// vectors of about a thousand entries), and middling work wakes only a few
// threads. On a loaded machine every thread of a team may be descheduled while
// the others wait for it at the next barrier, so a team is kept no larger than
// its work can pay for.
#include <algorithm>
#include <cstdlib>

#include <omp.h>
#include <strings.h>

namespace fem {

// Loop entries per thread of an element-wise vector kernel (vddiv, dscapr).
constexpr long min_vector_entries_per_thread = 65536;

// Stored entries per thread of a matrix-vector product.
constexpr long min_matrix_entries_per_thread = 65536;

// Rows per thread of an iterative solve (one barrier per iteration or more)
// and of a multigrid level.
constexpr long min_solve_rows_per_thread = 8192;

// Elements per thread of an element loop of the assembly.
constexpr long min_elements_per_thread = 16384;

// One thread per per_thread units of work, at least one, at most the default
// team size omp_get_max_threads().
inline int team_size_for(long work, long per_thread)
{
  const long threads = work / per_thread;
  return static_cast<int>(std::clamp(threads, 1L, static_cast<long>(omp_get_max_threads())));
}

// The default team when the work is worth two threads or more, else one:
// for a pass over data that the solves of a large system have just written
// on that team. One thread alone would wait on the other cores' caches, and
// a region of another size between the solves made a run of the cup refined
// four times 1.5-2 times slower (doc/scaling.md).
inline int default_team_for(long work, long per_thread)
{
  return work >= 2 * per_thread ? omp_get_max_threads() : 1;
}

// True when the OpenMP runtime lets waiting threads sleep
// (OMP_WAIT_POLICY=passive, as solid-heat chooses by default): a barrier
// then costs the wake-up of the team (about 150 us for 13 threads, against
// 2 us spinning), and work that a team could share only at the price of
// many barriers stays on one thread.
inline bool threads_wait_passively()
{
  static const bool passive = [] {
    const char *policy = std::getenv("OMP_WAIT_POLICY");
    return policy != nullptr && strcasecmp(policy, "passive") == 0;
  }();
  return passive;
}

// True outside any parallel region and in a team of one thread. A collective
// kernel then takes its plain loop: a barrier, single or atomic update of a
// team of one changes no result, but still enters the runtime (and its
// barriers the kernel's futex call) on every call.
inline bool works_alone() { return omp_get_num_threads() == 1; }

// Runs body() on a parallel region of its own with that many threads, or for
// one thread on the calling thread without opening a region (a region of one
// thread is a team of one that still meets at every barrier).
template <class Body> void run_on_team(int threads, Body &&body)
{
  if (threads <= 1) {
    body();
    return;
  }
#pragma omp parallel num_threads(threads)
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

// body(i) for every i in [0, n) on a parallel region of its own with that
// many threads, in static blocks; for one thread a plain loop on the calling
// thread. Self-parallel.
template <class Index, class Body> void parallel_for(int threads, Index n, Body &&body)
{
  if (threads <= 1) {
    for (Index i = 0; i < n; ++i) body(i);
    return;
  }
#pragma omp parallel for schedule(static) num_threads(threads)
  for (Index i = 0; i < n; ++i) body(i);
}

// part() once: alone on the calling thread, in a team by one thread while the
// others wait at the closing barrier. Collective.
template <class Part> void on_one_thread(Part &&part)
{
  if (works_alone()) {
    part();
    return;
  }
#pragma omp single
  part();
}

} // namespace fem
