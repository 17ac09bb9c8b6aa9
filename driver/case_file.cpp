/*
 * Turns a JSON case file into a checked CaseDescription. The text is parsed first, then the mesh
 * is read, because a Gmsh mesh supplies the surface names, curve names and outer edges against
 * which later sections are resolved. Each section has its own method, built on small helpers that
 * check type, range and allowed keys; rules that span sections are checked in Read. A violated
 * rule ends the reading with an InputError that carries the file and the key path.
 */
#include "case_file.h"

#include "case_json.h"
#include "interface_condition.h"
#include "run_config.h"

#include <fem/input_error.h>
#include <fem/input_file.h>
#ifdef FEM_WITH_PETSC
#include <fem/petsc_solver.h>
#endif

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

using json = nlohmann::json;

// Copies the compiled-in table, whose index starts at 0, into a map keyed by subdomain number from
// 1, so entry 0 becomes subdomain 1. Read falls back on it when the case has no "materials" key.
std::map<int, MaterialSettings> BuiltinMaterials()
{
  std::map<int, MaterialSettings> materials;
  for (int sd = 0; sd < run_config::n_subdomains; ++sd) {
    MaterialSettings &material = materials[sd + 1];
    material.conductivity = run_config::materials[sd].conductivity;
    material.heat_capacity = run_config::materials[sd].heat_capacity;
  }
  return materials;
}

namespace {

// A case file describes a run and names its data files; one this large is no case file.
constexpr std::uintmax_t max_case_file_bytes = 16u << 20;

// The variables a formula may use depend on where it stands: x and y for quantities fixed in time,
// t as well for sources and boundary values, and u alone for material laws.
const std::vector<std::string> space = {"x", "y"};
const std::vector<std::string> space_time = {"x", "y", "t"};
const std::vector<std::string> temperature = {"u"};

// Words the JSON type for messages such as "expected a string, found a list". Null is what remains
// once the other types are ruled out.
std::string type_name(const json &value)
{
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_object()) return "an object";
  if (value.is_array()) return "a list";
  return "null";
}

// Puts each name in quotes with commas between: jacobi and cg become "jacobi", "cg".
std::string quoted_list(std::initializer_list<const char *> names)
{
  std::string list;
  for (const char *name : names) list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
  return list;
}

// Reads one case file; every failure names the file and the key path.
class CaseReader
{
public:
  // For a bare file name parent_path() is empty, and relative names in the case are then taken
  // from the working directory.
  explicit CaseReader(const std::string &file)
      : _file(file), _dir(std::filesystem::path(file).parent_path())
  {
  }

  // Called once per reader, since reading a Gmsh mesh appends to _outer_edges.
  CaseDescription Read();

private:
  // Reads the Gmsh mesh /mesh names, with its outer edges for the groups.
  void ReadGmsh();

  // An empty path stands for the file as a whole. Being noreturn, it lets a method end in a
  // failure without returning a value, and lets the code after a check rely on that check.
  [[noreturn]] void Fail(const std::string &path, const std::string &what) const
  {
    throw InputError(_file, path, what);
  }

  json Parse() const;
  void AllowKeys(const json &object, const std::string &path,
                 std::initializer_list<const char *> keys) const;
  // Returns its own argument, so the check can be nested inside another call or a loop header.
  const json &Object(const json &value, const std::string &path) const;
  double Number(const json &value, const std::string &path) const;
  double PositiveNumber(const json &value, const std::string &path) const;
  int Integer(const json &value, const std::string &path, int smallest) const;
  std::string String(const json &value, const std::string &path) const;
  // The subdomain a key names: its number (1, 2, ...) or, with a Gmsh mesh,
  // the name of a physical surface.
  int SubdomainNumber(const std::string &key, const std::string &path) const;
  // The same for a value: a number, or a string as a key reads.
  int SubdomainValue(const json &value, const std::string &path) const;
  // Names the subdomain in messages: 2, or 2 ("coffee") when named.
  std::string SubdomainText(int subdomain) const;
  Expression Formula(const json &value, const std::string &path,
                     const std::vector<std::string> &variables) const;
  // A path of the file, relative to the case file's directory.
  std::string Path(const json &value, const std::string &path) const;
  // Like Path, but the file must exist already and be readable.
  std::string InputFile(const json &value, const std::string &path) const;

  std::map<int, MaterialSettings> Materials(const json &value) const;
  InitialSettings Initial(const json &value) const;
  std::vector<BoundarySettings> Boundary(const json &value) const;
  BoundarySettings BoundaryEntry(const json &value, const std::string &path) const;
  // The physical curves a "group" names, and their edges, which must be outer edges.
  void SelectGroups(const json &value, const std::string &path, BoundarySettings &entry) const;
  void RequireOuterEdge(const fem::GmshCurve &curve, std::size_t line, const std::string &path) const;
  ReportSettings Report(const json &value, const std::string &path,
                    std::initializer_list<const char *> keys) const;
  StopSettings Stop(const json &value) const;
  SolverSettings Solver(const json &value) const;
  // The method "petsc": refused without PETSc; its options checked.
  void PetscMethod(const json &value, SolverSettings &solver) const;
  OutputSettings Output(const json &value) const;
  CouplingSettings Coupling(const json &value) const;
  std::vector<std::string> DataNames(const json &value, const std::string &path,
                                     std::size_t count) const;

  std::string _file;
  std::filesystem::path _dir;
  // Holds the name after InputFile has resolved it; used to read the mesh and in messages.
  std::string _mesh_file;                      // as /mesh names it
  // Shared with the description that Read returns. Whether it is set also decides if subdomains
  // may be given by name and if "group" is allowed.
  std::shared_ptr<fem::GmshMesh> _gmsh;        // null for a text mesh
  std::vector<std::pair<int, int>> _outer_edges; // of the Gmsh mesh, lower node first, ascending
};

