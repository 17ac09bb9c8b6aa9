#pragma once
// Private helpers of the matrix module's sources. Not part of the library's interface.
#include <iostream>
#include <sstream>

namespace fem {

namespace getmatrix_internal {

// Messages found inside parallel loops are written to out in one piece, so
// lines of different threads do not interleave.
template <class... Parts> void print_line(std::ostream &out, const Parts &...parts)
{
  std::ostringstream line;
  (line << ... << parts) << '\n';
  out << line.str() << std::flush;
}

} // namespace getmatrix_internal

} // namespace fem
