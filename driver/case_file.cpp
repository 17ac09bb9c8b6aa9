#include "case_file.h"

#include "case_json.h"
#include <fem/input_error.h>
#include <fem/input_file.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>

using json = nlohmann::json;

std::map<int, MaterialSpec> BuiltinMaterials()
{
  return {{1, {6.0, 2.0e6}}, {2, {0.6, 4.184e6}}, {3, {0.026, 1200.0}}};
}

namespace {

// A case file describes a run and names its data files; one this large is no case file.
constexpr std::uintmax_t max_case_file_bytes = 16u << 20;

const std::vector<std::string> space = {"x", "y"};
const std::vector<std::string> space_time = {"x", "y", "t"};

std::string type_name(const json &value)
{
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_object()) return "an object";
  if (value.is_array()) return "a list";
  return "null";
}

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
  explicit CaseReader(const std::string &file)
      : _file(file), _dir(std::filesystem::path(file).parent_path())
  {
  }

  CaseDescription Read();

private:
  [[noreturn]] void Fail(const std::string &path, const std::string &what) const
  {
    throw InputError(_file, path, what);
  }

  json Parse() const;
  void AllowKeys(const json &object, const std::string &path,
                 std::initializer_list<const char *> keys) const;
  const json &Object(const json &value, const std::string &path) const;
  double Number(const json &value, const std::string &path) const;
  double PositiveNumber(const json &value, const std::string &path) const;
  int Integer(const json &value, const std::string &path, int smallest) const;
  std::string String(const json &value, const std::string &path) const;
  int SubdomainNumber(const std::string &key, const std::string &path) const;
  Expression Formula(const json &value, const std::string &path,
                     const std::vector<std::string> &variables) const;
  // A path of the file, relative to the case file's directory.
  std::string Path(const json &value, const std::string &path) const;
  std::string InputFile(const json &value, const std::string &path) const;

  std::map<int, MaterialSpec> Materials(const json &value) const;
  InitialSpec Initial(const json &value) const;
  std::vector<BoundarySpec> Boundary(const json &value) const;
  BoundarySpec BoundaryEntry(const json &value, const std::string &path) const;
  ReportSpec Report(const json &value, const std::string &path,
                    std::initializer_list<const char *> keys) const;
  StopSpec Stop(const json &value) const;
  SolverSpec Solver(const json &value) const;
  OutputSpec Output(const json &value) const;
  CouplingSpec Coupling(const json &value) const;
  std::vector<std::string> DataNames(const json &value, const std::string &path,
                                     std::size_t count) const;

  std::string _file;
  std::filesystem::path _dir;
};

