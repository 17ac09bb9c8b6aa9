#include "precondition.h"

#include <cstdlib>
#include <iostream>

namespace fem {

std::string qualified_function_name(const std::string &pretty_function)
{
  // The name ends where the outermost parameter list opens; "operator()" has
  // its own parentheses that must not be mistaken for it.
  std::string::size_type open = pretty_function.find("operator()");
  open = (open == std::string::npos) ? pretty_function.find('(')
                                     : pretty_function.find('(', open + 10);
  std::string head = pretty_function.substr(0, open);
  // Skip the return type; template arguments may contain blanks, so only a
  // blank outside angle brackets separates it from the name.
  int depth = 0;
  std::string::size_type start = 0;
  for (std::string::size_type i = 0; i < head.size(); ++i) {
    if (head[i] == '<') ++depth;
    else if (head[i] == '>') --depth;
    else if (head[i] == ' ' && depth == 0) start = i + 1;
  }
  // The library's own namespace goes without saying.
  std::string name = head.substr(start);
  const std::string own = "fem::";
  if (name.compare(0, own.size(), own) == 0) name.erase(0, own.size());
  return name;
}

std::string module_name(const std::string &source_file)
{
  std::string::size_type slash = source_file.find_last_of('/');
  std::string base = (slash == std::string::npos) ? source_file : source_file.substr(slash + 1);
  return base.substr(0, base.find('.'));
}

void precondition_failed(const char *condition, const char *pretty_function,
                         const char *source_file)
{
  std::cout.flush();
  std::cerr << "precondition failed: " << condition << " in "
            << qualified_function_name(pretty_function) << " ("
            << module_name(source_file) << ")" << std::endl;
  std::abort();
}

} // namespace fem
