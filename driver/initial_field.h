#pragma once
// The initial temperature field of the run.
#include <vector>

// Reads one value per entry of u from the file, in order. Reading stops at the
// end of the file or at the first token that is not a number; the entries not
// read keep their values, and a missing file leaves all of u as it is.
void read_initial_field(const char *file_name, std::vector<double> &u);
