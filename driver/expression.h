#pragma once
// Expressions of a case file: formulas in x, y, t and the temperature u,
// parsed and evaluated by muParser (the parser deal.II's function parser
// uses), with the constant pi.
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

// A parsed formula of some of the variables x, y, t and u. Copies share one
// parser, so an expression and its copies must be evaluated from one thread
// at a time.
class Expression
{
public:
  // The constant 0.
  Expression();
  // Parses text; the variables it may use are the given subset of "x", "y", "t", "u".
  // Throws ExpressionError with muParser's message on a formula that does not
  // parse or names any other variable, and on an assignment ("y = 1" would
  // set y instead of comparing it).
  Expression(const std::string &text, const std::vector<std::string> &allowed);
  // The constant value.
  explicit Expression(double value);

  // The value at the point (x, y), time t and temperature u; unused arguments are ignored.
  double operator()(double x, double y, double t = 0.0, double u = 0.0) const;
  // The value at the temperature u of a formula of u alone.
  double OfTemperature(double u) const { return (*this)(0.0, 0.0, 0.0, u); }

  // Whether the formula depends on the variable ("x", "y", "t" or "u").
  bool Uses(const std::string &variable) const;
  // Whether the formula depends on none of the variables.
  bool IsConstant() const { return !Uses("x") && !Uses("y") && !Uses("t") && !Uses("u"); }
  // The formula as given.
  const std::string &Text() const { return _text; }

private:
  struct Parser;
  std::shared_ptr<Parser> _parser;
  std::string _text;
  bool _uses[4] = {false, false, false, false}; // x, y, t, u
};