// Orders the two nodes so that an edge has one key whichever way it runs: (7, 3) and (3, 7) both
// give (3, 7). Sorting, removing duplicates and searching for edges depend on this.
std::pair<int, int> edge_key(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// Coordinates are stored as x, y pairs, so node 3 is found at positions 6 and 7.
std::string point_text(const std::vector<double> &xc, int node)
{
  std::ostringstream text;
  text << "(" << xc[2 * node] << ", " << xc[2 * node + 1] << ")";
  return text.str();
}

// Reads the text under the size limit and parses it. Errors of the JSON library are turned into an
// InputError without a key path, since no key can be named for broken syntax.
json CaseReader::Parse() const
{
  const std::string text = fem::ReadInputFile(_file, "case file", max_case_file_bytes);
  try {
    std::string duplicate;
    json root = ParseCaseJson(text, duplicate);
    // A JSON object keeps one value per key, so a repeated key has to be caught during parsing or
    // one of its values would vanish silently. The InputError thrown here is no json::exception
    // and passes the handler below.
    if (!duplicate.empty()) Fail(duplicate, "the key is given twice in its object");
    return root;
  } catch (const json::exception &error) {
    // Syntax errors, and numbers beyond a double (out_of_range). Drop the
    // library's "[json.exception.parse_error.101] " prefix.
    std::string message = error.what();
    const std::string::size_type end = message.find("] ");
    if (end != std::string::npos) message = message.substr(end + 2);
    // The parser quotes what it read last, which may be most of the file.
    constexpr std::size_t longest_message = 300;
    if (message.size() > longest_message) message = message.substr(0, longest_message) + "...";
    Fail("", "not valid JSON: " + message);
  }
}

// Refuses a misspelt key instead of ignoring it, which would leave a default in force unnoticed.
// The caller must have made sure that the value is an object; keys that are required but absent
// are the caller's concern.
void CaseReader::AllowKeys(const json &object, const std::string &path,
                           std::initializer_list<const char *> keys) const
{
  for (auto item = object.begin(); item != object.end(); ++item) {
    bool known = false;
    for (const char *key : keys) known = known || item.key() == key;
    if (!known)
      Fail(path + "/" + KeyExcerpt(item.key()), "unknown key (expected one of " + quoted_list(keys) + ")");
  }
}

const json &CaseReader::Object(const json &value, const std::string &path) const
{
  if (!value.is_object()) Fail(path, "expected an object, found " + type_name(value));
  return value;
}

// Accepts integers as well as floating-point numbers, so 2 and 2.0 read the same here, unlike in
// Integer.
double CaseReader::Number(const json &value, const std::string &path) const
{
  if (!value.is_number()) Fail(path, "expected a number, found " + type_name(value));
  const double number = value.get<double>();
  if (!std::isfinite(number)) Fail(path, "expected a finite number");
  return number;
}

double CaseReader::PositiveNumber(const json &value, const std::string &path) const
{
  const double number = Number(value, path);
  // Number has already refused values that are not finite, so what is left to exclude is zero and
  // below.
  if (!(number > 0.0)) Fail(path, "expected a positive number, found " + value.dump());
  return number;
}

int CaseReader::Integer(const json &value, const std::string &path, int smallest) const
{
  // A number written as 3.0 or 1e3 is a floating-point value to the parser and is refused,
  // although it is whole.
  if (!value.is_number_integer())
    Fail(path, "expected an integer, found " + (value.is_number() ? value.dump() : type_name(value)));
  const long long number = value.get<long long>();
  // The upper limit keeps the cast to int in range. An unsigned value of 2^63 or more comes out
  // negative from the conversion above and so fails the lower test, as callers ask for at least 0
  // or 1.
  if (number < smallest || number > 1000000000)
    Fail(path, "expected an integer of at least " + std::to_string(smallest) + ", found " +
                   value.dump());
  return static_cast<int>(number);
}

std::string CaseReader::String(const json &value, const std::string &path) const
{
  if (!value.is_string()) Fail(path, "expected a string, found " + type_name(value));
  return value.get<std::string>();
}

// A key made of digits is read as a number even with a Gmsh mesh, so a surface named "2" cannot be
// selected by that name. Any other key is looked up among the surface names when there is a Gmsh
// mesh, and is refused otherwise.
int CaseReader::SubdomainNumber(const std::string &key, const std::string &path) const
{
  // The cast is needed because isdigit is undefined for negative values, which a plain char can
  // hold for bytes outside ASCII.
  const bool digits = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  if (!digits && _gmsh) {
    // Unnamed surfaces are skipped, so an empty key matches none. If two surfaces share a name,
    // the first one in the order of the container is taken.
    for (const auto &[tag, name] : _gmsh->surface_names)
      if (!name.empty() && name == key) return tag;
    std::string names;
    for (const auto &[tag, name] : _gmsh->surface_names)
      if (!name.empty()) names += std::string(names.empty() ? "" : ", ") + "\"" + name + "\"";
    Fail(path, "no physical surface of \"" + _mesh_file + "\" is named \"" + key + "\" (" +
                   (names.empty() ? std::string("it names none; give subdomain numbers")
                                  : "its names: " + names) + ")");
  }
  std::size_t used = 0;
  long number = -1;
  try {
    number = std::stol(key, &used);
  } catch (const std::exception &) {
    // stol throws on a key without digits or beyond the range of long. Zero then differs from the
    // length of the key, which leads to the failure below.
    used = 0;
  }
  // stol alone would accept " 5" or "+5"; the digits test refuses these and the empty key. Leading
  // zeros pass, so "02" means subdomain 2 just as "2" does.
  if (used != key.size() || !digits || number < 1 || number > 1000000)
    Fail(path, std::string(_gmsh ? "expected a subdomain number (1, 2, ...) or the name of a "
                                   "physical surface as key, found "
                                 : "expected a subdomain number of the subdomain file (1, 2, ...) "
                                   "as key, found ") +
                   fem::QuotedExcerpt(key));
  return static_cast<int>(number);
}

// With a Gmsh mesh a string follows the rules for keys, so "coffee", "2" and 2 can all be given.
// With a text mesh only an integer is accepted.
int CaseReader::SubdomainValue(const json &value, const std::string &path) const
{
  if (!_gmsh) return Integer(value, path, 1);
  if (value.is_string()) return SubdomainNumber(value.get<std::string>(), path);
  // Integer would refuse these types too, but its message would not mention that a name is
  // possible.
  if (!value.is_number())
    Fail(path, "expected a subdomain number or the name of a physical surface, found " +
                   type_name(value));
  return Integer(value, path, 1);
}

// Falls back to the bare number for a text mesh and for a surface that is unnamed or not in the
// mesh.
std::string CaseReader::SubdomainText(int subdomain) const
{
  std::string text = std::to_string(subdomain);
  if (!_gmsh) return text;
  const auto named = _gmsh->surface_names.find(subdomain);
  if (named != _gmsh->surface_names.end() && !named->second.empty())
    text += " (\"" + named->second + "\")";
  return text;
}

Expression CaseReader::Formula(const json &value, const std::string &path,
                               const std::vector<std::string> &variables) const
{
  // A plain number becomes a constant expression, so callers handle 20 and "20" alike.
  if (value.is_number()) return Expression(Number(value, path));
  if (!value.is_string())
    Fail(path, "expected an expression (a string or a number), found " + type_name(value));
  try {
    return Expression(value.get<std::string>(), variables);
  } catch (const ExpressionError &error) {
    // Errors from compiling the expression are reported under the key that holds it.
    Fail(path, error.what());
  }
}

// Works on the text of the name and does not look at the disk, so it also serves for output files
// that do not exist yet. For a case file runs/a.json, the name "out/../u.vtk" becomes runs/u.vtk.
std::string CaseReader::Path(const json &value, const std::string &path) const
{
  const std::string text = String(value, path);
  if (text.empty()) Fail(path, "expected a file name, found an empty string");
  // The system would take the name as it stands before the NUL.
  if (text.find('\0') != std::string::npos) Fail(path, "a file name cannot hold a NUL character");
  const std::filesystem::path given(text);
  // An absolute name is kept as given. The normalization removes "." and ".." without following
  // symbolic links.
  return (given.is_absolute() ? given : (_dir / given)).lexically_normal().string();
}

// The order of the checks matters: kinds of file that must not be opened are ruled out first, and
// the trial opening comes last.
std::string CaseReader::InputFile(const json &value, const std::string &path) const
{
  const std::string name = Path(value, path);
  // A name the system refuses (too long, say) is no directory and cannot be opened.
  std::error_code refused;
  // The overloads with an error code return false instead of throwing, so a name the system
  // refuses reaches the opening test and gets its message there.
  if (std::filesystem::is_directory(name, refused)) Fail(path, "\"" + name + "\" is a directory, not a file");
  // A device or a pipe would be read without end (/dev/zero) or block, even on opening.
  if (std::filesystem::exists(name, refused) && !std::filesystem::is_regular_file(name, refused))
    Fail(path, "\"" + name + "\" is not a regular file (a device, a pipe or a socket)");
  // The temporary stream closes at once. This is only a probe that reports the problem under the
  // right key; the file is opened again when it is read.
  if (!std::ifstream(name)) Fail(path, "cannot open file \"" + name + "\"");
  return name;
}

// Builds one entry per subdomain. Both properties are required in each entry, and each may be a
// constant or a law in the temperature u.
std::map<int, MaterialSettings> CaseReader::Materials(const json &value) const
{
  const std::string path = "/materials";
  std::map<int, MaterialSettings> materials;
  // Object returns a reference to value itself, so begin() and end() belong to the same object.
  for (auto item = Object(value, path).begin(); item != value.end(); ++item) {
    const std::string entry = path + "/" + item.key();
    const int subdomain = SubdomainNumber(item.key(), entry);
    // Different keys can mean the same subdomain, such as "1" and "01" or a number and a surface
    // name. The check for repeated JSON keys does not see these.
    if (materials.count(subdomain))
      Fail(entry, "names subdomain " + SubdomainText(subdomain) + ", which has a material already");
    const json &material = Object(item.value(), entry);
    AllowKeys(material, entry, {"conductivity", "heat_capacity"});
    for (const char *key : {"conductivity", "heat_capacity"})
      if (!material.contains(key)) Fail(entry, std::string("missing key \"") + key + "\"");
    MaterialSettings settings;
    // A constant stays a number, which keeps the systems assembled once.
    const auto property = [&](const char *key, double &constant, std::optional<Expression> &law) {
      const std::string key_path = entry + "/" + key;
      // Reading a key from a const json object requires that the key exists, which the loop above
      // has made certain.
      const json &given = material[key];
      if (given.is_number()) {
        constant = PositiveNumber(given, key_path);
        return;
      }
      const Expression formula = Formula(given, key_path, temperature);
      // The value of a law depends on u, so its sign cannot be judged at this point; constant
      // keeps its default.
      if (formula.Uses("u")) {
        law = formula;
        return;
      }
      // The formula does not use u, so the arguments have no influence on the result.
      constant = formula(0.0, 0.0);
      // Written with a negation so that a NaN result is refused as well as zero and negative
      // values; the second test refuses infinity.
      if (!(constant > 0.0) || !std::isfinite(constant))
        Fail(key_path, "expected a positive value, found " + formula.Text());
    };
    property("conductivity", settings.conductivity, settings.conductivity_of_u);
    property("heat_capacity", settings.heat_capacity, settings.heat_capacity_of_u);
    materials[subdomain] = settings;
  }
  // An empty object is an error. The built-in materials apply only when the key is absent
  // altogether.
  if (materials.empty()) Fail(path, "no material given");
  return materials;
}

// The three keys are optional and may stand together. They are only checked and stored here; a key
// that is absent leaves its default in place.
InitialSettings CaseReader::Initial(const json &value) const
{
  const std::string path = "/initial";
  AllowKeys(Object(value, path), path, {"value", "file", "subdomains"});
  InitialSettings initial;
  if (value.contains("value")) initial.value = Formula(value["value"], path + "/value", space);
  if (value.contains("file")) initial.file = InputFile(value["file"], path + "/file");
  if (value.contains("subdomains")) {
    const std::string sd_path = path + "/subdomains";
    const json &subdomains = Object(value["subdomains"], sd_path);
    for (auto item = subdomains.begin(); item != subdomains.end(); ++item) {
      const std::string entry = sd_path + "/" + item.key();
      const int subdomain = SubdomainNumber(item.key(), entry);
      // As with the materials, a number and a name can mean the same subdomain, and the second
      // would overwrite the first.
      if (initial.subdomains.count(subdomain))
        Fail(entry, "names subdomain " + SubdomainText(subdomain) + ", which has a value already");
      initial.subdomains[subdomain] = Formula(item.value(), entry, space);
    }
  }
  return initial;
}

std::vector<BoundarySettings> CaseReader::Boundary(const json &value) const
{
  if (!value.is_array()) Fail("/boundary", "expected a list, found " + type_name(value));
  std::vector<BoundarySettings> entries;
  // Entries keep the order of the list, and each one carries its position in its key path: the
  // third is /boundary/2.
  for (std::size_t k = 0; k < value.size(); ++k)
    entries.push_back(BoundaryEntry(value[k], "/boundary/" + std::to_string(k)));
  return entries;
}

// Settles the selection of edges first, then the type, and only then the allowed keys, because
// these differ from type to type. A misspelt "where" is therefore reported as a missing key, not
// as an unknown one.
BoundarySettings CaseReader::BoundaryEntry(const json &value, const std::string &path) const
{
  Object(value, path);
  BoundarySettings entry;
  entry.key = path;
  if (value.contains("where") && value.contains("group"))
    Fail(path, "gives both \"where\" and \"group\"; an entry selects its edges by one of them");
  if (!value.contains("where") && !value.contains("group"))
    Fail(path, "missing key \"where\" or \"group\"");
  if (!value.contains("type")) Fail(path, "missing key \"type\"");

  if (value.contains("where")) {
    // Requiring a string refuses a bare number, which Formula would take as a constant condition.
    const std::string where = String(value["where"], path + "/where");
    // The word "outer" is no formula, so it is caught before Formula would try to compile it. It
    // leaves entry.where unset.
    if (where != "outer") entry.where = Formula(value["where"], path + "/where", space);
  } else {
    SelectGroups(value["group"], path + "/group", entry);
  }

  const std::string type = String(value["type"], path + "/type");
  // Fetches a key that the type cannot do without, and names both the key and the type if it is
  // absent. The reference points into value.
  const auto require = [&](const char *key) -> const json & {
    if (!value.contains(key))
      Fail(path, "missing key \"" + std::string(key) + "\" of a " + fem::QuotedExcerpt(type) + " boundary");
    return value[key];
  };
  // In each type with data, entry.value holds the quantity that may vary in time: the value, the
  // flux or the ambient. Coefficients and the emissivity may depend on x and y only.
  if (type == "dirichlet") {
    AllowKeys(value, path, {"where", "group", "type", "value"});
    entry.type = BoundaryType::Dirichlet;
    entry.value = Formula(require("value"), path + "/value", space_time);
  } else if (type == "neumann") {
    AllowKeys(value, path, {"where", "group", "type", "flux"});
    entry.type = BoundaryType::Neumann;
    entry.value = Formula(require("flux"), path + "/flux", space_time);
  } else if (type == "robin") {
    AllowKeys(value, path, {"where", "group", "type", "coefficient", "ambient"});
    entry.type = BoundaryType::Robin;
    entry.coefficient = Formula(require("coefficient"), path + "/coefficient", space);
    entry.value = Formula(require("ambient"), path + "/ambient", space_time);
  } else if (type == "radiation") {
    AllowKeys(value, path, {"where", "group", "type", "emissivity", "ambient", "coefficient"});
    entry.type = BoundaryType::Radiation;
    entry.emissivity = Formula(require("emissivity"), path + "/emissivity", space);
    entry.value = Formula(require("ambient"), path + "/ambient", space_time);
    // Natural convection to the same surroundings beside the radiation.
    if (value.contains("coefficient"))
      entry.coefficient = Formula(value["coefficient"], path + "/coefficient", space);
  } else if (type == "coupling") {
    AllowKeys(value, path, {"where", "group", "type"});
    // Takes no value from the case file: what acts on these edges comes from the peer through the
    // condition under /coupling.
    entry.type = BoundaryType::Coupling;
  } else {
    Fail(path + "/type", "unknown boundary type " + fem::QuotedExcerpt(type) + " (expected " +
                             quoted_list({"dirichlet", "neumann", "robin", "radiation", "coupling"}) + ")");
  }
  return entry;
}

// Collects the names, looks up the edges of all curves that carry them, and leaves
// entry.group_edges sorted and free of duplicates. Each name keeps its own key path, so a failure
// in a list points to the item, such as /boundary/0/group/1.
void CaseReader::SelectGroups(const json &value, const std::string &path, BoundarySettings &entry) const
{
  std::vector<std::pair<std::string, std::string>> names; // name, its key path
  if (value.is_string()) {
    names.emplace_back(value.get<std::string>(), path);
  } else if (value.is_array() && !value.empty()) {
    for (std::size_t k = 0; k < value.size(); ++k)
      names.emplace_back(String(value[k], path + "/" + std::to_string(k)), path + "/" + std::to_string(k));
  } else {
    Fail(path, "expected the name of a physical curve or a non-empty list of them, found " +
                   (value.is_array() ? std::string("an empty list") : type_name(value)));
  }
  if (!_gmsh)
    Fail(path, "the mesh \"" + _mesh_file + "\" is a text mesh without named boundary groups; \"group\" "
               "selects the physical curves of a Gmsh mesh (.msh)");

  for (const auto &[name, name_path] : names) {
    bool found = false;
    // Several curves may carry the same name, and the edges of all of them are taken, so the
    // search goes on after a match.
    for (const fem::GmshCurve &curve : _gmsh->curves) {
      // Without the test for an empty name, an empty string in the case would select every unnamed
      // curve.
      if (curve.name.empty() || curve.name != name) continue;
      found = true;
      for (std::size_t line = 0; line < curve.edge_elements.size(); ++line) {
        RequireOuterEdge(curve, line, name_path);
        // Each line element has two consecutive nodes: element 2 of a curve has them at positions
        // 4 and 5.
        entry.group_edges.push_back(edge_key(curve.edge_nodes[2 * line], curve.edge_nodes[2 * line + 1]));
      }
    }
    if (!found) {
      // Lists each curve name once. The search includes the quotes, so "in" is not mistaken for
      // listed because "inlet" is there.
      std::string known;
      for (const fem::GmshCurve &curve : _gmsh->curves)
        if (!curve.name.empty() && known.find("\"" + curve.name + "\"") == std::string::npos)
          known += std::string(known.empty() ? "" : ", ") + "\"" + curve.name + "\"";
      Fail(name_path, "no physical curve of \"" + _mesh_file + "\" is named \"" + name + "\" (" +
                          (known.empty() ? std::string("it names none") : "its names: " + known) + ")");
    }
    entry.groups.push_back(name);
  }
  // unique removes only neighbouring duplicates, hence the sort. An edge in two of the groups must
  // count once: (3, 7), (1, 2), (3, 7) becomes (1, 2), (3, 7).
  std::sort(entry.group_edges.begin(), entry.group_edges.end());
  entry.group_edges.erase(std::unique(entry.group_edges.begin(), entry.group_edges.end()),
                          entry.group_edges.end());
}

// Returns only for an outer edge. Otherwise it finds the reason, going from an end outside the
// triangles, to an edge between two subdomains, to one inside a subdomain, to one that is no side
// at all, and fails with the matching message.
void CaseReader::RequireOuterEdge(const fem::GmshCurve &curve, std::size_t line,
                                  const std::string &path) const
{
  const int b = curve.edge_nodes[2 * line], c = curve.edge_nodes[2 * line + 1];
  const std::string edge = "line element " + std::to_string(curve.edge_elements[line]) +
                           " of physical curve " + std::to_string(curve.tag) + " (\"" + curve.name + "\")";
  // A negative index marks a node that no triangle uses. This has to be caught before the indices
  // are used to look up coordinates for a message.
  if (b < 0 || c < 0)
    Fail(path, edge + " is not an outer edge: an end of it is a node of no triangle of the mesh");
  const std::pair<int, int> key = edge_key(b, c);
  // The binary search needs _outer_edges in ascending order and both sides built with edge_key;
  // ReadGmsh provides this.
  if (std::binary_search(_outer_edges.begin(), _outer_edges.end(), key)) return;

  // Not an outer edge: say where it lies.
  const Mesh &mesh = _gmsh->mesh;
  const std::string from_to = edge + ", from " + point_text(mesh.GetCoords(), b) + " to " +
                              point_text(mesh.GetCoords(), c) + ", is not an outer edge: it ";
  const std::vector<int> boundary_nodes = mesh.BoundaryEdgeNodes();
  // Holds two subdomains per edge, in the same order as the node pairs in boundary_nodes. They
  // count from 0, so 1 is added for the message.
  const std::vector<int> sides = mesh.EdgeSubdomains();
  for (std::size_t k = 0; 2 * k + 1 < boundary_nodes.size(); ++k)
    if (edge_key(boundary_nodes[2 * k], boundary_nodes[2 * k + 1]) == key)
      Fail(path, from_to + "lies between subdomains " + SubdomainText(sides[2 * k] + 1) + " and " +
                     SubdomainText(sides[2 * k + 1] + 1) + "; boundary entries apply to outer edges only");
  const std::vector<int> &ia = mesh.GetConnectivity();
  for (int e = 0; e < mesh.Nelems(); ++e) {
    const int *v = &ia[3 * e];
    // Any two corners of a triangle are joined by one of its sides, so a triangle that contains
    // both nodes has the edge as a side.
    const bool has_b = v[0] == b || v[1] == b || v[2] == b, has_c = v[0] == c || v[1] == c || v[2] == c;
    if (has_b && has_c)
      Fail(path, from_to + "lies inside subdomain " + SubdomainText(mesh.ElementSubdomains()[e] + 1) +
                     "; boundary entries apply to outer edges only");
  }
  // Here both ends belong to triangles, but no single triangle contains both of them.
  Fail(path, from_to + "is no side of a triangle of the mesh");
}

// The keys passed in are both the allowed and the required ones. Stop adds "share" to them, which
// is then checked for presence here but read by Stop.
ReportSettings CaseReader::Report(const json &value, const std::string &path,
                              std::initializer_list<const char *> keys) const
{
  AllowKeys(Object(value, path), path, keys);
  for (const char *key : keys)
    if (!value.contains(key)) Fail(path, std::string("missing key \"") + key + "\"");
  return {SubdomainValue(value["subdomain"], path + "/subdomain"), Number(value["above"], path + "/above")};
}

StopSettings CaseReader::Stop(const json &value) const
{
  // The share starts as a placeholder and is set on the next line, after Report has made sure that
  // the key exists.
  StopSettings stop{Report(value, "/stop", {"subdomain", "above", "share"}), 0.0};
  stop.share = Number(value["share"], "/stop/share");
  // Both ends of the range are allowed. The value is a percentage, so 0.5 means half a percent and
  // not one half.
  if (stop.share < 0.0 || stop.share > 100.0)
    Fail("/stop/share", "expected a percentage from 0 to 100, found " + value["share"].dump());
  return stop;
}

// Starts from the defaults of SolverSettings and overwrites only what the case gives. The method
// is settled first because it decides whether "options" and "preconditioner" are allowed.
SolverSettings CaseReader::Solver(const json &value) const
{
  const std::string path = "/solver";
  AllowKeys(Object(value, path), path, {"method", "preconditioner", "options", "start", "tolerance",
                                        "max_iterations", "nonlinear_tolerance",
                                        "nonlinear_max_iterations"});
  SolverSettings solver;
  if (value.contains("method")) {
    const std::string method = String(value["method"], path + "/method");
    if (method == "jacobi") solver.method = SolverMethod::Jacobi;
    else if (method == "cg") solver.method = SolverMethod::CG;
    else if (method == "direct") solver.method = SolverMethod::Direct;
    else if (method == "petsc") solver.method = SolverMethod::Petsc;
    else
      Fail(path + "/method", "unknown solver " + fem::QuotedExcerpt(method) + " (expected " +
                                 quoted_list({"jacobi", "cg", "direct", "petsc"}) + ")");
  }
  // Runs before the general check of the preconditioner, so that a case with "petsc" is told to
  // put its preconditioner in the options.
  if (solver.method == SolverMethod::Petsc) PetscMethod(value, solver);
  else if (value.contains("options"))
    Fail(path + "/options", "only the method \"petsc\" takes options");
  if (value.contains("preconditioner")) {
    const std::string name = String(value["preconditioner"], path + "/preconditioner");
    // Applies to the method in force, which is the default if the case names none. Even "jacobi"
    // is refused as a preconditioner for the other methods.
    if (solver.method != SolverMethod::CG)
      Fail(path + "/preconditioner", "only the method \"cg\" takes a preconditioner");
    // The name "jacobi" sets nothing: it is accepted and leaves the default of SolverSettings.
    if (name == "multigrid") solver.preconditioner = Preconditioning::Multigrid;
    else if (name != "jacobi")
      Fail(path + "/preconditioner", "unknown preconditioner " + fem::QuotedExcerpt(name) + " (expected " +
                                         quoted_list({"jacobi", "multigrid"}) + ")");
  }
  if (value.contains("start")) {
    const std::string start = String(value["start"], path + "/start");
    if (start != "zero" && start != "previous")
      Fail(path + "/start", "unknown start " + fem::QuotedExcerpt(start) + " (expected " +
                                quoted_list({"zero", "previous"}) + ")");
    // The check above leaves just two words, so anything but "zero" means "previous" here.
    solver.control.zero_start = start == "zero";
  }
  if (value.contains("tolerance"))
    solver.control.tolerance = PositiveNumber(value["tolerance"], path + "/tolerance");
  if (value.contains("max_iterations"))
    solver.control.max_iterations = Integer(value["max_iterations"], path + "/max_iterations", 1);
  if (value.contains("nonlinear_tolerance"))
    solver.nonlinear_tolerance = PositiveNumber(value["nonlinear_tolerance"], path + "/nonlinear_tolerance");
  if (value.contains("nonlinear_max_iterations"))
    solver.nonlinear_max_iterations =
        Integer(value["nonlinear_max_iterations"], path + "/nonlinear_max_iterations", 1);
  return solver;
}

// Without PETSc in the build this method always fails. With it, the options are stored, screened
// word by word and then tried on a PETSc solver, so that a bad option stops the run while the case
// is being read.
void CaseReader::PetscMethod(const json &value, SolverSettings &solver) const
{
  const std::string key = "/solver/options";
#ifndef FEM_WITH_PETSC
  // The parameters are not used in this branch; the casts keep the compiler from warning about it.
  static_cast<void>(value);
  static_cast<void>(solver);
  Fail("/solver/method", "this solid-heat was built without PETSc (install petsc-dev and build it again), "
                         "so the method \"petsc\" is not available");
#else
  if (value.contains("preconditioner"))
    Fail("/solver/preconditioner", "the method \"petsc\" takes its preconditioner in \"options\" "
                                   "(e.g. \"-pc_type gamg\")");
  // Options are not required; without them solver.petsc_options keeps its default.
  if (!value.contains("options")) return;
  solver.petsc_options = String(value["options"], key);
  // The options choose and tune the solver. Viewers and monitors can write
  // files anywhere or open windows, which a case file must not make a run do.
  std::istringstream tokens(solver.petsc_options);
  for (std::string token; tokens >> token;) {
    // Tells option names from values, since a negative number also starts with a dash: -ksp_rtol
    // is a name, while -1e-5 and -.5 are values.
    const bool is_name = token.size() > 1 && token[0] == '-' && !std::isdigit(static_cast<unsigned char>(token[1])) &&
                         token[1] != '.';
    // PETSc writes a viewer's target after a colon, as in ascii:out.txt, so a colon in a value is
    // taken as the mark of a file name.
    if (!is_name && token.find(':') != std::string::npos)
      Fail(key, "the value " + fem::QuotedExcerpt(token) + " names a file: options may choose and tune "
                "the solver, not write files");
    // The words are looked for anywhere in the name, because PETSc puts the part concerned in
    // front, as in -ksp_view or -ksp_monitor. Any other name that contains one of them is refused
    // too.
    if (is_name)
      for (const char *output : {"view", "monitor", "draw", "log"})
        if (token.find(output) != std::string::npos)
          Fail(key, "the option " + fem::QuotedExcerpt(token) + " writes output: options may choose and "
                    "tune the solver, not write files or open windows");
  }
  try {
    // Built only to let PETSc judge the options, and destroyed at the end of the block.
    fem::PetscSolver check(solver.petsc_options);
  } catch (const std::invalid_argument &error) {
    Fail(key, std::string("PETSc refuses the options: ") + error.what());
  }
#endif
}

// Files to be written go through Path and not InputFile, since they need not exist yet. Step
// counts under "every" must be at least 1.
OutputSettings CaseReader::Output(const json &value) const
{
  const std::string path = "/output";
  AllowKeys(Object(value, path), path, {"vtk", "every", "history", "final", "balance", "checkpoint"});
  OutputSettings output;
  if (value.contains("vtk")) output.vtk = Path(value["vtk"], path + "/vtk");
  if (value.contains("every")) output.every = Integer(value["every"], path + "/every", 1);
  if (value.contains("history")) output.history = Path(value["history"], path + "/history");
  if (value.contains("final")) output.final_field = Path(value["final"], path + "/final");
  if (value.contains("checkpoint")) {
    const std::string key = path + "/checkpoint";
    const json &checkpoint = Object(value["checkpoint"], key);
    AllowKeys(checkpoint, key, {"file", "every"});
    // A checkpoint has no default for its file or its interval, so both must be given.
    for (const char *needed : {"file", "every"})
      if (!checkpoint.contains(needed)) Fail(key, std::string("missing key \"") + needed + "\"");
    output.checkpoint = Path(checkpoint["file"], key + "/file");
    output.checkpoint_every = Integer(checkpoint["every"], key + "/every", 1);
  }
  if (value.contains("balance")) {
    // Only true and false are accepted; 0, 1 or "true" would be refused.
    if (!value["balance"].is_boolean())
      Fail(path + "/balance", "expected true or false, found " + type_name(value["balance"]));
    output.balance = value["balance"].get<bool>();
  }
  return output;
}

// Accepts a single string as a list of one. The count comes from the interface condition, and the
// order of the names carries their meaning: with two of them, the temperature comes before the
// heat-transfer coefficient.
std::vector<std::string> CaseReader::DataNames(const json &value, const std::string &path,
                                               std::size_t count) const
{
  std::vector<std::string> names;
  if (value.is_string()) {
    names.push_back(value.get<std::string>());
  } else if (value.is_array()) {
    for (std::size_t k = 0; k < value.size(); ++k)
      names.push_back(String(value[k], path + "/" + std::to_string(k)));
  } else {
    Fail(path, "expected a data name or a list of them, found " + type_name(value));
  }
  if (names.size() != count)
    Fail(path, "expected " + std::string(count == 1 ? "one data name" : "two data names (temperature, "
                                                                         "heat-transfer coefficient)") +
                   ", found " + std::to_string(names.size()));
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k].empty()) Fail(path, "a data name is empty");
  return names;
}

