#include "expression.h"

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

} // namespace

Expression::Expression() : Expression(0.0) {}

Expression::Expression(double value) : Expression(number_text(value), {}) {}

Expression::Expression(const std::string &text, const std::vector<std::string> &allowed)
    : _parser(std::make_shared<Parser>()), _text(text)
{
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
    // muParser calls a name it does not know an unexpected token; the
    // usual cause is a variable that this value may not depend on.
    if (error.GetCode() == mu::ecUNASSIGNABLE_TOKEN) {
      std::string names;
      for (const std::string &name : allowed) names += (names.empty() ? "" : ", ") + name;
      message = "unknown name \"" + error.GetToken() + "\" at position " +
                std::to_string(error.GetPos()) +
                (names.empty() ? " (this value is a constant)" : " (the variables here are " + names + ")");
    }
    throw ExpressionError("bad expression \"" + text + "\": " + message);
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
