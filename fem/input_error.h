#pragma once
// Malformed outside input: a file that the library or the program reads and
// that does not say what it must. Programming errors are preconditions
// (precondition.h) and abort; bad input is reported to the caller, which
// decides what to do with it.
#include <stdexcept>
#include <string>

// Bad outside input with the file it came from and the place in it (a line,
// an entry, a key path; may be empty). what() reads "<file>: <where>: <what>",
// or "<file>: <what>" without a place.
class InputError : public std::runtime_error
{
public:
  InputError(const std::string &file, const std::string &where, const std::string &what);

  // The file the input came from, as the caller named it.
  const std::string &File() const { return _file; }
  // The place in the file, empty when the whole file is meant.
  const std::string &Where() const { return _where; }

private:
  std::string _file;
  std::string _where;
};
