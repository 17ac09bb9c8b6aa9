#pragma once
// Private helpers of the mesh module's sources: the number reader of the mesh
// text files, the exact-point node table of the midpoint search, and the
// writers' report of a file they cannot open. Not part of the library's interface.
#include "input_error.h"
#include "input_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fem {

namespace geom_internal {

// The white-space separated numbers of one text file. Every read names the
// item it expects, so a missing or malformed number throws InputError with
// the file, the line and the entry.
class NumberReader
{
public:
  // Reads the whole file; `kind` names it in the InputError thrown when it
  // cannot be opened or read ("mesh file").
  NumberReader(const std::string &file_name, const std::string &kind)
      : _file_name(file_name), _text(WholeFile(file_name, kind))
  {
  }

  // Next number as an integer in lowest ... highest; item() names the entry.
  template <class Item>
  int Integer(Item item, const char *what, long long lowest, long long highest)
  {
    const std::string_view token = NextToken();
    long long value = 0;
    if (!ParseInteger(token, value) || value < lowest || value > highest)
      Fail(item(), std::string(what) + " in " + std::to_string(lowest) + " ... " +
                       std::to_string(highest),
           token);
    return static_cast<int>(value);
  }

  // Next number as a finite real; item() names the entry.
  template <class Item> double Real(Item item)
  {
    const std::string_view token = NextToken();
    double value = 0.0;
    if (!ParseReal(token, value)) Fail(item(), "a finite real number", token);
    return value;
  }

  // Upper bound of the numbers still in the file: each needs a character and a separator.
  long long MaxNumbersLeft() const { return (static_cast<long long>(_text.size() - _pos) + 1) / 2; }

  // Line of the number read last.
  int Line() const { return _line; }

  // Passes over the next count numbers, read or not.
  void Skip(long long count)
  {
    for (long long k = 0; k < count; ++k) NextToken();
  }

  // Throws InputError unless only white space follows the last entry: text
  // after it (garbage, or more entries than the counts announce) is no part
  // of a file that says what it means. what names the last entry.
  void RequireEnd(const std::string &what)
  {
    const std::string_view token = NextToken();
    if (token.empty()) return;
    Refuse("", "unexpected text after " + what + ": found " + Excerpt(token));
  }

  // Throws InputError at the line of the number read last: "<file>: line <n>: <entry>: <what>".
  [[noreturn]] void Refuse(const std::string &entry, const std::string &what) const
  {
    throw InputError(_file_name, _line, entry, what);
  }

private:
  static std::string WholeFile(const std::string &file_name, const std::string &kind)
  {
    return ReadInputFile(file_name, kind);
  }

  std::string_view NextToken()
  {
    while (_pos < _text.size() && IsSpace(_text[_pos])) {
      // A line ends with a line feed, a carriage return and line feed, or a
      // carriage return alone (files of old Mac editors).
      if (_text[_pos] == '\n' || (_text[_pos] == '\r' && (_pos + 1 == _text.size() || _text[_pos + 1] != '\n')))
        ++_line;
      ++_pos;
    }
    const std::size_t begin = _pos;
    while (_pos < _text.size() && !IsSpace(_text[_pos])) ++_pos;
    return std::string_view(_text).substr(begin, _pos - begin);
  }

  static bool IsSpace(char c)
  {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }

  static std::string_view WithoutPlus(std::string_view token)
  {
    return (token.size() > 1 && token[0] == '+' && token[1] != '-') ? token.substr(1) : token;
  }

  static bool ParseInteger(std::string_view token, long long &value)
  {
    token = WithoutPlus(token);
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return !token.empty() && error == std::errc() && end == token.data() + token.size();
  }

  static bool ParseReal(std::string_view token, double &value)
  {
    token = WithoutPlus(token);
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return !token.empty() && error == std::errc() && end == token.data() + token.size() &&
           std::isfinite(value);
  }

  [[noreturn]] void Fail(const std::string &item, const std::string &expected,
                         std::string_view token) const
  {
    Refuse(item, "expected " + expected + ", found " + (token.empty() ? "end of file" : Excerpt(token)));
  }

  // A token as quoted in a message, cut when long.
  static std::string Excerpt(std::string_view token)
  {
    constexpr std::size_t shown = 24;
    return "\"" + std::string(token.substr(0, shown)) + (token.size() > shown ? "...\"" : "\"");
  }

  const std::string _file_name;
  const std::string _text;
  std::size_t _pos = 0;
  int _line = 1;
};

// Exact coordinates of a node; components beyond the dimension are 0.
using Point = std::array<double, 3>;

struct PointHash {
  std::size_t operator()(const Point &p) const
  {
    std::size_t h = 0;
    // -0.0 equals 0.0 and must land in the same bucket.
    for (const double c : p) h = h * 1000003u ^ std::hash<double>{}(c == 0.0 ? 0.0 : c);
    return h;
  }
};

// The first node at each exact point, so that a midpoint is found in constant
// time with the same answer as a scan of all nodes in ascending order.
class NodeLocator
{
public:
  // Room for about `capacity` nodes before the table grows.
  NodeLocator(const std::vector<double> &xc, int ndim, std::size_t capacity) : _ndim(ndim)
  {
    const int nnode = static_cast<int>(xc.size()) / ndim;
    _first.reserve(std::max<std::size_t>(nnode, capacity));
    for (int k = 0; k < nnode; ++k) Add(At(xc, k), k);
  }

  // Node at p, or -1.
  int Find(const Point &p) const
  {
    const auto found = _first.find(p);
    return found == _first.end() ? -1 : found->second;
  }

  // Records node at p unless an earlier node lies there.
  void Add(const Point &p, int node) { _first.emplace(p, node); }

private:
  Point At(const std::vector<double> &xc, int node) const
  {
    Point p{0.0, 0.0, 0.0};
    for (int d = 0; d < _ndim; ++d) p[d] = xc[static_cast<std::size_t>(node) * _ndim + d];
    return p;
  }

  int _ndim;
  std::unordered_map<Point, int, PointHash> _first;
};

// The writers' report of a file they cannot write; the caller then stops.
inline void report_unopened(const std::ofstream &out, const std::string &name)
{
  if (!out.is_open()) std::cout << "\nFile " << name << " has not been opened.\n\n";
}

} // namespace geom_internal

} // namespace fem
