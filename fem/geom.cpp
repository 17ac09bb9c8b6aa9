#include "geom.h"

#include "cuthill_mckee_ordering.h"
#include "precondition.h"
#include "utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

constexpr int max_int = std::numeric_limits<int>::max();

// Subdomains select rows of small material tables; a number beyond this bound
// can only come from a corrupted file.
constexpr int max_subdomain = 1000000;

// The coupling interface of the cup: the horizontal line y = 0.105.
constexpr double interface_y = 0.105;
constexpr double interface_tolerance = 1e-4;

constexpr double right_angle = 1.5707963267948966;

// The white-space separated numbers of one text file. Every read names the
// item it expects, so a missing or malformed number stops the program with a
// message that says which file, which line and which entry.
class NumberReader
{
public:
  NumberReader(const std::string &file_name, std::istream &in)
      : _file_name(file_name), _text(std::istreambuf_iterator<char>(in), {})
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

private:
  std::string_view NextToken()
  {
    while (_pos < _text.size() && IsSpace(_text[_pos])) {
      if (_text[_pos] == '\n') ++_line;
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
    std::string found = "end of file";
    if (!token.empty()) {
      constexpr std::size_t shown = 24;
      found = "\"" + std::string(token.substr(0, shown)) + (token.size() > shown ? "...\"" : "\"");
    }
    input_error(_file_name, "line " + std::to_string(_line) + ": " + item + ": expected " +
                                expected + ", found " + found);
  }

  const std::string &_file_name;
  const std::string _text;
  std::size_t _pos = 0;
  int _line = 1;
};

std::string entry_name(const char *what, int entry, const char *of, int item)
{
  return std::string(what) + " " + std::to_string(entry) + " of " + of + " " + std::to_string(item);
}

// A repeated vertex leaves an element without area and without three edges.
void require_distinct_vertices(const std::string &fname, const std::vector<int> &ia, int nvert_e)
{
  const int nelem = nvert_e > 0 ? static_cast<int>(ia.size()) / nvert_e : 0;
  for (int e = 0; e < nelem; ++e)
    for (int j = 0; j < nvert_e; ++j)
      for (int k = j + 1; k < nvert_e; ++k)
        if (ia[e * nvert_e + j] == ia[e * nvert_e + k])
          input_error(fname, "element " + std::to_string(e + 1) + ": node " +
                                 std::to_string(ia[e * nvert_e + j] + 1) +
                                 " is given twice among its vertices");
}

// The vertex re-derivation takes every boundary pair from the edge list, so a
// pair that is no side of an element is a fault of the file.
void require_boundary_edges_found(const std::string &fname, const std::vector<int> &bedges,
                                  const std::vector<int> &ebedges)
{
  for (std::size_t b = 0; b < ebedges.size(); ++b) {
    if (ebedges[b] >= 0) continue;
    const int lo = std::min(bedges[2 * b], bedges[2 * b + 1]);
    const int hi = std::max(bedges[2 * b], bedges[2 * b + 1]);
    const std::string pair = "boundary edge " + std::to_string(b + 1) + " (nodes " +
                             std::to_string(bedges[2 * b] + 1) + " " +
                             std::to_string(bedges[2 * b + 1] + 1) + ")";
    for (std::size_t earlier = 0; earlier < b; ++earlier)
      if (std::min(bedges[2 * earlier], bedges[2 * earlier + 1]) == lo &&
          std::max(bedges[2 * earlier], bedges[2 * earlier + 1]) == hi)
        input_error(fname, pair + " repeats boundary edge " + std::to_string(earlier + 1));
    input_error(fname, pair + " is not a side of any element");
  }
}

// Exact when per_item is positive; an empty table is the only fit for zero per item.
bool fits(std::size_t size, int per_item, int count)
{
  if (per_item <= 0) return size == 0 && count == 0;
  return count >= 0 && size / per_item == static_cast<std::size_t>(count);
}

// Mean of v over the vertices of element e.
double element_mean(const std::vector<int> &ia, int nvert_e, int e, const std::vector<double> &v)
{
  double sum = 0.0;
  for (int j = 0; j < nvert_e; ++j) sum += v[ia[e * nvert_e + j]];
  return sum / nvert_e;
}

void sort_rows(std::vector<std::vector<int>> &graph)
{
  for (std::vector<int> &row : graph) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
}

// "geom.cpp:123", the place a dimension message points to.
std::string source_location(const std::string &file, int line)
{
  return file.substr(file.find_last_of('/') + 1) + ":" + std::to_string(line);
}

// The writers' report of a file they cannot write; the caller then stops.
void report_unopened(const std::ofstream &out, const std::string &name)
{
  if (!out.is_open()) std::cout << "\nFile " << name << " has not been opened.\n\n";
}

// Runs a viewer through the shell and waits for it; true when it ended with status 0.
bool run_viewer(const char *command)
{
  std::cout.flush();
  return std::system(command) == 0;
}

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

} // namespace

bool equal(double a, double b, double eps) { return std::abs(b - a) < eps; }

// ---------------------------------------------------------------- construction

Mesh::Mesh(int ndim, int nvert_e, int ndof_e, int nedge_e)
    : _nelem(0), _nvert_e(nvert_e), _ndof_e(ndof_e), _nnode(0), _ndim(ndim), _nedge(0),
      _nedge_e(nedge_e)
{
}

Mesh::Mesh() : Mesh(0, 0, 0, 0) {}

Mesh::Mesh(const std::string &fname) : Mesh()
{
  ReadVertexBasedMesh(fname);
  DeriveEdgeFromVertexBased();
  require_boundary_edges_found(fname, _bedges, _ebedges);
  DeriveVertexFromEdgeBased();
}

Mesh::Mesh(const std::string &fname, const std::string &sd_fname) : Mesh(fname)
{
  _elementSubdomains = ReadElementSubdomains(sd_fname);
  InitializeOuterEdges();
}

Mesh::~Mesh() = default;

// ---------------------------------------------------------------- file input

