#pragma once
// Expressions of a case file: formulas in x, y and t, parsed and evaluated by
// muParser (the parser deal.II's function parser uses), with the constant pi.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A formula that cannot be parsed or uses a variable it may not use.
class ExpressionError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// A parsed formula of some of the variables x, y and t. Copies share one
// parser, so an expression and its copies must be evaluated from one thread
// at a time.
class Expression
{
public:
  // The constant 0.
  Expression();
  // Parses text; the variables it may use are the given subset of "x", "y", "t".
  // Throws ExpressionError with muParser's message on a formula that does not
  // parse or names any other variable, and on an assignment ("y = 1" would
  // set y instead of comparing it).
  Expression(const std::string &text, const std::vector<std::string> &allowed);
  // The constant value.
  explicit Expression(double value);

  // The value at the point (x, y) and time t; unused arguments are ignored.
  double operator()(double x, double y, double t = 0.0) const;

  // Whether the formula depends on the variable ("x", "y" or "t").
  bool Uses(const std::string &variable) const;
  // Whether the formula depends on none of the variables.
  bool IsConstant() const { return !Uses("x") && !Uses("y") && !Uses("t"); }
  // The formula as given.
  const std::string &Text() const { return _text; }

private:
  struct Parser;
  std::shared_ptr<Parser> _parser;
  std::string _text;
  bool _uses[3] = {false, false, false}; // x, y, t
};
