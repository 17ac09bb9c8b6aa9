#pragma once
// Malformed outside input: a file that the library or the program reads and
// that does not say what it must. Programming errors are preconditions
// (precondition.h) and abort; bad input is reported to the caller, which
// decides what to do with it.
#include <stdexcept>
#include <string>

namespace fem {

// Bad outside input with the file it came from and the place in it: the line
// of a text file, and an entry or a key path (each may be absent). what()
// reads "<file>: line <line>: <where>: <what>", without the parts that are absent.
class InputError : public std::runtime_error
{
public:
  // A place given as text (an entry, a key path) or none (empty).
  InputError(const std::string &file, const std::string &where, const std::string &what);
  // A line of a text file (1-based) and the entry on it (may be empty).
  InputError(const std::string &file, int line, const std::string &where, const std::string &what);

  // The file the input came from, as the caller named it.
  const std::string &File() const { return _file; }
  // The line of a text file; 0 when no line is meant.
  int Line() const { return _line; }
  // The entry or key path; empty when the whole file (or line) is meant.
  const std::string &Where() const { return _where; }

private:
  std::string _file;
  int _line;
  std::string _where;
};

// The text in double quotes for a message, cut after `longest` characters
// with "..." so that a huge input (a 200 MB expression) does not flood the
// error stream.
std::string QuotedExcerpt(const std::string &text, std::size_t longest = 200);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::InputError;
#endif