void Mesh::ReadVertexBasedMesh(const std::string &fname)
{
  std::ifstream ifs(fname);
  if (!ifs.is_open() || !ifs.good())
    std::cerr << "Mesh::ReadVertexBasedMesh: Error cannot open file " << fname << std::endl;
  FEM_PRECONDITION(ifs.is_open());
  std::cout << "ASCI file  " << fname << "  opened" << std::endl;
  NumberReader in(fname, ifs);

  const int nnode = in.Integer([] { return "header entry 1 (nnode)"; }, "a node count", 0,
                               max_int / 3);
  const int ndim = in.Integer([] { return "header entry 2 (ndim)"; }, "an integer",
                              std::numeric_limits<int>::min(), max_int);
  const int nelem = in.Integer([] { return "header entry 3 (nelem)"; }, "an element count", 0,
                               max_int / 4);
  const int nvert_e = in.Integer([] { return "header entry 4 (nvert_e)"; }, "an integer",
                                 std::numeric_limits<int>::min(), max_int);
  std::cout << nnode << "  " << ndim << "  " << nelem << "  " << nvert_e << std::endl;
  FEM_PRECONDITION((ndim == 2 && nvert_e == 3) || (ndim == 3 && nvert_e == 4));

  const long long needed = static_cast<long long>(nnode) * ndim +
                           static_cast<long long>(nelem) * nvert_e + (ndim == 2 ? 1 : 0);
  if (needed > in.MaxNumbersLeft())
    input_error(fname, "line " + std::to_string(in.Line()) + ": header: " +
                           std::to_string(nnode) + " nodes and " + std::to_string(nelem) +
                           " elements need " + std::to_string(needed) +
                           " further numbers, but the rest of the file holds at most " +
                           std::to_string(in.MaxNumbersLeft()));

  std::vector<double> xc(static_cast<std::size_t>(nnode) * ndim);
  for (int k = 0; k < nnode; ++k)
    for (int d = 0; d < ndim; ++d)
      xc[k * ndim + d] = in.Real([&] { return entry_name("coordinate", d + 1, "node", k + 1); });

  std::vector<int> ia(static_cast<std::size_t>(nelem) * nvert_e);
  for (int e = 0; e < nelem; ++e)
    for (int j = 0; j < nvert_e; ++j)
      ia[e * nvert_e + j] =
          in.Integer([&] { return entry_name("vertex", j + 1, "element", e + 1); },
                     "a node number", 1, nnode) - 1;
  require_distinct_vertices(fname, ia, nvert_e);

  std::vector<int> bedges;
  std::vector<int> edge_subdomains;
  if (ndim == 2) {
    const int nbedges = in.Integer([] { return "boundary edge count"; }, "a boundary edge count",
                                   0, max_int / 2);
    if (4LL * nbedges > in.MaxNumbersLeft())
      input_error(fname, "line " + std::to_string(in.Line()) + ": " + std::to_string(nbedges) +
                             " boundary edges need " + std::to_string(4LL * nbedges) +
                             " further numbers, but the rest of the file holds at most " +
                             std::to_string(in.MaxNumbersLeft()));
    bedges.resize(2 * nbedges);
    for (int b = 0; b < nbedges; ++b)
      for (int j = 0; j < 2; ++j)
        bedges[2 * b + j] =
            in.Integer([&] { return entry_name("end node", j + 1, "boundary edge", b + 1); },
                       "a node number", 1, nnode) - 1;
    edge_subdomains.resize(2 * nbedges);
    for (int b = 0; b < nbedges; ++b)
      for (int j = 0; j < 2; ++j)
        edge_subdomains[2 * b + j] =
            in.Integer([&] { return entry_name("side subdomain", j + 1, "boundary edge", b + 1); },
                       "a subdomain number (0 = outside)", 0, max_subdomain) - 1;
  }

  // Only a completely read file changes the mesh.
  _ndim = ndim;
  _nvert_e = nvert_e;
  _ndof_e = _nvert_e;
  _nedge_e = (_ndim == 2) ? 3 : 6;
  _nnode = nnode;
  _xc = std::move(xc);
  _nelem = nelem;
  _ia = std::move(ia);
  if (ndim != 2) {
    std::cout << std::endl << "NO boundary information available for 3D mesh" << std::endl;
    return;
  }
  _bedges = std::move(bedges);
  _edgeSubdomains = std::move(edge_subdomains);
}

std::vector<int> Mesh::ReadElementSubdomains(const std::string &fname) const
{
  std::ifstream ifs(fname);
  if (!ifs.is_open() || !ifs.good())
    std::cerr << "Mesh::ReadElementSubdomain: Error cannot open file " << fname << std::endl;
  FEM_PRECONDITION(ifs.is_open());
  std::cout << "ASCI file  " << fname << "  opened" << std::endl;
  NumberReader in(fname, ifs);

  const int nelem = in.Integer([] { return "element count"; }, "an element count", 0, max_int);
  std::cout << nelem << "  " << Nelems() << std::endl;
  FEM_PRECONDITION(nelem == Nelems());

  std::vector<int> subdomains(nelem, -1);
  for (int e = 0; e < nelem; ++e)
    subdomains[e] = in.Integer([&] { return "subdomain of element " + std::to_string(e + 1); },
                               "a subdomain number", 1, max_subdomain) - 1;
  return subdomains;
}

// ---------------------------------------------------------------- edge data

void Mesh::DeriveEdgeFromVertexBased()
{
  if (_ndim == 2) {
    DeriveEdgeFromVertexBased_fast_2();
    return;
  }
  std::cout << std::endl << "ToDo:  DeriveEdgeFromVertexBased for 3D!" << std::endl;
}

void Mesh::DeriveEdgeFromVertexBased_fast_2()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * _nelem);
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < _nnode);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Elements at each node, ascending: element_start[i] ... element_start[i+1] in node_elements.
  std::vector<int> element_start(_nnode + 1, 0);
  for (const int node : _ia) ++element_start[node + 1];
  for (int i = 0; i < _nnode; ++i) element_start[i + 1] += element_start[i];
  std::vector<int> node_elements(_ia.size());
  {
    std::vector<int> next(element_start.begin(), element_start.end() - 1);
    for (int e = 0; e < _nelem; ++e)
      for (int j = 0; j < 3; ++j) node_elements[next[_ia[3 * e + j]]++] = e;
  }
  int longest = 0;
  for (int i = 0; i < _nnode; ++i)
    longest = std::max(longest, element_start[i + 1] - element_start[i]);

  _ea.assign(_nedge_e * _nelem, -1);
  _edges.clear();
  _edges.reserve(2 * (_nnode + _nelem));
  _nedge = 0;
  const int nb = static_cast<int>(_bedges.size() / 2);
  _ebedges.assign(nb, -1);

  // Boundary pairs by their lower node, each group in ascending pair order, so
  // the first match of an edge is the first such pair in the file.
  std::vector<int> pair_start(_nnode + 1, 0);
  for (int b = 0; b < nb; ++b) ++pair_start[std::min(_bedges[2 * b], _bedges[2 * b + 1]) + 1];
  for (int i = 0; i < _nnode; ++i) pair_start[i + 1] += pair_start[i];
  std::vector<int> node_pairs(nb);
  {
    std::vector<int> next(pair_start.begin(), pair_start.end() - 1);
    for (int b = 0; b < nb; ++b) node_pairs[next[std::min(_bedges[2 * b], _bedges[2 * b + 1])]++] = b;
  }

  // Higher end nodes of the edges opened from the current node, in creation order.
  std::vector<int> neighbours;
  neighbours.reserve(longest);
  for (int i = 0; i < _nnode; ++i) {
    neighbours.clear();
    const int base = _nedge;
    for (int p = element_start[i]; p < element_start[i + 1]; ++p) {
      const int e = node_elements[p];
      for (int j = 0; j < 3; ++j) {
        const int v = _ia[3 * e + j];
        if (v <= i) continue;
        int edge;
        const auto known = std::find(neighbours.begin(), neighbours.end(), v);
        if (known == neighbours.end()) {
          neighbours.push_back(v);
          _edges.push_back(i);
          _edges.push_back(v);
          edge = _nedge++;
          for (int q = pair_start[i]; q < pair_start[i + 1]; ++q) {
            const int b = node_pairs[q];
            if (std::max(_bedges[2 * b], _bedges[2 * b + 1]) == v) {
              _ebedges[b] = edge;
              break;
            }
          }
        } else {
          edge = base + static_cast<int>(known - neighbours.begin());
        }
        int *const element_edges = &_ea[3 * e];
        int *const free_slot = std::find_if(element_edges, element_edges + 3,
                                            [](int slot) { return slot < 0; });
        const bool has_free_slot = free_slot != element_edges + 3;
        FEM_PRECONDITION(has_free_slot);
        *free_slot = edge;
      }
    }
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

void Mesh::DeriveVertexFromEdgeBased()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ea.size()) == 3 * _nelem);
  FEM_PRECONDITION(static_cast<int>(_edges.size()) == 2 * _nedge);

  _ia.resize(3 * _nelem);
  for (int e = 0; e < _nelem; ++e) {
    std::array<int, 6> nodes;
    for (int j = 0; j < 3; ++j) {
      const int edge = _ea[3 * e + j];
      FEM_PRECONDITION(0 <= edge && edge < _nedge);
      nodes[2 * j] = _edges[2 * edge];
      nodes[2 * j + 1] = _edges[2 * edge + 1];
    }
    std::sort(nodes.begin(), nodes.end());
    const int distinct = static_cast<int>(std::unique(nodes.begin(), nodes.end()) - nodes.begin());
    FEM_PRECONDITION(distinct == 3);
    std::copy(nodes.begin(), nodes.begin() + 3, _ia.begin() + 3 * e);
  }

  _bedges.resize(2 * _ebedges.size());
  for (std::size_t b = 0; b < _ebedges.size(); ++b) {
    const int edge = _ebedges[b];
    FEM_PRECONDITION(0 <= edge && edge < _nedge);
    _bedges[2 * b] = std::min(_edges[2 * edge], _edges[2 * edge + 1]);
    _bedges[2 * b + 1] = std::max(_edges[2 * edge], _edges[2 * edge + 1]);
  }
}

