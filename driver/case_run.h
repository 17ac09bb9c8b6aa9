#pragma once
// solid-heat CASE.json: the run of a case file, beside the built-in cup run.
#include <string>

// Runs the case the file describes: set-up (mesh, boundary, initial field,
// outputs), the time loop until the stop rule or the end time, and the final
// outputs. Bad input throws InputError before the first step. With resume
// the run goes on from the case's checkpoint, as if it had never stopped.
int RunCaseFile(const std::string &case_file, bool resume = false);
