#pragma once
// The initial temperature field of the run.
#include <cstddef>
#include <string>
#include <vector>

// What reading the initial field file gave.
struct InitialFieldReading {
  bool opened = false;         // false: no such file
  std::size_t values_read = 0; // leading entries of u set from the file
  std::string stopped_at;      // the first token that is not a number; empty when none
  bool more_values = false;    // the file holds values beyond the entries of u
};

// Reads one value per entry of u from the file, in order. Reading stops at the
// end of the file or at the first token that is not a number; the entries not
// read keep their values, and a missing file leaves all of u as it is.
// Throws InputError for what cannot be meant: a file that is not a regular
// file (a directory, a device), or a value that is no temperature in degrees
// Celsius (below -273.15, above 1e6: 1e308, say).
InitialFieldReading read_initial_field(const char *file_name, std::vector<double> &u);

// The warning for a reading that did not give every entry (or gave more):
// what was read of how many, and the first token that was not a number;
// empty for a file that gave exactly one value per entry.
std::string initial_field_warning(const char *file_name, const InitialFieldReading &reading,
                                  std::size_t entries);
