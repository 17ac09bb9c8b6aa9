/*
 * Tests a case for mistakes and names the offending key in the error. The Require functions return
 * silently when the case passes and throw otherwise; WarnAboutUnusedMaterials only prints. No
 * function keeps state or relies on another having run, but RequireCouplingInterface needs the
 * boundary layout and interface built beforehand, and RequireStepAdvances takes the current step
 * number and time of a run. The file checks rest on same_file and in_vtk_series, which both
 * compare paths through normalised.
 */
#include "case_checks.h"

#include "coupling_config.h"
#include "coupling.h"
#include "run_error.h"
#include <fem/input_error.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file of the run under the key that names it.
struct NamedFile {
  // The place named in error messages: a key of the case, or plain words for the case file itself,
  // which has none.
  std::string key;
  std::string path;
};

// Links are resolved in the part of the path that exists and the rest is tidied by its text, so an
// output not yet written can be compared too. If resolving fails, only the text is tidied and
// links stay as they are.
fs::path normalised(const std::string &path)
{
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
  return error ? fs::absolute(path).lexically_normal() : canonical;
}

bool same_file(const std::string &a, const std::string &b)
{
  std::error_code error;
  // Comparing by identity also finds hard links, which no comparison of paths reveals. It needs
  // both files to exist.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return normalised(a) == normalised(b);
}

