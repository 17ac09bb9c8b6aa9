// Checks of a triangle mesh from outside input against what the finite
// element method needs: a geometry it can compute with, and a topology whose
// boundary-edge list says where the boundary is.
#include "geom.h"

#include "input_error.h"
#include "precondition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace fem {

namespace {

// Beyond this magnitude the squares and products of coordinate differences
// that the element matrices take overflow a double.
constexpr double max_coordinate = 1e150;

// An element whose doubled area is below this share of its longest side
// squared has collinear vertices to within rounding.
constexpr double min_area_share = 1e-12;

std::string node_name(int node) { return "node " + std::to_string(node + 1); }

std::string element_name(int e) { return "element " + std::to_string(e + 1); }

// The shortest text that reads back as the same double.
std::string number_text(double value)
{
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// One side of an element: its nodes, the lower first.
struct Side {
  int lo;
  int hi;
  int element;
  int opposite; // the element's third vertex
};

// Every side of every triangle, sorted so that the sides of one edge are adjacent.
std::vector<Side> sorted_sides(const std::vector<int> &ia)
{
  const int nelem = static_cast<int>(ia.size() / 3);
  std::vector<Side> sides;
  sides.reserve(ia.size());
  for (int e = 0; e < nelem; ++e)
    for (int m = 0; m < 3; ++m) {
      const int a = ia[3 * e + m], b = ia[3 * e + (m + 1) % 3], c = ia[3 * e + (m + 2) % 3];
      sides.push_back({std::min(a, b), std::max(a, b), e, c});
    }
  std::sort(sides.begin(), sides.end(), [](const Side &s, const Side &t) {
    return s.lo != t.lo ? s.lo < t.lo : (s.hi != t.hi ? s.hi < t.hi : s.element < t.element);
  });
  return sides;
}

// Twice the signed area of the triangle a, b, c: positive counter-clockwise.
double doubled_area(const std::vector<double> &xc, int a, int b, int c)
{
  return (xc[2 * b] - xc[2 * a]) * (xc[2 * c + 1] - xc[2 * a + 1]) -
         (xc[2 * c] - xc[2 * a]) * (xc[2 * b + 1] - xc[2 * a + 1]);
}

double squared_length(const std::vector<double> &xc, int a, int b)
{
  const double dx = xc[2 * b] - xc[2 * a], dy = xc[2 * b + 1] - xc[2 * a + 1];
  return dx * dx + dy * dy;
}

std::string edge_name(int lo, int hi)
{
  return "edge of nodes " + std::to_string(lo + 1) + " and " + std::to_string(hi + 1);
}

void require_usable_coordinates(const std::string &file, const std::vector<double> &xc)
{
  for (std::size_t k = 0; k < xc.size(); ++k)
    if (!std::isfinite(xc[k]) || std::abs(xc[k]) > max_coordinate)
      throw InputError(file, node_name(static_cast<int>(k / 2)),
                       "coordinate " + std::to_string(k % 2 + 1) + " is " + number_text(xc[k]) +
                           "; coordinates must be finite and at most " + number_text(max_coordinate) +
                           " in magnitude");
}

// Two nodes at one point make the elements between them flat.
void require_distinct_points(const std::string &file, const std::vector<double> &xc)
{
  struct PointHash {
    std::size_t operator()(const std::pair<double, double> &p) const
    {
      // -0.0 equals 0.0 and must land in the same bucket.
      return std::hash<double>{}(p.first == 0.0 ? 0.0 : p.first) * 1000003u ^
             std::hash<double>{}(p.second == 0.0 ? 0.0 : p.second);
    }
  };
  const int nnode = static_cast<int>(xc.size() / 2);
  std::unordered_map<std::pair<double, double>, int, PointHash> first;
  first.reserve(xc.size() / 2);
  for (int k = 0; k < nnode; ++k) {
    const auto [it, inserted] = first.emplace(std::make_pair(xc[2 * k], xc[2 * k + 1]), k);
    if (!inserted)
      throw InputError(file, node_name(k),
                       "lies at the same point (" + number_text(xc[2 * k]) + ", " +
                           number_text(xc[2 * k + 1]) + ") as " + node_name(it->second));
  }
}

void require_areas(const std::string &file, const std::vector<double> &xc, const std::vector<int> &ia)
{
  const int nelem = static_cast<int>(ia.size() / 3);
  for (int e = 0; e < nelem; ++e) {
    const int a = ia[3 * e], b = ia[3 * e + 1], c = ia[3 * e + 2];
    const double area2 = std::abs(doubled_area(xc, a, b, c));
    const double longest2 =
        std::max({squared_length(xc, a, b), squared_length(xc, b, c), squared_length(xc, c, a)});
    if (!(area2 > min_area_share * longest2))
      throw InputError(file, element_name(e),
                       "has no area: its vertices (nodes " + std::to_string(a + 1) + ", " +
                           std::to_string(b + 1) + ", " + std::to_string(c + 1) +
                           ") lie on one line");
  }
}

// An edge has one element (the boundary) or two, one on each side of it;
// two on one side overlap, and the mesh is folded there.
void require_unfolded(const std::string &file, const std::vector<double> &xc,
                      const std::vector<Side> &sides)
{
  for (std::size_t k = 0; k < sides.size();) {
    std::size_t end = k + 1;
    while (end < sides.size() && sides[end].lo == sides[k].lo && sides[end].hi == sides[k].hi) ++end;
    const Side &s = sides[k];
    if (end - k > 2) {
      std::string elements;
      for (std::size_t j = k; j < end; ++j)
        elements += (j == k ? "" : ", ") + std::to_string(sides[j].element + 1);
      throw InputError(file, edge_name(s.lo, s.hi),
                       "is a side of " + std::to_string(end - k) + " elements (" + elements +
                           "); an edge has at most two");
    }
    if (end - k == 2) {
      const Side &t = sides[k + 1];
      const double side_s = doubled_area(xc, s.lo, s.hi, s.opposite);
      const double side_t = doubled_area(xc, s.lo, s.hi, t.opposite);
      if (!((side_s > 0.0) != (side_t > 0.0)))
        throw InputError(file, edge_name(s.lo, s.hi),
                         "elements " + std::to_string(s.element + 1) + " and " +
                             std::to_string(t.element + 1) +
                             " lie on the same side of it: the mesh is folded");
    }
    k = end;
  }
}

} // namespace

void RequireSoundTriangleGeometry(const std::string &file, const std::vector<double> &xc,
                                  const std::vector<int> &ia)
{
  FEM_PRECONDITION(xc.size() % 2 == 0 && ia.size() % 3 == 0);
  for (const int node : ia) FEM_PRECONDITION(0 <= node && 2 * static_cast<std::size_t>(node) < xc.size());
  require_usable_coordinates(file, xc);
  require_distinct_points(file, xc);
  require_areas(file, xc, ia);
  require_unfolded(file, xc, sorted_sides(ia));
}

void RequireBoundaryListOfTopology(const std::string &file, const std::vector<int> &ia,
                                   const std::vector<int> &bedges,
                                   const std::vector<int> &side_subdomains)
{
  FEM_PRECONDITION(ia.size() % 3 == 0 && bedges.size() % 2 == 0);
  FEM_PRECONDITION(side_subdomains.size() == bedges.size());
  // A file without boundary edges gives no boundary data; a list that is
  // given must hold the whole outer boundary.
  if (bedges.empty()) return;
  const std::vector<Side> sides = sorted_sides(ia);
  const auto same_edge = [](const Side &s, const Side &t) {
    return s.lo != t.lo ? s.lo < t.lo : s.hi < t.hi;
  };
  const std::size_t listed = bedges.size() / 2;
  std::vector<std::pair<int, int>> listed_pairs;
  for (std::size_t b = 0; b < listed; ++b) {
    const int a = bedges[2 * b], c = bedges[2 * b + 1];
    const bool outside_named = side_subdomains[2 * b] < 0 || side_subdomains[2 * b + 1] < 0;
    const Side key{std::min(a, c), std::max(a, c), -1, -1};
    const auto [first, last] = std::equal_range(sides.begin(), sides.end(), key, same_edge);
    const std::string entry = "boundary edge " + std::to_string(b + 1) + " (nodes " +
                              std::to_string(a + 1) + " " + std::to_string(c + 1) + ")";
    if (last - first > 1 && outside_named)
      throw InputError(file, entry,
                       "is an interior edge (elements " + std::to_string(first->element + 1) +
                           " and " + std::to_string((first + 1)->element + 1) +
                           " share it), but its side subdomain 0 puts the outside next to it");
    if (last - first == 1 && !outside_named)
      throw InputError(file, entry,
                       "is a side of element " + std::to_string(first->element + 1) +
                           " only, so on the outer boundary, but neither side subdomain is 0 "
                           "(the outside)");
    if (outside_named) listed_pairs.emplace_back(key.lo, key.hi);
  }
  std::sort(listed_pairs.begin(), listed_pairs.end());
  std::size_t outer = 0;
  const Side *first_missing = nullptr;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const auto same = [&](std::size_t j) { return sides[j].lo == sides[k].lo && sides[j].hi == sides[k].hi; };
    if ((k > 0 && same(k - 1)) || (k + 1 < sides.size() && same(k + 1))) continue;
    ++outer;
    if (!first_missing && !std::binary_search(listed_pairs.begin(), listed_pairs.end(),
                                              std::make_pair(sides[k].lo, sides[k].hi)))
      first_missing = &sides[k];
  }
  if (first_missing)
    throw InputError(file, edge_name(first_missing->lo, first_missing->hi),
                     "is a side of element " + std::to_string(first_missing->element + 1) +
                         " only, so on the outer boundary, but the boundary edge list does not "
                         "hold it (" + std::to_string(listed_pairs.size()) +
                         " outer edges listed, the mesh has " + std::to_string(outer) + ")");
}

} // namespace fem
