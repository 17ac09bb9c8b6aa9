#pragma once
// Input files as the readers of outside input take them: regular files only
// (a directory, a device such as /dev/zero or a pipe would be read without
// end or block), read whole with no more memory than the file holds.
#include <cstdint>
#include <limits>
#include <string>

namespace fem {

// Throws InputError "<file>: cannot open the <kind>" for a file that does
// not exist, "<file>: cannot read the <kind>" for a directory and
// "<file>: cannot read the <kind>: not a regular file (a device, a pipe or a
// socket)" for the rest that is no regular file. kind: "mesh file", say.
void RequireRegularFile(const std::string &file, const std::string &kind);

// The bytes of a regular file of at most max_bytes; throws InputError as
// RequireRegularFile does, and for a larger file
// "<file>: the <kind> has N bytes; more than M cannot be meant".
std::string ReadInputFile(const std::string &file, const std::string &kind,
                          std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max());

} // namespace fem