// Whether file is one of the series "<prefix>_<digits>.vtu".
bool in_vtk_series(const std::string &file, const std::string &prefix)
{
  const std::string name = normalised(file).string();
  const std::string start = normalised(prefix).string() + "_";
  const std::string end = ".vtu";
  // The extra 1 demands at least one digit: for the prefix "out", "out_0001.vtu" belongs to the
  // series and "out_.vtu" does not. Testing the length first also keeps start and end from
  // overlapping in the name.
  if (name.size() < start.size() + end.size() + 1 || name.compare(0, start.size(), start) != 0 ||
      name.compare(name.size() - end.size(), end.size(), end) != 0)
    return false;
  return std::all_of(name.begin() + start.size(), name.end() - end.size(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// RequireSeparateFiles protects just the files listed here, so a new kind of input must be added
// to be covered.
std::vector<NamedFile> inputs_of(const CaseDescription &c)
{
  std::vector<NamedFile> inputs = {{"the case file", c.file}, {"/mesh", c.mesh}};
  if (!c.subdomains.empty()) inputs.push_back({"/subdomains", c.subdomains});
  if (!c.initial.file.empty()) inputs.push_back({"/initial/file", c.initial.file});
  if (c.coupling) inputs.push_back({"/coupling/config", c.coupling->config});
  return inputs;
}

// The single files the outputs write (the VTK series aside).
std::vector<NamedFile> outputs_of(const OutputSettings &out)
{
  std::vector<NamedFile> outputs;
  if (!out.history.empty()) outputs.push_back({"/output/history", out.history});
  if (!out.final_field.empty()) outputs.push_back({"/output/final", out.final_field});
  // The setting is a prefix: "heat" stands for the collection "heat.pvd", while the numbered files
  // are matched by in_vtk_series.
  if (!out.vtk.empty()) outputs.push_back({"/output/vtk", out.vtk + ".pvd"});
  if (!out.checkpoint.empty()) outputs.push_back({"/output/checkpoint/file", out.checkpoint});
  return outputs;
}

std::string quoted(const std::string &path) { return "\"" + path + "\""; }

// The data the configuration lets the participant access on the mesh, quoted.
std::string data_on_mesh(const std::set<std::pair<std::string, std::string>> &access,
                         const std::string &mesh)
{
  std::string names;
  // The pairs are (mesh, data) in a sorted set, so the names come out in a fixed, sorted order.
  for (const auto &[on, data] : access)
    if (on == mesh) names += (names.empty() ? "" : ", ") + quoted(data);
  return names.empty() ? "nothing" : names;
}

} // namespace

void RequireCouplingInterface(const CaseDescription &c, const BoundaryLayout &layout,
                              const CouplingInterface &interface)
{
  if (!c.coupling || !interface.nodes.empty()) return;
  // That the interface is empty is already settled; the loop only looks for the first coupling
  // entry, whose key the error names.
  for (std::size_t k = 0; k < c.boundary.size(); ++k) {
    if (c.boundary[k].type != BoundaryType::Coupling) continue;
    throw InputError(c.file, c.boundary[k].key,
                     "the coupling interface is empty: the entries of type \"coupling\" apply "
                     "to no outer edge (" + std::to_string(layout.Nedges()) +
                         " outer edges, none selected, or earlier entries take them)");
  }
}

void RequireSeparateFiles(const CaseDescription &c)
{
  const std::vector<NamedFile> outputs = outputs_of(c.output);
  const std::vector<NamedFile> inputs = inputs_of(c);
  std::error_code error;
  // With an error code given, a path that does not exist yet simply counts as no directory instead
  // of throwing.
  for (const NamedFile &out : outputs)
    if (fs::is_directory(out.path, error))
      throw InputError(c.file, out.key, quoted(out.path) + " is a directory; expected a file name");
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const NamedFile &out = outputs[k];
    // Comparing with earlier outputs only takes each pair once and blames the later key.
    for (std::size_t j = 0; j < k; ++j)
      if (same_file(out.path, outputs[j].path))
        throw InputError(c.file, out.key,
                         quoted(out.path) + " is also the file of " + outputs[j].key +
                             "; each output needs a file of its own");
    if (!c.output.vtk.empty() && out.key != "/output/vtk" && in_vtk_series(out.path, c.output.vtk))
      throw InputError(c.file, out.key,
                       quoted(out.path) + " is a file of the VTK series of /output/vtk; each "
                                          "output needs a file of its own");
    for (const NamedFile &in : inputs)
      if (same_file(out.path, in.path))
        throw InputError(c.file, out.key,
                         quoted(out.path) + " is the run's input " + in.key +
                             "; an output must not overwrite an input");
  }
  if (c.output.vtk.empty()) return;
  // The numbered files are not among the outputs above, so the inputs need this comparison of
  // their own.
  for (const NamedFile &in : inputs)
    if (in_vtk_series(in.path, c.output.vtk))
      throw InputError(c.file, "/output/vtk",
                       "the VTK series would overwrite the run's input " + in.key + " (" +
                           quoted(in.path) + ")");
}

void RequireConditionOfConfiguration(const CaseDescription &c)
{
  if (!c.coupling) return;
  const CouplingSettings &settings = *c.coupling;
  const ParticipantConfiguration config = read_participant_declarations(settings.config, settings.participant);
  // Serves both directions: verb "read" gives "reads" in the sentence and also the key "read"
  // suggested at its end. Data the configuration declares beyond the condition's needs is
  // accepted.
  const auto require = [&](const std::vector<std::string> &names,
                           const std::set<std::pair<std::string, std::string>> &access,
                           const char *verb, const char *tag) {
    for (const std::string &name : names) {
      // The mesh is part of the lookup, so the same data name declared on another mesh does not
      // count.
      if (access.count({settings.mesh, name})) continue;
      throw InputError(c.file, "/coupling",
                       std::string("the condition ") + quoted(settings.condition) + " " +
                           verb + "s " + quoted(name) + " on mesh " + quoted(settings.mesh) +
                           ", but participant " + quoted(settings.participant) + " of " +
                           quoted(settings.config) + " " + verb + "s " + data_on_mesh(access, settings.mesh) +
                           " there (" + tag + "); give the condition that fits the configuration, "
                           "or its data names in \"" + verb + "\"");
    }
  };
  require(settings.read, config.read_data, "read", "<read-data>");
  require(settings.write, config.write_data, "write", "<write-data>");
}

void RequireBoundedStepCount(const CaseDescription &c)
{
  if (!c.end) return;
  // The factor absorbs rounding in the division: a quotient of 10.000000000000002 falls just below
  // 10 and is rounded up to 10 steps, not 11.
  const double steps = std::ceil(*c.end / c.step * (1.0 - 1e-12));
  // A step so small that the quotient overflows to infinity also exceeds the limit and goes on to
  // the error.
  if (!(steps > static_cast<double>(max_run_steps))) return;
  std::ostringstream what;
  what << "steps of " << c.step << " s to the end at " << *c.end << " s make ";
  // Large counts stay floating point because converting a double beyond the range of long long is
  // undefined. Below that the integer reads better: 2500000000 instead of 2.5e+09.
  if (steps < 1e18) what << static_cast<long long>(steps);
  else what << steps;
  what << " steps; more than " << max_run_steps << " cannot be meant";
  throw InputError(c.file, "/time/step", what.str());
}

// Step max_run_steps itself is still allowed. The second test catches a step lost to rounding: at
// t = 1e9 neighbouring doubles lie about 1.2e-7 apart, so adding 1e-8 leaves t unchanged and the
// run would never get further in time.
void RequireStepAdvances(long long step, double t, double dt)
{
  std::ostringstream what;
  if (step > max_run_steps)
    what << "step " << step << " (at t = " << t << " s) is beyond the " << max_run_steps
         << " steps a run may take; the run stops";
  else if (t + dt == t)
    what << "step " << step << " of " << dt << " s no longer advances the time t = " << t
         << " s; the run stops";
  else
    return;
  throw RunError(what.str());
}

void WarnAboutUnusedMaterials(const CaseDescription &c, const Mesh &mesh)
{
  const std::map<int, MaterialSettings> builtin = BuiltinMaterials();
  const auto same = [](const MaterialSettings &a, const MaterialSettings &b) {
    return a.conductivity == b.conductivity && a.heat_capacity == b.heat_capacity;
  };
  // Materials equal to the built-in ones are taken as not given by the case, and no warning is
  // due. The four-iterator form also compares the lengths, so one additional material is enough to
  // go on.
  if (std::equal(c.materials.begin(), c.materials.end(), builtin.begin(), builtin.end(),
                 [&](const auto &a, const auto &b) { return a.first == b.first && same(a.second, b.second); }))
    return;
  const std::vector<int> &subdomains = mesh.ElementSubdomains();
  const std::set<int> present(subdomains.begin(), subdomains.end());
  for (const auto &[subdomain, material] : c.materials) {
    // The case counts subdomains from 1 and the mesh from 0: material 3 is looked up as subdomain
    // 2, while the warning keeps the case's number.
    if (present.count(subdomain - 1)) continue;
    std::cerr << "solid-heat: warning: " << c.file << ": /materials/" << subdomain
              << ": the mesh has no element in subdomain " << subdomain
              << "; the material is not used" << std::endl;
  }
}
