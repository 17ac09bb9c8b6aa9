#include "input_error.h"

namespace fem {

namespace {

std::string located(const std::string &file, int line, const std::string &where,
                    const std::string &what)
{
  std::string text = file + ": ";
  if (line > 0) text += "line " + std::to_string(line) + ": ";
  if (!where.empty()) text += where + ": ";
  return text + what;
}

} // namespace

InputError::InputError(const std::string &file, const std::string &where, const std::string &what)
    : InputError(file, 0, where, what)
{
}

InputError::InputError(const std::string &file, int line, const std::string &where,
                       const std::string &what)
    : std::runtime_error(located(file, line, where, what)), _file(file), _line(line), _where(where)
{
}

std::string QuotedExcerpt(const std::string &text, std::size_t longest)
{
  if (text.size() <= longest) return "\"" + text + "\"";
  // The count is of the whole text: 250 characters show the first 200, then "250 characters".
  return "\"" + text.substr(0, longest) + "...\" (" + std::to_string(text.size()) + " characters)";
}

} // namespace fem