void Mesh::InitializeOuterEdges()
{
  FEM_PRECONDITION(_edgeSubdomains.size() == 2 * _ebedges.size());
  FEM_PRECONDITION(_bedges.size() == 2 * _ebedges.size());
  const std::size_t nb = _ebedges.size();
  for (std::size_t b = 0; b < nb; ++b) {
    // An edge with the outside on both sides is taken once per side.
    for (int side = 0; side < 2; ++side) {
      if (_edgeSubdomains[2 * b + side] != -1) continue;
      _outerEdges.push_back(_ebedges[b]);
      _outerEdgesSubdomains.push_back(_edgeSubdomains[2 * b + 1 - side]);
      _outerEdgesNodes.push_back(_bedges[2 * b]);
      _outerEdgesNodes.push_back(_bedges[2 * b + 1]);
    }
  }
  std::cout << "All boundary edges: " << nb << std::endl;
  std::cout << "Outer boundary edges: " << _outerEdges.size() << std::endl;
}

void Mesh::Del_EdgeConnectivity()
{
  _nedge = 0;
  std::vector<int>().swap(_edges);
  std::vector<int>().swap(_ea);
  std::vector<int>().swap(_ebedges);
}

bool Mesh::Check_array_dimensions() const
{
  bool ok = true;
  if (!fits(_ia.size(), _nvert_e, _nelem)) {
    std::cerr << "misfit: _nelem vs. _ia" << std::endl;
    ok = false;
  }
  if (!fits(_xc.size(), _ndim, _nnode)) {
    std::cerr << "misfit: _nnode vs. _xc" << std::endl;
    ok = false;
  }
  if (!fits(_ea.size(), _nedge_e, _nelem)) {
    std::cerr << "misfit: _nelem vs. _ea" << std::endl;
    ok = false;
  }
  if (!fits(_edges.size(), 2, _nedge)) {
    std::cerr << "misfit: _nedge vs. _edges" << std::endl;
    ok = false;
  }
  return ok;
}

void Mesh::Resize_Connectivity(int nelem, int nvert_e)
{
  FEM_PRECONDITION(nelem >= 0 && nvert_e >= 0);
  _nelem = nelem;
  _nvert_e = nvert_e;
  _ia.resize(static_cast<std::size_t>(nelem) * nvert_e);
}

void Mesh::Resize_Coords(int nnode, int ndim)
{
  FEM_PRECONDITION(nnode >= 0 && ndim >= 0);
  _nnode = nnode;
  _ndim = ndim;
  _xc.resize(static_cast<std::size_t>(nnode) * ndim);
}

void Mesh::DeriveEdgeFromVertexBased_fast()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Without boundary pairs the default sweep gives the same edges and element
  // slots and leaves every boundary edge to the pass below.
  std::vector<int> boundary_pairs;
  boundary_pairs.swap(_bedges);
  DeriveEdgeFromVertexBased_fast_2();
  _bedges.swap(boundary_pairs);

  const int nb = static_cast<int>(_bedges.size() / 2);
  _ebedges.assign(nb, -1);
  for (int j = 0; j < nb; ++j) {
    const int a = std::min(_bedges[2 * j], _bedges[2 * j + 1]);
    const int b = std::max(_bedges[2 * j], _bedges[2 * j + 1]);
    int edge = 0;
    while (edge < _nedge && !(_edges[2 * edge] == a && _edges[2 * edge + 1] == b)) ++edge;
    const bool boundary_pair_is_edge = edge < _nedge;
    FEM_PRECONDITION(boundary_pair_is_edge);
    _ebedges[j] = edge;
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

void Mesh::DeriveEdgeFromVertexBased_slow()
{
  FEM_PRECONDITION(_nedge_e == 3);
  FEM_PRECONDITION(_nvert_e == 3);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * _nelem);
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < _nnode);

  // Position of the pair (a, b) in the list of node pairs, or -1.
  std::vector<int> pairs;
  const auto position = [&pairs](int a, int b) {
    for (std::size_t k = 0; k < pairs.size(); k += 2)
      if (pairs[k] == a && pairs[k + 1] == b) return static_cast<int>(k / 2);
    return -1;
  };

  _ea.resize(_nedge_e * _nelem);
  int counter = 0;
  for (int e = 0; e < _nelem; ++e) {
    for (int m = 0; m < 3; ++m) {
      const int a = _ia[3 * e + m];
      const int b = _ia[3 * e + (m + 1) % 3];
      const int lo = std::min(a, b);
      const int hi = std::max(a, b);
      int edge = position(lo, hi);
      if (edge < 0) {
        pairs.push_back(lo);
        pairs.push_back(hi);
        edge = counter++;
      }
      _ea[3 * e + m] = edge;
    }
  }
  FEM_PRECONDITION(counter == static_cast<int>(pairs.size() / 2));
  _nedge = counter;
  _edges = pairs;

  const int nb = static_cast<int>(_bedges.size() / 2);
  _ebedges.resize(nb);
  for (int j = 0; j < nb; ++j) {
    int edge = position(_bedges[2 * j], _bedges[2 * j + 1]);
    if (edge < 0) edge = position(_bedges[2 * j + 1], _bedges[2 * j]);
    const bool boundary_pair_is_edge = edge >= 0;
    FEM_PRECONDITION(boundary_pair_is_edge);
    _ebedges[j] = edge;
  }
  FEM_PRECONDITION(Mesh::Check_array_dimensions());
}

