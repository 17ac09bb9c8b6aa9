#pragma once
// Where the library's banners, progress lines and reports go: standard output
// by default, as the library has always printed them, or nowhere for a caller
// that wants a quiet library. Failure messages, the debug prints a caller asks
// for and precondition diagnostics do not depend on it.
#include <ostream>

namespace fem {

enum class Verbosity {
  quiet,  // no banners, progress lines or reports
  normal  // all of them on standard output (the default)
};

// Sets the verbosity of the whole library; set it before the library works,
// not while another thread prints through console().
void SetVerbosity(Verbosity verbosity);
Verbosity GetVerbosity();

// The stream of banners, progress lines and reports: std::cout, or a stream
// that drops what it is given.
std::ostream &console();

} // namespace fem
