#pragma once
// The failures of a run that are neither bad input (fem::InputError) nor the
// coupling's (CouplingError).
#include <stdexcept>

// A failure of the run itself that is neither bad input nor the coupling's,
// such as a system the direct solver cannot factorise or an output file
// that cannot be written.
class RunError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};