// ---------------------------------------------------------------- renumbering

void Mesh::PermuteVertices(const std::vector<int> &perm)
{
  FEM_PRECONDITION(static_cast<int>(perm.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int old_node : perm) FEM_PRECONDITION(0 <= old_node && old_node < Nnodes());
  permute_2(perm, _xc);
  reNumberEntries(perm, _ia);
  reNumberEntries(perm, _bedges);
  reNumberEntries(perm, _edges);
  sortAscending_2(_edges);
  // The outer-edge nodes feed the boundary assembly and must name the same nodes as _bedges.
  reNumberEntries(perm, _outerEdgesNodes);
}

void Mesh::PermuteVertices_EdgeBased(const std::vector<int> &old2new)
{
  FEM_PRECONDITION(static_cast<int>(old2new.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int new_node : old2new) FEM_PRECONDITION(0 <= new_node && new_node < Nnodes());
  for (int &node : _edges) {
    FEM_PRECONDITION(0 <= node && node < Nnodes());
    node = old2new[node];
  }
  sortAscending_2(_edges);
  const std::vector<double> old_xc(_xc);
  for (int i = 0; i < Nnodes(); ++i) {
    _xc[2 * old2new[i]] = old_xc[2 * i];
    _xc[2 * old2new[i] + 1] = old_xc[2 * i + 1];
  }
}

// ---------------------------------------------------------------- queries

double Mesh::largestAngle(int idx) const
{
  FEM_PRECONDITION(0 <= idx && idx < Nelems());
  FEM_PRECONDITION(Ndims() == 2);
  const int *const vertex = &_ia[3 * idx];
  double smallest_cosine = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const int p = vertex[i];
    const int next = vertex[(i + 1) % 3];
    const int prev = vertex[(i + 2) % 3];
    const double ax = _xc[2 * prev] - _xc[2 * p];
    const double ay = _xc[2 * prev + 1] - _xc[2 * p + 1];
    const double bx = _xc[2 * next] - _xc[2 * p];
    const double by = _xc[2 * next + 1] - _xc[2 * p + 1];
    const double cosine = (ax * bx + ay * by) / std::hypot(ax, ay) / std::hypot(bx, by);
    smallest_cosine = std::min(smallest_cosine, cosine);
  }
  return std::acos(smallest_cosine);
}

std::vector<double> Mesh::getLargestAngles() const
{
  std::vector<double> angles(Nelems());
  for (int e = 0; e < Nelems(); ++e) angles[e] = largestAngle(e);
  return angles;
}

bool Mesh::checkObtuseAngles() const
{
  const std::vector<double> angles = getLargestAngles();
  const bool obtuse =
      std::any_of(angles.begin(), angles.end(), [](double angle) { return angle > right_angle; });
  if (!obtuse) return false;

  std::cout << "!!  Those elements with largest inner angle > pi/2  !!\n";
  const std::vector<int> most_obtuse_first = sort_indexes_desc(angles);
  const int reported = std::min(10, Nelems());
  for (int k = 0; k < reported; ++k) {
    const int e = most_obtuse_first[k];
    if (angles[e] > right_angle) std::cout << "elem [" << e << "] : " << angles[e] << std::endl;
  }
  return true;
}

std::vector<int> Mesh::Index_DirichletNodes() const
{
  FEM_PRECONDITION(Ndims() == 2);
  std::vector<int> nodes(_bedges);
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

std::vector<int> Mesh::Index_DirichletNodes_Box(double xl, double xh, double yl, double yh) const
{
  FEM_PRECONDITION(Ndims() == 2);
  constexpr double eps = 1e-6;
  std::vector<int> nodes;
  for (int k = 0; k < Nnodes(); ++k) {
    const double x = _xc[2 * k];
    const double y = _xc[2 * k + 1];
    if (equal(x, xl, eps) || equal(x, xh, eps) || equal(y, yl, eps) || equal(y, yh, eps))
      nodes.push_back(k);
  }
  return nodes;
}

std::vector<int> Mesh::Index_DirichletNodes_Box(double xl, double xh, double yl, double yh,
                                                double zl, double zh) const
{
  FEM_PRECONDITION(Ndims() == 3);
  constexpr double eps = 1e-6;
  std::vector<int> nodes;
  for (int k = 0; k < Nnodes(); ++k) {
    const double x = _xc[3 * k];
    const double y = _xc[3 * k + 1];
    const double z = _xc[3 * k + 2];
    if (equal(x, xl, eps) || equal(x, xh, eps) || equal(y, yl, eps) || equal(y, yh, eps) ||
        equal(z, zl, eps) || equal(z, zh, eps))
      nodes.push_back(k);
  }
  return nodes;
}

std::vector<int> Mesh::TopNodes() const
{
  std::vector<int> top;
  for (const int node : Index_DirichletNodes())
    if (equal(_xc[2 * node + 1], interface_y, interface_tolerance)) top.push_back(node);
  return top;
}

void Mesh::SetValues(std::vector<double> &v, const std::function<double(double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  for (int i = 0; i < Nnodes(); ++i) v[i] = f(_xc[2 * i], _xc[2 * i + 1]);
}

void Mesh::SetValues(std::vector<double> &v,
                     const std::function<double(double, double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 3);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  for (int i = 0; i < Nnodes(); ++i) v[i] = f(_xc[3 * i], _xc[3 * i + 1], _xc[3 * i + 2]);
}

void Mesh::SetValues(std::vector<double> &v,
                     const std::function<double(double, double, double)> &f1,
                     const std::function<double(double, double, double)> &f2,
                     const std::function<double(double, double, double)> &f3) const
{
  FEM_PRECONDITION(Ndims() == 3);
  FEM_PRECONDITION(static_cast<int>(v.size()) == 3 * Nnodes());
  for (int i = 0; i < Nnodes(); ++i) {
    const double x = _xc[3 * i];
    const double y = _xc[3 * i + 1];
    const double z = _xc[3 * i + 2];
    v[3 * i] = f1(x, y, z);
    v[3 * i + 1] = f2(x, y, z);
    v[3 * i + 2] = f3(x, y, z);
  }
}

void Mesh::Init_Solution_mult(std::vector<double> &v, int sd,
                              const std::function<double(double, double)> &f) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    for (int j = 0; j < _nvert_e; ++j) {
      const int n = _ia[e * _nvert_e + j];
      v[n] = f(_xc[2 * n], _xc[2 * n + 1]);
    }
  }
}

double Mesh::AverageVectorFunction_perSubdomain(std::vector<double> &v, int sd) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  double sum = 0.0;
  int count = 0;
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    sum += element_mean(_ia, _nvert_e, e, v);
    ++count;
  }
  return sum / count;
}

