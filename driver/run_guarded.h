#pragma once
// The top of the program: what escapes a run becomes a message and a status.
#include <functional>

// Runs body and returns its status. Bad input (InputError), a failure of the
// run (RunError), an output file that cannot be written (fem::OutputError) or
// a failure of the coupling escaping it is printed on the error stream and
// gives EXIT_FAILURE instead of an abort; so does std::bad_alloc. Other
// exceptions (a std::logic_error of a fault) pass.
int run_guarded(const std::function<int()> &body);

// The top of the program: run_guarded, and any other std::exception ends the
// run with "solid-heat: failed: <what>" and EXIT_FAILURE instead of an abort.
int run_at_top(const std::function<int()> &body);
