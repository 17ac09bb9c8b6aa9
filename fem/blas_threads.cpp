/*
 * Two scopes lower a global thread setting on construction and put the old value back on
 * destruction. Each keeps a member that stays at its initial value when nothing was changed, and
 * the destructor then does nothing.
 */
#include "blas_threads.internal.h"

#include <dlfcn.h>
#include <omp.h>

#include <cstdlib>

namespace fem {

namespace {

// OpenBLAS's entry points, looked up in the running program: the BLAS is
// whichever library Debian's alternatives put behind libblas.so.3.
template <class Function> Function openblas_function(const char *name)
{
  return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

bool user_chose_blas_threads()
{
  return std::getenv("OPENBLAS_NUM_THREADS") != nullptr || std::getenv("GOTO_NUM_THREADS") != nullptr;
}

} // namespace

SerialBlasScope::SerialBlasScope()
{
  if (user_chose_blas_threads()) return;
  const auto get_threads = openblas_function<int (*)()>("openblas_get_num_threads");
  const auto set_threads = openblas_function<void (*)(int)>("openblas_set_num_threads");
  if (get_threads == nullptr || set_threads == nullptr) return;
  _threads_before = get_threads();
  if (_threads_before == 1) return;
  set_threads(1);
  // Stored last, since the destructor takes a non-null pointer as the sign that the count was
  // changed.
  _set_threads = set_threads;
}

SerialBlasScope::~SerialBlasScope()
{
  if (_set_threads != nullptr) _set_threads(_threads_before);
}

SingleThreadRegionsScope::SingleThreadRegionsScope()
{
  if (omp_get_max_threads() != 1) return;
  _active_levels_before = omp_get_max_active_levels();
  // With no active level allowed, even a region with a num_threads clause runs on one thread.
  omp_set_max_active_levels(0);
}

SingleThreadRegionsScope::~SingleThreadRegionsScope()
{
  if (_active_levels_before >= 0) omp_set_max_active_levels(_active_levels_before);
}

} // namespace fem