double Mesh::CheckTemp_mult(std::vector<double> &v, int sd, double threshold) const
{
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  FEM_PRECONDITION(static_cast<int>(_elementSubdomains.size()) == Nelems());
  int count = 0;
  int hot = 0;
  for (int e = 0; e < Nelems(); ++e) {
    if (_elementSubdomains[e] != sd) continue;
    ++count;
    if (element_mean(_ia, _nvert_e, e, v) > threshold) ++hot;
  }
  return (100.0 * hot) / count;
}

// ---------------------------------------------------------------- node graph

std::vector<std::vector<int>> Node2NodeGraph(int nelem, int ndof_e, const std::vector<int> &ia)
{
  FEM_PRECONDITION(static_cast<long long>(nelem) * ndof_e == static_cast<long long>(ia.size()));
  if (ia.empty()) return {};
  FEM_PRECONDITION(*std::min_element(ia.begin(), ia.end()) >= 0);
  const int nnode = *std::max_element(ia.begin(), ia.end()) + 1;

  std::vector<int> fill(nnode, 0);
  for (const int node : ia) ++fill[node];
  std::vector<std::vector<int>> graph(nnode);
  for (int k = 0; k < nnode; ++k) {
    graph[k].resize(static_cast<std::size_t>(fill[k]) * ndof_e);
    fill[k] = 0;
  }
  for (int e = 0; e < nelem; ++e) {
    const int *const element = &ia[static_cast<std::size_t>(e) * ndof_e];
    for (int m = 0; m < ndof_e; ++m) {
      const int s = element[m];
      for (int l = 0; l < ndof_e; ++l) graph[s][fill[s]++] = element[l];
    }
  }
  sort_rows(graph);
  return graph;
}

std::vector<std::vector<int>> Mesh::Node2NodeGraph() const { return Node2NodeGraph_2(); }

std::vector<std::vector<int>> Mesh::Node2NodeGraph_1() const
{
  const int nv = NverticesElement();
  FEM_PRECONDITION(static_cast<long long>(_ia.size()) == static_cast<long long>(Nelems()) * nv);
  std::vector<std::vector<int>> graph(Nnodes());
  for (int e = 0; e < Nelems(); ++e) {
    const int *const element = &_ia[static_cast<std::size_t>(e) * nv];
    for (int m = 0; m < nv; ++m) {
      const int s = element[m];
      FEM_PRECONDITION(0 <= s && s < Nnodes());
      graph[s].insert(graph[s].end(), element, element + nv);
    }
  }
  sort_rows(graph);
  return graph;
}

std::vector<std::vector<int>> Mesh::Node2NodeGraph_2() const
{
  return ::Node2NodeGraph(Nelems(), NdofsElement(), GetConnectivity());
}

// ---------------------------------------------------------------- result files and viewers

void Mesh::Visualize(const std::vector<double> &v) const
{
  if (Ndims() == 2) {
    Visualize_matlab(v);
    return;
  }
  if (Ndims() == 3) {
    std::cout << "## 3D Visualization." << std::endl;
    std::cout << "## Try it with Paraview  [" << source_location(__FILE__, __LINE__) << "]"
              << std::endl;
    Visualize_paraview(v);
    return;
  }
  std::cout << "## 3D Visualization : Wrong dimension." << std::endl;
  FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
}

void Mesh::Visualize_matlab(const std::vector<double> &v) const
{
  Write_ascii_matlab("uv.txt", v);
  if (!run_viewer("octave visualize_results.m"))
    std::cout << std::endl << "Check path to Matlab/octave on your system" << std::endl;
  std::cout << std::endl;
}

void Mesh::Visualize_paraview(const std::vector<double> &v) const
{
  Write_ascii_paraview("uv.vtk", v);
  if (!run_viewer("paraview"))
    std::cout << std::endl << "Check path to paraview on your system" << std::endl;
  std::cout << std::endl;
}

void Mesh::Write_ascii_matlab(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  std::ofstream out(name);
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << Nnodes() << " " << Ndims() << " " << Nelems() << " " << NverticesElement() << "\n";
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  for (int e = 0; e < Nelems(); ++e) {
    for (int j = 0; j < NverticesElement(); ++j) out << _ia[e * NverticesElement() + j] + 1 << " ";
    out << "\n";
  }
  for (int k = 0; k < Nnodes(); ++k) out << v[k] << "\n";
}

void Mesh::Write_ascii_paraview(const std::string &name, const std::vector<double> &v) const
{
  if (Ndims() == 2) {
    Write_ascii_paraview_2D(name, v);
    return;
  }
  if (Ndims() == 3) {
    Write_ascii_paraview_3D(name, v);
    return;
  }
  std::cout << "## 3D Visualization : Wrong dimension [" << source_location(__FILE__, __LINE__)
            << "]" << std::endl;
  FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
}

void Mesh::Write_ascii_paraview_2D(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  std::ofstream out(name);
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << "# vtk DataFile Version 2.0\n"
      << "HEAT EQUATION\n"
      << "ASCII\n"
      << "DATASET POLYDATA\n"
      << "POINTS " << v.size() << " float\n";
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << v[k] << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  out << "POLYGONS " << Nelems() << " " << 4 * Nelems() << "\n";
  for (int e = 0; e < Nelems(); ++e) {
    // Line feeds only between the polygon lines: the file ends without one.
    if (e > 0) out << "\n";
    out << "3";
    for (int j = 0; j < NverticesElement(); ++j) out << " " << _ia[e * NverticesElement() + j];
  }
}

void Mesh::Write_ascii_paraview_3D(const std::string &name, const std::vector<double> &v) const
{
  FEM_PRECONDITION(static_cast<int>(v.size()) == Nnodes());
  std::ofstream out(name);
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());

  out << "# vtk DataFile Version 3.0\n"
      << "HEAT EQUATION\n"
      << "ASCII\n"
      << "DATASET UNSTRUCTURED_GRID\n"
      << "POINTS " << v.size() << " float\n";
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  for (int k = 0; k < Nnodes(); ++k) {
    for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
    out << "\n";
  }
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  out << "CELLS " << Nelems() << " " << 5 * Nelems() << "\n";
  for (int e = 0; e < Nelems(); ++e) {
    out << "4";
    for (int j = 0; j < NverticesElement(); ++j) out << " " << _ia[e * NverticesElement() + j];
    out << "\n";
  }
  out << "CELL_TYPES " << Nelems() << "\n";
  for (int e = 0; e < Nelems(); ++e) out << "10\n";
  out << "CELL_DATA " << Nelems() << "\n"
      << "POINT_DATA " << v.size() << "\n"
      << "SCALARS temp float\n"
      << "LOOKUP_TABLE default\n";
  for (int k = 0; k < Nnodes(); ++k) out << v[k] << "\n";
}