json CaseReader::Parse() const
{
  const std::string text = fem::ReadInputFile(_file, "case file", max_case_file_bytes);
  try {
    std::string duplicate;
    json root = ParseCaseJson(text, duplicate);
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
  if (!(number > 0.0)) Fail(path, "expected a positive number, found " + value.dump());
  return number;
}

int CaseReader::Integer(const json &value, const std::string &path, int smallest) const
{
  if (!value.is_number_integer())
    Fail(path, "expected an integer, found " + (value.is_number() ? value.dump() : type_name(value)));
  const long long number = value.get<long long>();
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

int CaseReader::SubdomainNumber(const std::string &key, const std::string &path) const
{
  std::size_t used = 0;
  long number = -1;
  try {
    number = std::stol(key, &used);
  } catch (const std::exception &) {
    used = 0;
  }
  if (used != key.size() || key.empty() || !std::isdigit(static_cast<unsigned char>(key[0])) ||
      number < 1 || number > 1000000)
    Fail(path, "expected a subdomain number of the subdomain file (1, 2, ...) as key, found " +
                   fem::QuotedExcerpt(key));
  return static_cast<int>(number);
}

Expression CaseReader::Formula(const json &value, const std::string &path,
                               const std::vector<std::string> &variables) const
{
  if (value.is_number()) return Expression(Number(value, path));
  if (!value.is_string())
    Fail(path, "expected an expression (a string or a number), found " + type_name(value));
  try {
    return Expression(value.get<std::string>(), variables);
  } catch (const ExpressionError &error) {
    Fail(path, error.what());
  }
}

std::string CaseReader::Path(const json &value, const std::string &path) const
{
  const std::string text = String(value, path);
  if (text.empty()) Fail(path, "expected a file name, found an empty string");
  // The system would take the name as it stands before the NUL.
  if (text.find('\0') != std::string::npos) Fail(path, "a file name cannot hold a NUL character");
  const std::filesystem::path given(text);
  return (given.is_absolute() ? given : (_dir / given)).lexically_normal().string();
}

std::string CaseReader::InputFile(const json &value, const std::string &path) const
{
  const std::string name = Path(value, path);
  // A name the system refuses (too long, say) is no directory and cannot be opened.
  std::error_code refused;
  if (std::filesystem::is_directory(name, refused)) Fail(path, "\"" + name + "\" is a directory, not a file");
  // A device or a pipe would be read without end (/dev/zero) or block, even on opening.
  if (std::filesystem::exists(name, refused) && !std::filesystem::is_regular_file(name, refused))
    Fail(path, "\"" + name + "\" is not a regular file (a device, a pipe or a socket)");
  if (!std::ifstream(name)) Fail(path, "cannot open file \"" + name + "\"");
  return name;
}

std::map<int, MaterialSpec> CaseReader::Materials(const json &value) const
{
  const std::string path = "/materials";
  std::map<int, MaterialSpec> materials;
  for (auto item = Object(value, path).begin(); item != value.end(); ++item) {
    const std::string entry = path + "/" + item.key();
    const int subdomain = SubdomainNumber(item.key(), entry);
    const json &material = Object(item.value(), entry);
    AllowKeys(material, entry, {"conductivity", "heat_capacity"});
    for (const char *key : {"conductivity", "heat_capacity"})
      if (!material.contains(key)) Fail(entry, std::string("missing key \"") + key + "\"");
    materials[subdomain] = {PositiveNumber(material["conductivity"], entry + "/conductivity"),
                            PositiveNumber(material["heat_capacity"], entry + "/heat_capacity")};
  }
  if (materials.empty()) Fail(path, "no material given");
  return materials;
}

InitialSpec CaseReader::Initial(const json &value) const
{
  const std::string path = "/initial";
  AllowKeys(Object(value, path), path, {"value", "file", "subdomains"});
  InitialSpec initial;
  if (value.contains("value")) initial.value = Formula(value["value"], path + "/value", space);
  if (value.contains("file")) initial.file = InputFile(value["file"], path + "/file");
  if (value.contains("subdomains")) {
    const std::string sd_path = path + "/subdomains";
    const json &subdomains = Object(value["subdomains"], sd_path);
    for (auto item = subdomains.begin(); item != subdomains.end(); ++item) {
      const std::string entry = sd_path + "/" + item.key();
      initial.subdomains[SubdomainNumber(item.key(), entry)] = Formula(item.value(), entry, space);
    }
  }
  return initial;
}

std::vector<BoundarySpec> CaseReader::Boundary(const json &value) const
{
  if (!value.is_array()) Fail("/boundary", "expected a list, found " + type_name(value));
  std::vector<BoundarySpec> entries;
  for (std::size_t k = 0; k < value.size(); ++k)
    entries.push_back(BoundaryEntry(value[k], "/boundary/" + std::to_string(k)));
  return entries;
}

BoundarySpec CaseReader::BoundaryEntry(const json &value, const std::string &path) const
{
  Object(value, path);
  BoundarySpec entry;
  entry.key = path;
  for (const char *key : {"where", "type"})
    if (!value.contains(key)) Fail(path, std::string("missing key \"") + key + "\"");

  const std::string where = String(value["where"], path + "/where");
  if (where != "outer") entry.where = Formula(value["where"], path + "/where", space);

  const std::string type = String(value["type"], path + "/type");
  const auto require = [&](const char *key) -> const json & {
    if (!value.contains(key))
      Fail(path, "missing key \"" + std::string(key) + "\" of a " + fem::QuotedExcerpt(type) + " boundary");
    return value[key];
  };
  if (type == "dirichlet") {
    AllowKeys(value, path, {"where", "type", "value"});
    entry.type = BoundaryType::Dirichlet;
    entry.value = Formula(require("value"), path + "/value", space_time);
  } else if (type == "neumann") {
    AllowKeys(value, path, {"where", "type", "flux"});
    entry.type = BoundaryType::Neumann;
    entry.value = Formula(require("flux"), path + "/flux", space_time);
  } else if (type == "robin") {
    AllowKeys(value, path, {"where", "type", "coefficient", "ambient"});
    entry.type = BoundaryType::Robin;
    entry.coefficient = Formula(require("coefficient"), path + "/coefficient", space);
    entry.value = Formula(require("ambient"), path + "/ambient", space_time);
  } else if (type == "coupling") {
    AllowKeys(value, path, {"where", "type"});
    entry.type = BoundaryType::Coupling;
  } else {
    Fail(path + "/type", "unknown boundary type " + fem::QuotedExcerpt(type) + " (expected " +
                             quoted_list({"dirichlet", "neumann", "robin", "coupling"}) + ")");
  }
  return entry;
}

ReportSpec CaseReader::Report(const json &value, const std::string &path,
                              std::initializer_list<const char *> keys) const
{
  AllowKeys(Object(value, path), path, keys);
  for (const char *key : keys)
    if (!value.contains(key)) Fail(path, std::string("missing key \"") + key + "\"");
  return {Integer(value["subdomain"], path + "/subdomain", 1), Number(value["above"], path + "/above")};
}

StopSpec CaseReader::Stop(const json &value) const
{
  StopSpec stop{Report(value, "/stop", {"subdomain", "above", "share"}), 0.0};
  stop.share = Number(value["share"], "/stop/share");
  if (stop.share < 0.0 || stop.share > 100.0)
    Fail("/stop/share", "expected a percentage from 0 to 100, found " + value["share"].dump());
  return stop;
}

SolverSpec CaseReader::Solver(const json &value) const
{
  const std::string path = "/solver";
  AllowKeys(Object(value, path), path, {"method", "start", "tolerance", "max_iterations"});
  SolverSpec solver;
  if (value.contains("method")) {
    const std::string method = String(value["method"], path + "/method");
    if (method == "jacobi") solver.method = SolverMethod::Jacobi;
    else if (method == "cg") solver.method = SolverMethod::CG;
    else if (method == "direct") solver.method = SolverMethod::Direct;
    else
      Fail(path + "/method", "unknown solver " + fem::QuotedExcerpt(method) + " (expected " +
                                 quoted_list({"jacobi", "cg", "direct"}) + ")");
  }
  if (value.contains("start")) {
    const std::string start = String(value["start"], path + "/start");
    if (start != "zero" && start != "previous")
      Fail(path + "/start", "unknown start " + fem::QuotedExcerpt(start) + " (expected " +
                                quoted_list({"zero", "previous"}) + ")");
    solver.control.zero_start = start == "zero";
  }
  if (value.contains("tolerance"))
    solver.control.tolerance = PositiveNumber(value["tolerance"], path + "/tolerance");
  if (value.contains("max_iterations"))
    solver.control.max_iterations = Integer(value["max_iterations"], path + "/max_iterations", 1);
  return solver;
}

OutputSpec CaseReader::Output(const json &value) const
{
  const std::string path = "/output";
  AllowKeys(Object(value, path), path, {"vtk", "every", "history", "final"});
  OutputSpec output;
  if (value.contains("vtk")) output.vtk = Path(value["vtk"], path + "/vtk");
  if (value.contains("every")) output.every = Integer(value["every"], path + "/every", 1);
  if (value.contains("history")) output.history = Path(value["history"], path + "/history");
  if (value.contains("final")) output.final_field = Path(value["final"], path + "/final");
  return output;
}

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

CouplingSpec CaseReader::Coupling(const json &value) const
{
  const std::string path = "/coupling";
  AllowKeys(Object(value, path), path,
            {"participant", "config", "mesh", "condition", "read", "write", "temperature_unit"});
  CouplingSpec coupling;
  if (value.contains("participant")) coupling.participant = String(value["participant"], path + "/participant");
  if (value.contains("mesh")) coupling.mesh = String(value["mesh"], path + "/mesh");
  coupling.config = value.contains("config") ? InputFile(value["config"], path + "/config")
                                             : InputFile("../precice-config.xml", path + "/config");
  if (!value.contains("condition")) Fail(path, "missing key \"condition\"");
  const std::string condition = String(value["condition"], path + "/condition");
  // Default data names: those of the cup case and of preCICE's OpenFOAM adapter.
  if (condition == "dirichlet") {
    coupling.condition = InterfaceCondition::Dirichlet;
    coupling.read = {"Temperature"};
    coupling.write = {"Heat-Flux"};
  } else if (condition == "neumann") {
    coupling.condition = InterfaceCondition::Neumann;
    coupling.read = {"Heat-Flux"};
    coupling.write = {"Temperature"};
  } else if (condition == "robin") {
    coupling.condition = InterfaceCondition::Robin;
    coupling.read = {"Sink-Temperature-Fluid", "Heat-Transfer-Coefficient-Fluid"};
    coupling.write = {"Sink-Temperature-Solid", "Heat-Transfer-Coefficient-Solid"};
  } else if (condition == "none") {
    coupling.condition = InterfaceCondition::None;
    coupling.read = {"Temperature"};
    coupling.write = {"Heat-Flux"};
  } else {
    Fail(path + "/condition", "unknown condition " + fem::QuotedExcerpt(condition) + " (expected " +
                                  quoted_list({"dirichlet", "neumann", "robin", "none"}) + ")");
  }
  const std::size_t count = coupling.condition == InterfaceCondition::Robin ? 2 : 1;
  if (value.contains("read")) coupling.read = DataNames(value["read"], path + "/read", count);
  if (value.contains("write")) coupling.write = DataNames(value["write"], path + "/write", count);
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

CaseDescription CaseReader::Read()
{
  const json root = Parse();
  Object(root, "");
  AllowKeys(root, "", {"mesh", "subdomains", "materials", "initial", "source", "boundary", "time",
                       "stop", "report", "solver", "output", "coupling"});
  for (const char *key : {"mesh", "time"})
    if (!root.contains(key)) Fail("", std::string("missing key \"") + key + "\"");

  CaseDescription c;
  c.file = _file;
  c.mesh = InputFile(root["mesh"], "/mesh");
  if (root.contains("subdomains")) c.subdomains = InputFile(root["subdomains"], "/subdomains");
  c.materials = root.contains("materials") ? Materials(root["materials"]) : BuiltinMaterials();
  if (root.contains("initial")) c.initial = Initial(root["initial"]);
  if (root.contains("source")) c.source = Formula(root["source"], "/source", space_time);
  if (root.contains("boundary")) c.boundary = Boundary(root["boundary"]);

  const json &time = Object(root["time"], "/time");
  AllowKeys(time, "/time", {"step", "end"});
  if (!time.contains("step")) Fail("/time", "missing key \"step\"");
  c.step = PositiveNumber(time["step"], "/time/step");
  if (time.contains("end")) c.end = PositiveNumber(time["end"], "/time/end");

  if (root.contains("stop")) c.stop = Stop(root["stop"]);
  if (root.contains("report")) c.report = Report(root["report"], "/report", {"subdomain", "above"});
  if (c.stop && !c.report) c.report = c.stop->report;
  if (c.stop && (c.report->subdomain != c.stop->report.subdomain ||
                 c.report->above != c.stop->report.above))
    Fail("/report", "names another subdomain or threshold than /stop; the report shows what the "
                    "stop rule decides on");
  if (!c.stop && !c.end)
    Fail("", "the run has no end: give \"end\" in \"time\" or a \"stop\" rule");

  if (root.contains("solver")) c.solver = Solver(root["solver"]);
  if (root.contains("output")) c.output = Output(root["output"]);
  if (root.contains("coupling")) {
    c.coupling = Coupling(root["coupling"]);
    const bool has_interface =
        std::any_of(c.boundary.begin(), c.boundary.end(),
                    [](const BoundarySpec &entry) { return entry.type == BoundaryType::Coupling; });
    if (!has_interface)
      Fail("/coupling", "no boundary entry of type \"coupling\" says where the interface is");
  }
  return c;
}

} // namespace

CaseDescription ReadCaseFile(const std::string &file) { return CaseReader(file).Read(); }
