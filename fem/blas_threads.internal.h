#pragma once
// The threads of the BLAS and of CHOLMOD's own regions under CHOLMOD's
// supernodal factorisation.
//
// OpenBLAS starts as many threads as the environment asks for (its own
// variables, else OMP_NUM_THREADS, else every core) and spins them in every
// call. The dense blocks of a 2-D mesh's factor are small, and there those
// threads cost more than they share: the factorisation at 10^6 rows took
// 8.4-10.9 s on one OpenBLAS thread, 8.6-9.4 s on 8 and 10.2-29.5 s on 15,
// and at 259 073 rows 5.6-12.1 s on 8 against 2.5 s on one while the machine
// was busy (doc/scaling.md).

namespace fem {

// While it lives, OpenBLAS (where the program's BLAS is OpenBLAS) runs on
// one thread, unless the user chose its threads (OPENBLAS_NUM_THREADS or
// GOTO_NUM_THREADS set); the count before is restored at its end. Another
// BLAS is left as it is. Not for concurrent use: the count is global.
class SerialBlasScope
{
public:
  SerialBlasScope();
  ~SerialBlasScope();
  SerialBlasScope(const SerialBlasScope &) = delete;
  SerialBlasScope &operator=(const SerialBlasScope &) = delete;

private:
  void (*_set_threads)(int) = nullptr; // OpenBLAS's, when it was changed
  int _threads_before = 0;
};

// While it lives, a caller that allows one thread (omp_get_max_threads() is
// 1) gets one in CHOLMOD's own parallel regions too: its supernodal
// factorisation opens regions of four threads whatever the program allows
// (a fixed num_threads clause), whose threads then spin beside a one-thread
// run (measured at 259 073 rows: 5.6 s of processor time for 2.5 s of
// factorisation, 2.4 s with one thread, in the same time). No region is
// active while it lives; the level before is restored at its end.
class SingleThreadRegionsScope
{
public:
  SingleThreadRegionsScope();
  ~SingleThreadRegionsScope();
  SingleThreadRegionsScope(const SingleThreadRegionsScope &) = delete;
  SingleThreadRegionsScope &operator=(const SingleThreadRegionsScope &) = delete;

private:
  int _active_levels_before = -1; // when they were changed
};

} // namespace fem