void Mesh::Export_meshtxt(const std::string &basename) const
{
  {
    const std::string name = basename + "_coords.txt";
    std::ofstream out(name);
    report_unopened(out, name);
    FEM_PRECONDITION(out.is_open());
    out << Nnodes() << "\n";
    FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
    for (int k = 0; k < Nnodes(); ++k) {
      for (int d = 0; d < Ndims(); ++d) out << _xc[k * Ndims() + d] << " ";
      out << "\n";
    }
  }
  const std::string name = basename + "_elements.txt";
  std::ofstream out(name);
  report_unopened(out, name);
  FEM_PRECONDITION(out.is_open());
  out << Nelems() << "\n";
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NverticesElement());
  for (int e = 0; e < Nelems(); ++e) {
    for (int j = 0; j < NverticesElement(); ++j) out << _ia[e * NverticesElement() + j] << " ";
    out << "\n";
  }
}

void Mesh::Debug() const
{
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == Nelems() * NdofsElement());
  std::cout << "\n ############### Debug  M E S H  ###################\n";
  std::cout << "\n ...............    Coordinates       ...................\n";
  for (int i = 0; i < Nnodes(); ++i) {
    std::cout << i << " : ";
    for (int d = 0; d < Ndims(); ++d) std::cout << _xc[i * Ndims() + d] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Elements        ...................\n";
  for (int i = 0; i < Nelems(); ++i) {
    std::cout << i << " : ";
    for (int j = 0; j < NdofsElement(); ++j) std::cout << _ia[i * NdofsElement() + j] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Boundary (vertices)    .................\n";
  std::cout << " _bedges : " << _bedges << std::endl;
}

void Mesh::DebugEdgeBased() const
{
  FEM_PRECONDITION(Nnodes() == 0 || Ndims() >= 2);
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Nnodes() * Ndims());
  std::cout << "\n ############### Debug  M E S H  (edge based) ###################\n";
  std::cout << "\n ...............    Coordinates       ...................\n";
  for (int i = 0; i < Nnodes(); ++i)
    std::cout << i << " : " << _xc[i * Ndims()] << "  " << _xc[i * Ndims() + 1] << "\n";

  FEM_PRECONDITION(static_cast<int>(_edges.size()) == 2 * _nedge);
  std::cout << "\n ...............    edges        ...................\n";
  std::cout << "_edges.size(): " << _edges.size() << "\n";
  std::cout << "_nedge: " << _nedge << "\n";
  for (int i = 0; i < _nedge; ++i)
    std::cout << i << " : " << _edges[2 * i] << "  " << _edges[2 * i + 1] << "  \n";

  FEM_PRECONDITION(static_cast<int>(_ea.size()) == _nedge_e * _nelem);
  std::cout << "\n ...............    Elements (edges)    .................\n";
  for (int i = 0; i < _nelem; ++i) {
    std::cout << i << " : ";
    for (int j = 0; j < _nedge_e; ++j) std::cout << _ea[i * _nedge_e + j] << "  ";
    std::cout << "\n";
  }
  std::cout << "\n ...............    Boundary (edges)    .................\n";
  std::cout << "_ebedges.size(): " << _ebedges.size() << "\n";
  std::cout << " _ebedges : " << _ebedges << std::endl;
}

// ---------------------------------------------------------------- quadratic lifting

int getVertexIndex(const std::vector<double> &xm, const std::vector<double> &xc, int ndim)
{
  FEM_PRECONDITION(ndim > 0);
  FEM_PRECONDITION(static_cast<int>(xm.size()) == ndim);
  const int nnode = static_cast<int>(xc.size()) / ndim;
  for (int k = 0; k < nnode; ++k)
    if (std::equal(xm.begin(), xm.end(), xc.begin() + static_cast<std::size_t>(k) * ndim))
      return k;
  return -1;
}

int appendMidpoint(int a, int b, std::vector<double> &xc, int ndim)
{
  FEM_PRECONDITION(ndim == 3);
  const int nnode = static_cast<int>(xc.size() / 3);
  FEM_PRECONDITION(0 <= a && a < nnode && 0 <= b && b < nnode);
  std::vector<double> midpoint(3);
  for (int d = 0; d < 3; ++d) midpoint[d] = (xc[3 * b + d] + xc[3 * a + d]) / 2;
  const int existing = getVertexIndex(midpoint, xc, 3);
  if (existing >= 0) return existing;
  xc.insert(xc.end(), midpoint.begin(), midpoint.end());
  return static_cast<int>(xc.size() / 3) - 1;
}

void Mesh::liftToQuadratic()
{
  std::cout << "##  Mesh::liftToQuadratic  ##" << std::endl;
  const int nelem = Nelems();
  const int nnode = Nnodes();
  const int nv = NverticesElement();
  FEM_PRECONDITION(nv == NdofsElement());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == Ndims() * nnode);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == nelem * nv);
  if (Ndims() != 2 && Ndims() != 3) {
    std::cout << "Mesh::liftToQuadratic(): Wrong space dimension :" << Ndims() << std::endl;
    FEM_PRECONDITION(Ndims() == 2 || Ndims() == 3);
  }
  if (nv != Ndims() + 1) {
    std::cout << "Mesh::liftToQuadratic(): Mesh elements must be linear." << std::endl;
    return;
  }
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < nnode);

  // Local end vertices of the midpoint nodes, in their position order after
  // the vertices; triangles use the first three.
  constexpr int midpoint_ends[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  const int ndim = Ndims();
  const int nq = (ndim == 3) ? 10 : 6;
  std::vector<int> ia(static_cast<std::size_t>(nelem) * nq);

  // Midpoints are shared by exact coordinates, as a scan of all nodes would
  // share them (so a node that already lies at a midpoint is taken), but found
  // through a table. Inner edges belong to two or more elements, so half the
  // midpoint slots is a generous guess of the new nodes.
  const std::size_t slots = static_cast<std::size_t>(nelem) * (nq - nv);
  NodeLocator nodes(_xc, ndim, nnode + slots / 2);
  for (int e = 0; e < nelem; ++e) {
    const int *const vertex = &_ia[static_cast<std::size_t>(e) * nv];
    int *const lifted = &ia[static_cast<std::size_t>(e) * nq];
    std::copy(vertex, vertex + nv, lifted);
    for (int m = 0; m < nq - nv; ++m) {
      const int a = vertex[midpoint_ends[m][0]];
      const int b = vertex[midpoint_ends[m][1]];
      Point midpoint{0.0, 0.0, 0.0};
      for (int d = 0; d < ndim; ++d) midpoint[d] = (_xc[b * ndim + d] + _xc[a * ndim + d]) / 2;
      int node = nodes.Find(midpoint);
      if (node < 0) {
        node = static_cast<int>(_xc.size()) / ndim;
        _xc.insert(_xc.end(), midpoint.begin(), midpoint.begin() + ndim);
        nodes.Add(midpoint, node);
      }
      lifted[nv + m] = node;
    }
  }
  _ia = std::move(ia);
  _xc.shrink_to_fit();
  _nnode = static_cast<int>(_xc.size()) / ndim;
  _nvert_e = nq;
  _ndof_e = nq;
  std::cout << Nnodes() << "  " << Ndims() << "  " << Nelems() << "  " << NverticesElement()
            << "  " << NdofsElement() << std::endl;
}

// ---------------------------------------------------------------- structured rectangle mesh

