#pragma once
// How the library stops on a programming error: a violated precondition.
// (Malformed outside input is reported as InputError, input_error.h.)
#include <string>

namespace fem {

// Stops the program with "precondition failed: <cond> in <function> (<module>)".
#define FEM_PRECONDITION(condition)                                            \
  ((condition) ? static_cast<void>(0)                                          \
               : ::fem::precondition_failed(#condition, __PRETTY_FUNCTION__, __FILE__))

// Prints the diagnostic of a violated precondition to the error stream and aborts.
[[noreturn]] void precondition_failed(const char *condition,
                                      const char *pretty_function,
                                      const char *source_file);

// "void Mesh::SetValues(std::vector<double>&) const" -> "Mesh::SetValues".
std::string qualified_function_name(const std::string &pretty_function);

// "/path/fem/geom.cpp" -> "geom": the file name up to its first dot, so that
// the sources of a module split by job ("geom.io.cpp") all name the module.
std::string module_name(const std::string &source_file);

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::precondition_failed;
using fem::qualified_function_name;
using fem::module_name;
#endif
