#include "expression.h"

#include <fem/input_error.h>

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <sstream>

// The parser binds its variables by address, so they live beside it and the
// pair never moves once the variables are defined.
struct Expression::Parser {
  mu::Parser parser;
  double x = 0.0, y = 0.0, t = 0.0, u = 0.0;
};

namespace {

constexpr int n_variables = 4;
const char *const variable_names[n_variables] = {"x", "y", "t", "u"};

std::string number_text(double value)
{
  std::ostringstream s;
  s.precision(17);
  s << value;
  return s.str();
}

// The position of the first assignment in text ("=", "+=", "-=", "*=",
// "/="), which muParser would carry out on a variable instead of comparing;
// npos when there is none. "==", "<=", ">=" and "!=" compare.
std::size_t assignment_position(const std::string &text)
{
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '=') continue;
    if (k + 1 < text.size() && text[k + 1] == '=') {
      ++k;
      continue;
    }
    if (k > 0 && (text[k - 1] == '<' || text[k - 1] == '>' || text[k - 1] == '!')) continue;
    const bool compound = k > 0 && std::string("+-*/").find(text[k - 1]) != std::string::npos;
    return compound ? k - 1 : k;
  }
  return std::string::npos;
}

} // namespace

Expression::Expression() : Expression(0.0) {}

Expression::Expression(double value) : Expression(number_text(value), {}) {}

Expression::Expression(const std::string &text, const std::vector<std::string> &allowed)
    : _parser(std::make_shared<Parser>()), _text(text)
{
  const std::size_t assignment = assignment_position(text);
  if (assignment != std::string::npos)
    throw ExpressionError("bad expression " + fem::QuotedExcerpt(text) + ": \"" +
                          text.substr(assignment, text[assignment] == '=' ? 1 : 2) +
                          "\" at position " + std::to_string(assignment) +
                          " would assign a value; an expression only computes one (\"==\" compares)");
  mu::Parser &p = _parser->parser;
  try {
    p.DefineConst("pi", M_PI);
    double *storage[n_variables] = {&_parser->x, &_parser->y, &_parser->t, &_parser->u};
    for (int v = 0; v < n_variables; ++v)
      if (std::find(allowed.begin(), allowed.end(), variable_names[v]) != allowed.end())
        p.DefineVar(variable_names[v], storage[v]);
    p.SetExpr(text);
    // Asking for the variables parses the whole formula, so every error of
    // syntax or of an unknown name shows here and not in the first evaluation.
    const mu::varmap_type used = p.GetUsedVar();
    for (int v = 0; v < n_variables; ++v) _uses[v] = used.count(variable_names[v]) > 0;
    p.Eval();
  } catch (const mu::Parser::exception_type &error) {
    std::string message = error.GetMsg();
    // muParser quotes the token it stopped at, which may be most of the text.
    constexpr std::size_t longest_message = 300;
    if (message.size() > longest_message) message = message.substr(0, longest_message) + "...";
    // muParser calls a name it does not know an unexpected token; the
    // usual cause is a variable that this value may not depend on.
    if (error.GetCode() == mu::ecUNASSIGNABLE_TOKEN) {
      std::string names;
      for (const std::string &name : allowed) names += (names.empty() ? "" : ", ") + name;
      message = "unknown name " + fem::QuotedExcerpt(error.GetToken()) + " at position " +
                std::to_string(error.GetPos()) +
                (names.empty() ? " (this value is a constant)" : " (the variables here are " + names + ")");
    }
    throw ExpressionError("bad expression " + fem::QuotedExcerpt(text) + ": " + message);
  }
}

double Expression::operator()(double x, double y, double t, double u) const
{
  _parser->x = x;
  _parser->y = y;
  _parser->t = t;
  _parser->u = u;
  return _parser->parser.Eval();
}

bool Expression::Uses(const std::string &variable) const
{
  for (int v = 0; v < n_variables; ++v)
    if (variable == variable_names[v]) return _uses[v];
  return false;
}