Mesh_2d_3_square::Mesh_2d_3_square(int nx, int ny, int part, int npartx, int nparty)
    : Mesh(2, 3, 3, 3), _part(part), _npartx(npartx), _nparty(nparty), _neighbours{-1, -1, -1, -1},
      _colour(0), _xl(0.0), _xr(0.0), _yb(0.0), _yt(0.0), _nx(nx), _ny(ny)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(npartx > 0 && nparty > 0);
  FEM_PRECONDITION(0 <= part && part < npartx * nparty);
  const int ky = part / npartx;
  const int kx = part % npartx;
  _neighbours[0] = (ky > 0) ? part - npartx : -1;
  _neighbours[1] = (kx + 1 < npartx) ? part + 1 : -1;
  _neighbours[2] = (ky + 1 < nparty) ? part + npartx : -1;
  _neighbours[3] = (kx > 0) ? part - 1 : -1;
  _colour = (ky + kx) % 2;

  const double hx = 1.0 / npartx;
  const double hy = 1.0 / nparty;
  _xl = kx * hx;
  _xr = (kx + 1) * hx;
  _yb = ky * hy;
  _yt = (ky + 1) * hy;

  Resize_Coords((nx + 1) * (ny + 1), 2);
  GetCoordsInRectangle(nx, ny, _xl, _xr, _yb, _yt, _xc);
  Resize_Connectivity(2 * nx * ny, 3);
  GetConnectivityInRectangle(nx, ny, _ia);
}

Mesh_2d_3_square::~Mesh_2d_3_square() = default;

std::vector<int> Mesh_2d_3_square::Index_DirichletNodes() const
{
  const int row = _nx + 1;
  const int last = (_ny + 1) * row - 1;
  // Start, end (inclusive) and step of the nodes on the bottom, right, top and left side.
  const int sides[4][3] = {{0, _nx, 1}, {_nx, last, row}, {_ny * row, last, 1}, {0, _ny * row, row}};
  std::vector<int> nodes;
  for (int s = 0; s < 4; ++s) {
    if (_neighbours[s] >= 0) continue;
    for (int k = sides[s][0]; k <= sides[s][1]; k += sides[s][2]) nodes.push_back(k);
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

void Mesh_2d_3_square::SetU(std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) >= Nnodes());
  std::fill(u.begin(), u.begin() + Nnodes(), 0.0);
}

void Mesh_2d_3_square::SetF(std::vector<double> &f) const
{
  FEM_PRECONDITION(static_cast<int>(f.size()) >= Nnodes());
  std::fill(f.begin(), f.begin() + Nnodes(), 1.0);
}

void Mesh_2d_3_square::SaveVectorP(const std::string &name, const std::vector<double> &u) const
{
  FEM_PRECONDITION(static_cast<int>(u.size()) >= Nnodes());
  const std::string file = name + "." + std::to_string(_part / 100) +
                           std::to_string(_part % 100 / 10) + std::to_string(_part % 10);
  std::ofstream out(file);
  report_unopened(out, file);
  FEM_PRECONDITION(out.is_open());
  out << std::fixed << std::setprecision(6);
  int k = 0;
  for (int j = 0; j <= _ny; ++j) {
    for (int i = 0; i <= _nx; ++i, ++k)
      out << _xc[2 * k] << "   " << _xc[2 * k + 1] << "   " << u[k] << "\n";
    out << "\n";
  }
}

void Mesh_2d_3_square::GetCoordsInRectangle(int nx, int ny, double xl, double xr, double yb,
                                            double yt, std::vector<double> &xc)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(static_cast<int>(xc.size()) >= 2 * (nx + 1) * (ny + 1));
  const double hx = (xr - xl) / nx;
  const double hy = (yt - yb) / ny;
  int k = 0;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i, ++k) {
      xc[2 * k] = i * hx + xl;
      xc[2 * k + 1] = j * hy + yb;
    }
}

void Mesh_2d_3_square::GetConnectivityInRectangle(int nx, int ny, std::vector<int> &ia)
{
  FEM_PRECONDITION(nx > 0 && ny > 0);
  FEM_PRECONDITION(static_cast<int>(ia.size()) >= 6 * nx * ny);
  int k = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int b = j * (nx + 1) + i;
      for (const int node : {b, b + 1, b + nx + 2, b, b + nx + 1, b + nx + 2}) ia[k++] = node;
    }
}

double FunctF(double x, double y) { return x * x * std::sin(7.853981633974483 * y); }

double FunctU(double, double) { return 1.0; }

// ===================================================== refinement and hierarchy

namespace {

// Node sets joined by the elements; find() follows the links to the set's root.
class NodeSets
{
public:
  explicit NodeSets(int n) : _parent(n) { std::iota(_parent.begin(), _parent.end(), 0); }
  int find(int v)
  {
    while (_parent[v] != v) v = _parent[v] = _parent[_parent[v]];
    return v;
  }
  void join(int a, int b) { _parent[find(a)] = find(b); }

private:
  std::vector<int> _parent;
};

// Every node lies in an element and all elements hang together, so the edge
// graph is the connected graph the bandwidth reduction needs.
bool elements_connect_all_nodes(int nnode, const std::vector<int> &ia)
{
  std::vector<bool> used(nnode, false);
  NodeSets sets(nnode);
  for (std::size_t k = 0; k < ia.size(); k += 3) {
    for (int j = 0; j < 3; ++j) used[ia[k + j]] = true;
    sets.join(ia[k], ia[k + 1]);
    sets.join(ia[k], ia[k + 2]);
  }
  const int root = sets.find(0);
  for (int v = 0; v < nnode; ++v)
    if (!used[v] || sets.find(v) != root) return false;
  return true;
}

// The refinement splits every boundary pair through the edge it names.
bool boundary_pairs_are_element_sides(const std::vector<int> &ia, const std::vector<int> &bedges)
{
  std::vector<std::pair<int, int>> sides;
  sides.reserve(ia.size());
  for (std::size_t k = 0; k < ia.size(); k += 3)
    for (int j = 0; j < 3; ++j) {
      const int a = ia[k + j];
      const int b = ia[k + (j + 1) % 3];
      sides.emplace_back(std::min(a, b), std::max(a, b));
    }
  std::sort(sides.begin(), sides.end());
  for (std::size_t b = 0; b + 1 < bedges.size(); b += 2) {
    const std::pair<int, int> pair(std::min(bedges[b], bedges[b + 1]),
                                   std::max(bedges[b], bedges[b + 1]));
    if (!std::binary_search(sides.begin(), sides.end(), pair)) return false;
  }
  return true;
}

// One child edge of an element as (smaller end node, larger end node, edge number).
struct ChildEdge
{
  int lo, hi, edge;
  bool operator<(const ChildEdge &other) const
  {
    return std::tie(lo, hi, edge) < std::tie(other.lo, other.hi, other.edge);
  }
};

} // namespace

RefinedMesh::RefinedMesh(const Mesh &cmesh, std::vector<bool> ibref)
    : Mesh(cmesh), _ibref(std::move(ibref)), _nref(0), _vfathers()
{
  if (_ibref.empty()) {
    RefineAllElements(1);
  } else {
    std::cout << std::endl << "  Adaptive Refinement not implemented yet." << std::endl;
  }
}