// The condition is looked up before the data names, because its type provides the default names
// and fixes how many may replace them.
CouplingSettings CaseReader::Coupling(const json &value) const
{
  const std::string path = "/coupling";
  AllowKeys(Object(value, path), path,
            {"participant", "config", "mesh", "condition", "read", "write", "temperature_unit"});
  CouplingSettings coupling;
  if (value.contains("participant")) coupling.participant = String(value["participant"], path + "/participant");
  if (value.contains("mesh")) coupling.mesh = String(value["mesh"], path + "/mesh");
  // The default is taken relative to the case file's directory, like a name given in the case, and
  // must exist as well. If it does not, the failure names /coupling/config although the key is
  // absent.
  coupling.config = value.contains("config") ? InputFile(value["config"], path + "/config")
                                             : InputFile("../precice-config.xml", path + "/config");
  if (!value.contains("condition")) Fail(path, "missing key \"condition\"");
  coupling.condition = String(value["condition"], path + "/condition");
  const InterfaceConditionType *type = FindInterfaceConditionType(coupling.condition);
  // A null pointer means that the name is not among the known conditions, which are then listed in
  // the message.
  if (!type) {
    std::string known;
    for (const InterfaceConditionType &t : InterfaceConditionTypes())
      known += (known.empty() ? "\"" : ", \"") + t.name + "\"";
    Fail(path + "/condition", "unknown condition " + fem::QuotedExcerpt(coupling.condition) + " (expected " + known + ")");
  }
  // These names stay in force unless the case gives its own; "read" and "write" can be replaced
  // independently.
  coupling.read = type->read;
  coupling.write = type->write;
  if (value.contains("read"))
    coupling.read = DataNames(value["read"], path + "/read", type->read.size());
  if (value.contains("write"))
    coupling.write = DataNames(value["write"], path + "/write", type->write.size());
  if (value.contains("temperature_unit")) {
    // The solid computes in degrees Celsius; a peer such as OpenFOAM exchanges kelvin.
    const std::string unit = String(value["temperature_unit"], path + "/temperature_unit");
    if (unit == "kelvin") coupling.temperature_offset = 273.15;
    else if (unit != "celsius")
      Fail(path + "/temperature_unit", "unknown unit " + fem::QuotedExcerpt(unit) + " (expected " +
                                           quoted_list({"celsius", "kelvin"}) + ")");
  }
  return coupling;
}

