/*
 * Stores the state of a run as one JSON object and restores it after checking that it belongs to
 * the case at hand. Writer and reader both compute the identity with the same function, so the
 * reader compares the saved one with one made afresh from its own case and mesh. The key strings
 * tie the two sides together: a key changed in WriteCheckpoint, identity or report_json must
 * change in its reader as well.
 */
#include "case_checkpoint.h"

#include "run_error.h"

#include <fem/input_error.h>
#include <fem/input_file.h>
#include <fem/output_file.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <sstream>

using json = nlohmann::json;

namespace {

// Compared as a whole on reading, so changing this text makes checkpoints written before it
// unreadable.
constexpr const char *format_name = "solid-heat checkpoint 1";

// FNV-1a over the bytes of the values: two meshes that differ anywhere, in a
// coordinate's last bit or an element's node, give different digests.
class Digest
{
public:
  // Hashes the values as they lie in memory, so T must be a plain type without padding, and 0.0
  // and -0.0 count as different. Successive calls continue the same hash with nothing in between,
  // so the order of the calls matters.
  template <class T> void Add(const std::vector<T> &values)
  {
    const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
    for (std::size_t k = 0; k < values.size() * sizeof(T); ++k) {
      // The xor comes before the multiplication, as FNV-1a has it; the unsigned product wraps
      // modulo 2^64.
      _hash ^= bytes[k];
      _hash *= 1099511628211ULL;
    }
  }
  std::string Hex() const
  {
    std::ostringstream text;
    // Leading zeros are dropped, which does no harm as the text is only compared for equality.
    text << std::hex << _hash;
    return text.str();
  }

private:
  std::uint64_t _hash = 14695981039346656037ULL;
};

// What a checkpoint must agree with to continue this case.
json identity(const CaseDescription &c, const fem::Mesh &mesh)
{
  Digest digest;
  digest.Add(mesh.GetCoords());
  digest.Add(mesh.GetConnectivity());
  digest.Add(mesh.ElementSubdomains());
  // The JSON library writes a double with enough digits to read the same value back, so mismatch
  // can compare the step exactly.
  return {{"nodes", mesh.Nnodes()},
          {"elements", mesh.Nelems()},
          {"mesh digest", digest.Hex()},
          {"step", c.step},
          {"steady", c.steady},
          {"refine", c.refine},
          {"geometry", c.geometry == fem::Geometry::axisymmetric ? "axisymmetric" : "planar"}};
}

// Why the saved identity is not this case's, or nothing.
std::string mismatch(const json &saved, const json &now)
{
  // The counts come before the digest because they give the more telling message. A missing key
  // makes at() throw, which ReadCheckpoint reports as damage.
  if (saved.at("nodes") != now.at("nodes") || saved.at("elements") != now.at("elements"))
    return "it was saved on a mesh of " + saved.at("nodes").dump() + " nodes and " +
           saved.at("elements").dump() + " elements, and this case's mesh has " + now.at("nodes").dump() +
           " nodes and " + now.at("elements").dump() + " elements";
  if (saved.at("mesh digest") != now.at("mesh digest"))
    return "it was saved on another mesh (its nodes, elements or subdomains differ)";
  for (const char *key : {"step", "steady", "refine", "geometry"})
    if (saved.at(key) != now.at(key))
      return std::string("it was saved with \"") + key + "\" " + saved.at(key).dump() +
             ", and this case has " + now.at(key).dump();
  return "";
}

json report_json(const FieldReport &r)
{
  return {{"t_start", r.t_start}, {"t", r.t},       {"average", r.average}, {"share_above", r.share_above},
          {"min", r.statistics.min}, {"mean", r.statistics.mean}, {"max", r.statistics.max}};
}

// The inverse of report_json, which flattens the statistics into the same object. A value that is
// not finite is saved as null, and reading null as a number throws.
FieldReport report_of(const json &j)
{
  FieldReport r;
  r.t_start = j.at("t_start");
  r.t = j.at("t");
  r.average = j.at("average");
  r.share_above = j.at("share_above");
  r.statistics.min = j.at("min");
  r.statistics.mean = j.at("mean");
  r.statistics.max = j.at("max");
  return r;
}

} // namespace

