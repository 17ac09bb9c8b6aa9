#include "input_error.h"

namespace {

std::string located(const std::string &file, const std::string &where, const std::string &what)
{
  return where.empty() ? file + ": " + what : file + ": " + where + ": " + what;
}

} // namespace

InputError::InputError(const std::string &file, const std::string &where, const std::string &what)
    : std::runtime_error(located(file, where, what)), _file(file), _where(where)
{
}