// Must run before any section that may name a surface or a curve. It needs _mesh_file to be set.
void CaseReader::ReadGmsh()
{
  _gmsh = std::make_shared<fem::GmshMesh>(fem::ReadGmshMesh(_mesh_file));
  const std::vector<int> nodes = _gmsh->mesh.OuterEdgesNodes();
  // Each pair of consecutive entries is one edge. The form of the condition also holds for an
  // empty list, where size() - 1 would wrap around.
  for (std::size_t k = 0; 2 * k + 1 < nodes.size(); ++k)
    _outer_edges.push_back(edge_key(nodes[2 * k], nodes[2 * k + 1]));
  // RequireOuterEdge searches this list by bisection.
  std::sort(_outer_edges.begin(), _outer_edges.end());
}

// Reads the mesh before the other sections, since they are checked against its names. Most keys
// are optional and leave the default of CaseDescription; "mesh" and "time" are required. Checks
// that involve several sections follow once those sections have been read.
CaseDescription CaseReader::Read()
{
  const json root = Parse();
  // AllowKeys needs an object, while the root of valid JSON may also be a list or a single value.
  Object(root, "");
  AllowKeys(root, "", {"mesh", "subdomains", "refine", "geometry", "temperature_unit", "materials",
                       "initial", "source", "boundary", "time", "stop", "report", "solver", "output",
                       "coupling"});
  for (const char *key : {"mesh", "time"})
    if (!root.contains(key)) Fail("", std::string("missing key \"") + key + "\"");

  CaseDescription c;
  c.file = _file;
  c.mesh = InputFile(root["mesh"], "/mesh");
  // Set before ReadGmsh, which reads from this name, and needed in messages for text meshes too.
  _mesh_file = c.mesh;
  if (fem::IsGmshMeshFile(c.mesh)) {
    // A Gmsh mesh brings its own subdomains, so a second source could contradict them.
    if (root.contains("subdomains"))
      Fail("/subdomains", "not allowed beside the Gmsh mesh \"" + c.mesh +
                              "\": its physical surfaces are the subdomains");
    ReadGmsh();
    c.gmsh = _gmsh;
  }
  if (root.contains("subdomains")) c.subdomains = InputFile(root["subdomains"], "/subdomains");
  // Each refinement multiplies the nodes by about four.
  if (root.contains("refine")) c.refine = Integer(root["refine"], "/refine", 0);
  // Integer checks only the lower limit asked for. Each refinement splits a triangle into four, so
  // 8 of them give 4^8 = 65536.
  if (c.refine > 8) Fail("/refine", "at most 8 refinements (65536 times the elements), found " +
                                        std::to_string(c.refine));
  if (root.contains("geometry")) {
    const std::string geometry = String(root["geometry"], "/geometry");
    if (geometry == "axisymmetric") c.geometry = fem::Geometry::axisymmetric;
    else if (geometry != "planar")
      Fail("/geometry", "unknown geometry " + fem::QuotedExcerpt(geometry) + " (expected " +
                            quoted_list({"planar", "axisymmetric"}) + ")");
  }
  if (root.contains("temperature_unit")) {
    const std::string unit = String(root["temperature_unit"], "/temperature_unit");
    // Kelvin values are absolute already, so nothing has to be added; "celsius" keeps the default
    // offset.
    if (unit == "kelvin") c.absolute_offset = 0.0;
    else if (unit != "celsius")
      Fail("/temperature_unit", "unknown unit " + fem::QuotedExcerpt(unit) + " (expected " +
                                    quoted_list({"celsius", "kelvin"}) + ")");
  }
  c.materials = root.contains("materials") ? Materials(root["materials"]) : BuiltinMaterials();
  if (root.contains("initial")) c.initial = Initial(root["initial"]);
  if (root.contains("source")) c.source = Formula(root["source"], "/source", space_time);
  if (root.contains("boundary")) c.boundary = Boundary(root["boundary"]);

  const json &time = Object(root["time"], "/time");
  AllowKeys(time, "/time", {"step", "end", "steady"});
  if (time.contains("steady")) {
    if (!time["steady"].is_boolean())
      Fail("/time/steady", "expected true or false, found " + type_name(time["steady"]));
    c.steady = time["steady"].get<bool>();
  }
  // A steady case without "step" is solved once. With "steady" true, "step" 2 and "end" 6 there
  // are stationary solves at 2, 4 and 6 instead.
  c.steady_once = c.steady && !time.contains("step");
  if (c.steady_once) {
    if (time.contains("end"))
      Fail("/time/end", "a single stationary solve has no end time; give \"step\" as well for "
                        "stationary solves at the times step, 2 step, ... up to the end");
  } else {
    // Reached by transient cases only, since a steady one without "step" has taken the other
    // branch.
    if (!time.contains("step")) Fail("/time", "missing key \"step\"");
    c.step = PositiveNumber(time["step"], "/time/step");
    if (time.contains("end")) c.end = PositiveNumber(time["end"], "/time/end");
  }

  if (root.contains("stop")) c.stop = Stop(root["stop"]);
  if (root.contains("report")) c.report = Report(root["report"], "/report", {"subdomain", "above"});
  // A stop rule alone also switches on the report, with the subdomain and threshold of the rule.
  if (c.stop && !c.report) c.report = c.stop->report;
  // The line above guarantees that c.report is set whenever there is a stop rule. The thresholds
  // are compared exactly, which works because equal numbers in the file are read as equal doubles.
  if (c.stop && (c.report->subdomain != c.stop->report.subdomain ||
                 c.report->above != c.stop->report.above))
    Fail("/report", "names another subdomain or threshold than /stop; the report shows what the "
                    "stop rule decides on");
  // A run in time steps needs at least one way to end. Both may be given; a single stationary
  // solve needs neither.
  if (!c.stop && !c.end && !c.steady_once)
    Fail("", "the run has no end: give \"end\" in \"time\" or a \"stop\" rule");

  if (root.contains("solver")) c.solver = Solver(root["solver"]);
  if (root.contains("output")) c.output = Output(root["output"]);
  if (root.contains("coupling")) {
    c.coupling = Coupling(root["coupling"]);
    // The boundary list has been read by now, which this check relies on. One entry of type
    // "coupling" is enough.
    const bool has_interface =
        std::any_of(c.boundary.begin(), c.boundary.end(),
                    [](const BoundarySettings &entry) { return entry.type == BoundaryType::Coupling; });
    if (!has_interface)
      Fail("/coupling", "no boundary entry of type \"coupling\" says where the interface is");
    if (c.steady_once)
      Fail("/time", "a coupled run exchanges values every time window: a stationary solid in a "
                    "coupling needs \"step\" (one stationary solve per step)");
  }
  return c;
}

} // namespace

// The reader is a temporary. The description can be used after it is gone, because it shares
// ownership of the Gmsh mesh.
CaseDescription ReadCaseFile(const std::string &file) { return CaseReader(file).Read(); }
