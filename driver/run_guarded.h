#pragma once
// The top of the program: what escapes a run becomes a message and a status.
#include <functional>

// Runs body and returns its status. Bad input (InputError), a failure of the
// run (RunError) or of the coupling escaping it is printed on the error
// stream and gives EXIT_FAILURE instead of an abort.
int run_guarded(const std::function<int()> &body);
