#pragma once
// solid-heat CASE.json: the run of a case file, beside the built-in cup run.
#include <string>

// Runs the case the file describes: set-up (mesh, boundary, initial field,
// outputs), the time loop until the stop rule or the end time, and the final
// outputs. Bad input throws InputError before the first step.
int RunCaseFile(const std::string &case_file);