void WriteCheckpoint(const CaseDescription &c, const fem::Mesh &mesh, const RunState &state)
{
  const OutputPositions &out = state.output;
  const json saved = {{"format", format_name},
                      {"case", identity(c, mesh)},
                      {"t", state.t},
                      {"steps", out.steps},
                      {"report", report_json(state.report)},
                      {"capped steps", state.capped_steps},
                      {"unconverged steps", state.unconverged_steps},
                      {"solve seconds", state.solve_seconds},
                      {"history bytes", out.history_bytes},
                      {"last vtk step", out.last_vtk_step},
                      {"vtk times", out.vtk_times},
                      {"vtk files", out.vtk_files},
                      {"field", state.u}};
  // Callers are promised a RunError, so the library's own exception is translated here.
  try {
    fem::WriteFileAtomically(c.output.checkpoint, saved.dump() + "\n");
  } catch (const fem::OutputError &error) {
    throw RunError(error.what());
  }
}

RunState ReadCheckpoint(const CaseDescription &c, const fem::Mesh &mesh)
{
  const std::string &file = c.output.checkpoint;
  // A state holds the field and the series' names: a few dozen bytes a node.
  const std::uintmax_t max_bytes = (1u << 20) + 64 * static_cast<std::uintmax_t>(mesh.Nnodes());
  // The limit grows with the mesh: 100000 nodes allow 1048576 + 6400000 = 7448576 bytes. It is
  // computed in the wide type, so that the product cannot overflow an int.
  const std::string text = fem::ReadInputFile(file, "checkpoint", max_bytes);
  json saved;
  // Parsing has its own handler so that text that is not JSON gets another message than JSON with
  // missing or mistyped values.
  try {
    saved = json::parse(text);
  } catch (const json::exception &) {
    throw fem::InputError(file, "", "is no checkpoint of solid-heat (not valid JSON; a run "
                                    "stopped while writing it leaves its last complete state in place)");
  }
  try {
    // The test for an object comes first because value() throws on anything else.
    if (!saved.is_object() || saved.value("format", "") != format_name)
      throw fem::InputError(file, "", std::string("is no checkpoint of solid-heat (expected \"format\": \"") +
                                          format_name + "\")");
    // Checked before the state is read, so that a checkpoint of another case is reported as such
    // and not as damaged.
    const std::string why = mismatch(saved.at("case"), identity(c, mesh));
    if (!why.empty())
      throw fem::InputError(file, "", "does not belong to the case " + c.file + ": " + why);
    RunState state;
    state.t = saved.at("t");
    state.u = saved.at("field").get<std::vector<double>>();
    state.report = report_of(saved.at("report"));
    state.capped_steps = saved.at("capped steps");
    state.unconverged_steps = saved.at("unconverged steps");
    state.solve_seconds = saved.at("solve seconds");
    OutputPositions &out = state.output;
    out.steps = saved.at("steps");
    out.last_vtk_step = saved.at("last vtk step");
    out.history_bytes = saved.at("history bytes");
    out.vtk_times = saved.at("vtk times").get<std::vector<double>>();
    out.vtk_files = saved.at("vtk files").get<std::vector<std::string>>();
    // Valid types do not yet make a usable state: the field needs one value per node, and each VTK
    // time its file.
    if (static_cast<int>(state.u.size()) != mesh.Nnodes() || out.vtk_times.size() != out.vtk_files.size() ||
        out.steps < 0)
      throw fem::InputError(file, "", "is a damaged checkpoint (its field or series do not fit the case)");
    return state;
  } catch (const json::exception &error) {
    throw fem::InputError(file, "", std::string("is a damaged checkpoint: ") + error.what());
  }
}