RefinedMesh::RefinedMesh(const Mesh &cmesh) : RefinedMesh(cmesh, std::vector<bool>()) {}

RefinedMesh::~RefinedMesh() = default;

bool RefinedMesh::Check_array_dimensions() const
{
  const bool mesh_fits = Mesh::Check_array_dimensions();
  const bool fathers_fit = static_cast<int>(_vfathers.size() / 2) == Nnodes();
  return mesh_fits && fathers_fit;
}

void RefinedMesh::PermuteVertices_EdgeBased(const std::vector<int> &old2new)
{
  FEM_PRECONDITION(_vfathers.empty() || static_cast<int>(_vfathers.size()) == 2 * Nnodes());
  Mesh::PermuteVertices_EdgeBased(old2new);
  if (_vfathers.empty()) return;
  const std::vector<int> old_fathers(_vfathers);
  for (int i = 0; i < Nnodes(); ++i) {
    _vfathers[2 * old2new[i]] = old_fathers[2 * i];
    _vfathers[2 * old2new[i] + 1] = old_fathers[2 * i + 1];
  }
}

Mesh RefinedMesh::RefineElements(const std::vector<bool> &) const
{
  std::cout << " NOT IMPLEMENTED: Mesh::RefineElements" << std::endl;
  return Mesh(Ndims(), NverticesElement(), NdofsElement(), NedgesElements());
}

void RefinedMesh::RefineAllElements(int nref)
{
  FEM_PRECONDITION(nref >= 0);
  FEM_PRECONDITION(Ndims() == 2);
  FEM_PRECONDITION(NverticesElement() == 3 && NdofsElement() == 3 && NedgesElements() == 3);
  FEM_PRECONDITION(Nelems() > 0);
  FEM_PRECONDITION(static_cast<int>(_ia.size()) == 3 * Nelems());
  FEM_PRECONDITION(static_cast<int>(_xc.size()) == 2 * Nnodes());
  for (const int node : _ia) FEM_PRECONDITION(0 <= node && node < Nnodes());
  for (int e = 0; e < Nelems(); ++e)
    FEM_PRECONDITION(_ia[3 * e] != _ia[3 * e + 1] && _ia[3 * e] != _ia[3 * e + 2] &&
                     _ia[3 * e + 1] != _ia[3 * e + 2]);
  FEM_PRECONDITION(_bedges.size() % 2 == 0);
  for (const int node : _bedges) FEM_PRECONDITION(0 <= node && node < Nnodes());
  FEM_PRECONDITION(boundary_pairs_are_element_sides(_ia, _bedges));
  FEM_PRECONDITION(elements_connect_all_nodes(Nnodes(), _ia));

  std::cout << "\n############   Refine Mesh " << nref << " times ";
  const std::clock_t start = std::clock();
  DeriveEdgeFromVertexBased();

  for (int step = 0; step < nref; ++step) {
    const std::vector<int> old_ea(_ea);
    const std::vector<int> old_edges(_edges);
    const std::vector<int> old_ebedges(_ebedges);
    const int N = Nnodes();
    const int E = Nedges();
    const int T = Nelems();
    const int new_nelem = 4 * T;
    const int new_nnode = N + E;
    const int new_nedge = 2 * E + 3 * T;

    _xc.reserve(2 * static_cast<std::size_t>(new_nnode));
    _vfathers.resize(2 * static_cast<std::size_t>(N));
    for (int j = 0; j < N; ++j) _vfathers[2 * j] = _vfathers[2 * j + 1] = j;
    _vfathers.reserve(2 * static_cast<std::size_t>(new_nnode));
    _ia.clear();
    _ea.assign(3 * static_cast<std::size_t>(new_nelem), 0);
    _edges.assign(2 * static_cast<std::size_t>(new_nedge), 0);

    // Midpoint N + k halves old edge k into the child edges 2k and 2k+1.
    for (int k = 0; k < E; ++k) {
      const int a = old_edges[2 * k];
      const int b = old_edges[2 * k + 1];
      const int m = N + k;
      _xc.push_back(0.5 * (_xc[2 * a] + _xc[2 * b]));
      _xc.push_back(0.5 * (_xc[2 * a + 1] + _xc[2 * b + 1]));
      _vfathers.push_back(a);
      _vfathers.push_back(b);
      _edges[4 * k] = a;
      _edges[4 * k + 1] = m;
      _edges[4 * k + 2] = m;
      _edges[4 * k + 3] = b;
    }
    _xc.shrink_to_fit();
    _vfathers.shrink_to_fit();

    for (int e = 0; e < T; ++e) {
      // Sorted, the six half edges come in pairs at the smallest, middle and
      // largest old vertex, since every midpoint outnumbers every old node.
      std::array<ChildEdge, 6> halves;
      for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 2; ++c) {
          const int child = 2 * old_ea[3 * e + j] + c;
          const int p = _edges[2 * child];
          const int q = _edges[2 * child + 1];
          halves[2 * j + c] = {std::min(p, q), std::max(p, q), child};
        }
      std::sort(halves.begin(), halves.end());

      int inner[3];
      for (int c = 0; c < 3; ++c) {
        inner[c] = 2 * E + 3 * e + c;
        _edges[2 * inner[c]] = halves[2 * c].hi;
        _edges[2 * inner[c] + 1] = halves[2 * c + 1].hi;
      }
      int *const children = &_ea[12 * static_cast<std::size_t>(e)];
      for (int c = 0; c < 3; ++c) {
        children[3 * c] = halves[2 * c].edge;
        children[3 * c + 1] = halves[2 * c + 1].edge;
        children[3 * c + 2] = inner[c];
      }
      children[9] = inner[0];
      children[10] = inner[1];
      children[11] = inner[2];
    }

    _ebedges.resize(2 * old_ebedges.size());
    for (std::size_t l = 0; l < old_ebedges.size(); ++l) {
      _ebedges[2 * l] = 2 * old_ebedges[l];
      _ebedges[2 * l + 1] = 2 * old_ebedges[l] + 1;
    }

    _nelem = new_nelem;
    _nnode = new_nnode;
    _nedge = new_nedge;

    PermuteVertices_EdgeBased(cuthill_mckee_reordering(_edges));
    DeriveVertexFromEdgeBased();
    FEM_PRECONDITION(RefinedMesh::Check_array_dimensions());
    ++_nref;
  }

  std::cout << "finished in  " << (std::clock() - start) / 1000000.0 << " sec.    ########\n";
}

gMesh_Hierarchy::gMesh_Hierarchy(const Mesh &cmesh, int nlevel)
    : _gmesh(std::max(1, nlevel))
{
  _gmesh[0] = std::make_shared<Mesh>(cmesh);
  for (std::size_t k = 1; k < _gmesh.size(); ++k)
    _gmesh[k] = std::make_shared<RefinedMesh>(*_gmesh[k - 1]);
  for (const std::shared_ptr<Mesh> &level : _gmesh) level->Del_EdgeConnectivity();
}

const Mesh &gMesh_Hierarchy::operator[](int lev) const
{
  FEM_PRECONDITION(0 <= lev && lev < size());
  return *_gmesh[lev];
}
