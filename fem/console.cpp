#include "console.h"

#include <iostream>

namespace fem {

namespace {

Verbosity current_verbosity = Verbosity::normal;

// A stream without a buffer: every output sets its badbit and is dropped,
// without formatting anything to a device.
std::ostream &discarding_stream()
{
  static std::ostream stream(nullptr);
  return stream;
}

} // namespace

void SetVerbosity(Verbosity verbosity) { current_verbosity = verbosity; }

Verbosity GetVerbosity() { return current_verbosity; }

std::ostream &console()
{
  return current_verbosity == Verbosity::quiet ? discarding_stream() : std::cout;
}

} // namespace fem
