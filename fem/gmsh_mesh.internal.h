#pragma once
// Private helper of the Gmsh reader: the session of the Gmsh API that one
// read runs in. Not part of the library's interface.
#include "input_error.h"

#include <gmsh.h>
#include <omp.h>
#include <sys/resource.h>

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace fem {

namespace gmsh_internal {

// What gmsh::initialize changes in the process besides Gmsh's own state,
// recorded before and put back after: the OpenMP thread count (its
// General.NumThreads sets 1 for everyone), the locale (it sets "C.UTF-8"; its
// "C" numbers are what its ASCII reader needs, so they stay for the read),
// PATH and PYTHONPATH (it adds the program's directory, for solvers it would
// start) and the stack limit (it raises it). Gmsh's own "-noenv" and
// "-nolocale" cannot be used: Gmsh 4.8 ends the process on them.
class ProcessState
{
public:
  ProcessState()
      : _threads(omp_get_max_threads()), _locale(std::setlocale(LC_ALL, nullptr)),
        _path(Variable("PATH")), _python_path(Variable("PYTHONPATH"))
  {
    _stack_known = getrlimit(RLIMIT_STACK, &_stack) == 0;
  }
  ~ProcessState()
  {
    omp_set_num_threads(_threads);
    std::setlocale(LC_ALL, _locale.c_str());
    Restore("PATH", _path);
    Restore("PYTHONPATH", _python_path);
    if (_stack_known) setrlimit(RLIMIT_STACK, &_stack);
  }
  ProcessState(const ProcessState &) = delete;
  ProcessState &operator=(const ProcessState &) = delete;

private:
  static std::optional<std::string> Variable(const char *name)
  {
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char *name, const std::optional<std::string> &value)
  {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }

  int _threads;
  std::string _locale;
  std::optional<std::string> _path, _python_path;
  struct rlimit _stack {};
  bool _stack_known = false;
};

// The Gmsh API from initialize to finalize.
class GmshApi
{
public:
  GmshApi() { gmsh::initialize(0, nullptr, false); }
  ~GmshApi()
  {
    try {
      gmsh::finalize();
    } catch (...) {
      // Nothing of the read depends on it any more.
    }
  }
  GmshApi(const GmshApi &) = delete;
  GmshApi &operator=(const GmshApi &) = delete;
};

// One read at a time in the process, with the API initialised for it alone:
// no terminal output, errors thrown (Gmsh throws their text as std::string),
// and the process as it was once the read is over.
class GmshSession
{
public:
  explicit GmshSession(const std::string &file) : _lock(Mutex()), _file(file)
  {
    Call([] {
      gmsh::option::setNumber("General.Terminal", 0);
      gmsh::option::setNumber("General.Verbosity", 1);
      gmsh::option::setNumber("General.AbortOnError", 3);
    });
  }
  GmshSession(const GmshSession &) = delete;
  GmshSession &operator=(const GmshSession &) = delete;

  // Runs an API call; a Gmsh error becomes an InputError naming the file.
  template <class Body> void Call(Body body) const
  {
    try {
      body();
    } catch (const std::string &message) {
      Fail(message);
    } catch (const std::exception &error) {
      Fail(error.what());
    } catch (...) {
      std::string message;
      gmsh::logger::getLastError(message);
      Fail(message);
    }
  }

private:
  static std::mutex &Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }

  [[noreturn]] void Fail(const std::string &message) const
  {
    throw InputError(_file, "", "Gmsh cannot read it: " + (message.empty() ? "no reason given" : message));
  }

  // Destroyed in reverse: Gmsh finalised, then the process restored, then unlocked.
  std::lock_guard<std::mutex> _lock;
  ProcessState _state;
  GmshApi _api;
  std::string _file;
};

} // namespace gmsh_internal

} // namespace fem
