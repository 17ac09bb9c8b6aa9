/*
 * Fills the start temperatures from a text file and turns the outcome into a message. The reader
 * overwrites the field in place, entry by entry, and records in an InitialFieldReading how far it
 * got; the warning function later works from that record and the entry count alone. Short or
 * missing input is therefore reported and not thrown, while a non-regular file or an out-of-range
 * value ends in InputError.
 */
#include "initial_field.h"

#include <fem/input_error.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// No temperature in degrees Celsius lies outside: absolute zero, and far
// beyond any solid.
constexpr double lowest_temperature = -273.15;
constexpr double highest_temperature = 1e6;

// Token as quoted in a message: cut with an ellipsis when long.
std::string excerpt(const std::string &token)
{
  constexpr std::size_t shown = 24;
  return "\"" + token.substr(0, shown) + (token.size() > shown ? "...\"" : "\"");
}

std::string number_text(double value)
{
  // Default stream formatting keeps six significant digits and an exponent, so 1e308 reads
  // "1e+308", not 309 digits.
  std::ostringstream text;
  text << value;
  return text.str();
}

} // namespace

InitialFieldReading read_initial_field(const char *file_name, std::vector<double> &u)
{
  InitialFieldReading reading;
  std::error_code error;
  // With the error_code overload a failed query does not throw; it counts as a missing file.
  if (!std::filesystem::exists(file_name, error)) return reading;
  if (!std::filesystem::is_regular_file(file_name, error))
    throw InputError(file_name, "", "cannot read the initial temperature file: not a regular file");
  std::ifstream in(file_name);
  if (!in) return reading;
  reading.opened = true;
  for (double &entry : u) {
    double value;
    if (!(in >> value)) {
      // The failed extraction leaves the stream in a fail state, in which the next read would do
      // nothing. At the end of the file this second read finds no token, so stopped_at stays
      // empty.
      in.clear();
      in >> reading.stopped_at;
      return reading;
    }
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(value >= lowest_temperature && value <= highest_temperature))
      throw InputError(file_name, "value " + std::to_string(reading.values_read + 1),
                       "expected a temperature in degrees Celsius from -273.15 to 1e6, found " +
                           excerpt(number_text(value)));
    entry = value;
    ++reading.values_read;
  }
  std::string more;
  // Read as text, so a trailing word counts as well as a number.
  reading.more_values = static_cast<bool>(in >> more);
  return reading;
}

std::string initial_field_warning(const char *file_name, const InitialFieldReading &reading,
                                  std::size_t entries)
{
  std::ostringstream warning;
  warning << "solid-heat: warning: " << file_name << ": ";
  if (!reading.opened)
    warning << "cannot be opened; every node outside the coffee starts at 0 \u00baC";
  else if (reading.values_read < entries) {
    // With 3 values read, 5 entries and stopped_at "x", the text says 3 of 5, stopped at "x"
    // (value 4).
    warning << "read " << reading.values_read << " values of the mesh's " << entries << " nodes";
    if (!reading.stopped_at.empty())
      warning << ", stopped at " << excerpt(reading.stopped_at) << " (value "
              << reading.values_read + 1 << ")";
    warning << "; the other nodes outside the coffee start at 0 \u00baC";
  } else if (reading.more_values)
    warning << "holds more values than the mesh's " << entries << " nodes; the rest is ignored";
  else
    return "";
  return warning.str();
}
