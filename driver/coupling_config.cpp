/*
 * Turns a preCICE XML configuration into the settings of one participant, and stops with a file
 * and line at the first thing missing or inconsistent. Names are resolved in dependency order:
 * declared data, then the meshes that use them, then the participant's meshes, then what it reads
 * and writes, each step looking up names gathered by the ones before. One entry point ends there;
 * the other goes on to find the participant's coupling scheme and read its window and end. Nodes
 * are handles into the XML document, so each entry point keeps the document alive until its result
 * is complete.
 */
#include "coupling_config.h"

#include "coupling.h"
#include <fem/input_error.h>
#include <fem/input_file.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A preCICE configuration of a few participants fits in kilobytes.
constexpr std::uintmax_t max_configuration_bytes = 16u << 20;

// The text of the file, kept to turn the parser's byte offsets into line numbers.
class ConfigurationText
{
public:
  ConfigurationText(const std::string &file) : _file(file)
  {
    try {
      _text = fem::ReadInputFile(file, "coupling configuration", max_configuration_bytes);
    } catch (const InputError &error) {
      // Rethrown with the same message, so that a file that cannot be read reaches the caller as
      // the same exception type as one with wrong contents.
      throw CouplingError(error.what());
    }
  }

  const std::string &text() const { return _text; }

  int line_at(std::ptrdiff_t offset) const
  {
    if (offset < 0) return 0;
    offset = std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(_text.size()));
    // A line ends with a line feed, a carriage return and line feed, or a
    // carriage return alone (files of old Mac editors).
    int line = 1;
    for (std::ptrdiff_t k = 0; k < offset; ++k)
      if (_text[k] == '\n' || (_text[k] == '\r' && (k + 1 == static_cast<std::ptrdiff_t>(_text.size()) ||
                                                      _text[k + 1] != '\n')))
        ++line;
    return line;
  }

  int line_of(const pugi::xml_node &node) const { return line_at(node.offset_debug()); }

  [[noreturn]] void fail(int line, const std::string &what) const
  {
    throw CouplingError(_file + ":" + std::to_string(line) + ": " + what);
  }

  [[noreturn]] void fail(const pugi::xml_node &node, const std::string &what) const
  {
    fail(line_of(node), what);
  }

  // Only a missing attribute fails here. One written as name="" comes back as an empty string,
  // which the number readers below have to reject themselves.
  std::string required_attribute(const pugi::xml_node &node, const char *name) const
  {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) fail(node, "<" + std::string(node.name()) + "> has no " + name + " attribute");
    return attribute.value();
  }

  double number_attribute(const pugi::xml_node &node, const char *name) const
  {
    std::string value = required_attribute(node, name);
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // value fail.
    errno = 0;
    double number = std::strtod(value.c_str(), &end);
    // The whole value has to be consumed: "0.5s" stops at the s. An empty value needs its own test
    // because end then already points at the terminator, and isfinite turns away "inf" and "nan",
    // which strtod accepts.
    if (value.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(number))
      fail(node, "<" + std::string(node.name()) + " " + name + "=\"" + value +
                     "\"> is not a number");
    return number;
  }

  int integer_attribute(const pugi::xml_node &node, const char *name) const
  {
    std::string value = required_attribute(node, name);
    char *end = nullptr;
    errno = 0;
    long number = std::strtol(value.c_str(), &end, 10);
    // The limit of a billion either way fits a 32-bit int, so the cast below loses nothing where
    // long is wider. A value such as "2.0" fails earlier, as strtol stops at the point.
    if (value.empty() || *end != '\0' || errno == ERANGE || number > 1000000000L ||
        number < -1000000000L)
      fail(node, "<" + std::string(node.name()) + " " + name + "=\"" + value +
                     "\"> is not an integer");
    return static_cast<int>(number);
  }

private:
  std::string _file;
  std::string _text;
};

// A checked <mesh> element. Its node is kept so that an error found later, while reading a
// participant, can still point at the line of the mesh.
struct MeshDeclaration
{
  pugi::xml_node node;
  int dimensions;
  std::set<std::string> used_data;
};

bool starts_with(const std::string &text, const std::string &prefix)
{
  // A text shorter than the prefix compares as different, because compare cuts the length to what
  // is there.
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

std::string undeclared_data(const std::string &data)
{
  return "data " + quoted(data) + " is not declared (expected <data:scalar name=" + quoted(data) +
         "/> or <data:vector name=" + quoted(data) + "/>)";
}

// A scheme names its participants either as a pair, first and second, or one by one in
// <participant> elements, so both forms are searched.
bool takes_part(const pugi::xml_node &scheme, const std::string &participant)
{
  for (pugi::xml_node pair : scheme.children("participants"))
    if (participant == pair.attribute("first").value() ||
        participant == pair.attribute("second").value())
      return true;
  for (pugi::xml_node member : scheme.children("participant"))
    if (participant == member.attribute("name").value()) return true;
  return false;
}

std::map<std::string, MeshDeclaration> read_meshes(const ConfigurationText &text,
                                                   const pugi::xml_node &root,
                                                   const std::set<std::string> &declared_data)
{
  std::map<std::string, MeshDeclaration> meshes;
  for (pugi::xml_node mesh : root.children("mesh")) {
    std::string name = text.required_attribute(mesh, "name");
    int dimensions = text.integer_attribute(mesh, "dimensions");
    if (dimensions != 2 && dimensions != 3)
      text.fail(mesh, "mesh " + quoted(name) + " has dimensions " + std::to_string(dimensions) +
                          ", expected 2 or 3");
    MeshDeclaration declaration{mesh, dimensions, {}};
    for (pugi::xml_node use : mesh.children("use-data")) {
      std::string data = text.required_attribute(use, "name");
      if (!declared_data.count(data)) text.fail(use, undeclared_data(data));
      declaration.used_data.insert(data);
    }
    // emplace keeps the first entry and returns false for a repeated name. As this comes after the
    // mesh's own checks, a fault inside the second declaration is reported before the repetition.
    if (!meshes.emplace(name, declaration).second)
      text.fail(mesh, "mesh " + quoted(name) + " is declared twice");
  }
  return meshes;
}

pugi::xml_node find_participant(const ConfigurationText &text, const pugi::xml_node &root,
                                const std::string &participant)
{
  // An empty handle tests false, so it marks that nothing has been found yet. The search goes on
  // after a match, so that a second declaration is noticed and reported at its own line.
  pugi::xml_node found;
  for (pugi::xml_node node : root.children("participant")) {
    if (participant != node.attribute("name").value()) continue;
    if (found) text.fail(node, "participant " + quoted(participant) + " is declared twice");
    found = node;
  }
  if (!found)
    text.fail(root, "participant " + quoted(participant) + " is not declared (expected <participant name=" +
                        quoted(participant) + "> in <precice-configuration>)");
  return found;
}

// The participant's <read-data> or <write-data> entries, checked against the declarations.
std::set<std::pair<std::string, std::string>>
read_data_access(const ConfigurationText &text, const pugi::xml_node &participant,
                 const char *tag, const std::set<std::string> &declared_data,
                 const std::map<std::string, MeshDeclaration> &meshes,
                 const std::map<std::string, int> &used_meshes)
{
  std::set<std::pair<std::string, std::string>> access;
  for (pugi::xml_node node : participant.children(tag)) {
    std::string data = text.required_attribute(node, "name");
    std::string mesh = text.required_attribute(node, "mesh");
    if (!declared_data.count(data)) text.fail(node, undeclared_data(data));
    // The used meshes were looked up among the declarations when they were collected, so once this
    // test passes, meshes.at cannot throw.
    if (!used_meshes.count(mesh))
      text.fail(node, "participant " + quoted(participant.attribute("name").value()) +
                          " does not use mesh " + quoted(mesh) + " (expected <provide-mesh name=" +
                          quoted(mesh) + "/> or <receive-mesh name=" + quoted(mesh) + " from=\"...\"/>)");
    // Reported at the <mesh> element and not at the read or write entry, since the missing
    // <use-data> belongs there.
    if (!meshes.at(mesh).used_data.count(data))
      text.fail(meshes.at(mesh).node, "mesh " + quoted(mesh) + " does not use data " + quoted(data) +
                                          " (expected <use-data name=" + quoted(data) + "/>)");
    access.emplace(mesh, data);
  }
  return access;
}

// Fills in the window size and the end of the run. At least one of the two ends must be given and
// both may be; one that is absent keeps its negative default, by which it can be told apart.
void read_time_rules(const ConfigurationText &text, const pugi::xml_node &scheme,
                     ParticipantConfiguration &configuration)
{
  std::string scheme_tag = "<" + std::string(scheme.name()) + ">";
  pugi::xml_node window = scheme.child("time-window-size");
  if (!window) text.fail(scheme, scheme_tag + " has no <time-window-size value=\"...\"/>");
  std::string method = window.attribute("method").value();
  // An absent method attribute reads as an empty string and counts as fixed.
  if (!method.empty() && method != "fixed")
    text.fail(window, "<time-window-size method=\"" + method +
                          "\"> lets a peer choose the window; without preCICE the window needs a fixed value");
  configuration.time_window_size = text.number_attribute(window, "value");
  // The bound is 1e-14 and not 0, so a window of 1e-15 is turned away along with zero and negative
  // ones.
  if (configuration.time_window_size < 1e-14)
    text.fail(window, "<time-window-size> must be positive");

  pugi::xml_node max_time = scheme.child("max-time");
  pugi::xml_node max_windows = scheme.child("max-time-windows");
  if (!max_time && !max_windows)
    text.fail(scheme, scheme_tag + " has no end (expected <max-time value=\"...\"/> or "
                                   "<max-time-windows value=\"...\"/>)");
  if (max_time) {
    configuration.max_time = text.number_attribute(max_time, "value");
    if (configuration.max_time <= 0.0) text.fail(max_time, "<max-time> must be positive");
  }
  if (max_windows) {
    configuration.max_time_windows = text.integer_attribute(max_windows, "value");
    if (configuration.max_time_windows <= 0)
      text.fail(max_windows, "<max-time-windows> must be positive");
  }
}

} // namespace

namespace {

// What the file declares for the participant: its meshes and the data it
// reads and writes, without the coupling scheme.
ParticipantConfiguration read_declarations(const ConfigurationText &text, const pugi::xml_node &root,
                                           const std::string &file, const std::string &participant)
{
  ParticipantConfiguration configuration;
  configuration.file = file;
  configuration.participant = participant;

  std::set<std::string> declared_data;
  // The type is part of the tag, so all children are walked and other elements skipped. Scalars
  // and vectors share one set of names, so the same name declared once as each is a repetition
  // too.
  for (pugi::xml_node data : root.children()) {
    std::string tag = data.name();
    if (tag != "data:scalar" && tag != "data:vector") continue;
    std::string name = text.required_attribute(data, "name");
    if (!declared_data.insert(name).second) text.fail(data, "data " + quoted(name) + " is declared twice");
    if (tag == "data:vector") configuration.vector_data.insert(name);
  }
  std::map<std::string, MeshDeclaration> meshes = read_meshes(text, root, declared_data);

  pugi::xml_node node = find_participant(text, root, participant);
  configuration.participant_line = text.line_of(node);
  // Both kinds of mesh go into mesh_dimensions, whose keys then serve as the set of used meshes
  // for read_data_access; this loop therefore has to run before the reads and writes are checked.
  for (const char *tag : {"provide-mesh", "receive-mesh"})
    for (pugi::xml_node use : node.children(tag)) {
      std::string mesh = text.required_attribute(use, "name");
      if (!meshes.count(mesh))
        text.fail(use, "mesh " + quoted(mesh) + " is not declared (expected <mesh name=" + quoted(mesh) +
                           " dimensions=\"2\"> in <precice-configuration>)");
      configuration.mesh_dimensions[mesh] = meshes.at(mesh).dimensions;
      // Takes all data the mesh carries, whether or not this participant reads or writes them.
      for (const std::string &data : meshes.at(mesh).used_data) configuration.mesh_data.emplace(mesh, data);
      if (std::string(tag) == "provide-mesh") configuration.provided_meshes.insert(mesh);
    }
  configuration.read_data = read_data_access(text, node, "read-data", declared_data, meshes,
                                             configuration.mesh_dimensions);
  configuration.write_data = read_data_access(text, node, "write-data", declared_data, meshes,
                                              configuration.mesh_dimensions);
  return configuration;
}

// The parsed document's root element <precice-configuration>.
pugi::xml_node configuration_root(const ConfigurationText &text, pugi::xml_document &document)
{
  pugi::xml_parse_result parsed = document.load_buffer(text.text().data(), text.text().size());
  if (!parsed) text.fail(text.line_at(parsed.offset), std::string("not well-formed XML: ") + parsed.description());
  pugi::xml_node root = document.document_element();
  if (std::string(root.name()) != "precice-configuration")
    text.fail(root, "expected the root element <precice-configuration>, found <" +
                        std::string(root.name()) + ">");
  return root;
}

} // namespace

// The time fields keep their defaults here, and a participant that is in no coupling scheme, or in
// several, passes.
ParticipantConfiguration read_participant_declarations(const std::string &file,
                                                       const std::string &participant)
{
  ConfigurationText text(file);
  pugi::xml_document document;
  return read_declarations(text, configuration_root(text, document), file, participant);
}

ParticipantConfiguration read_participant_configuration(const std::string &file,
                                                        const std::string &participant)
{
  ConfigurationText text(file);
  pugi::xml_document document;
  pugi::xml_node root = configuration_root(text, document);
  ParticipantConfiguration configuration = read_declarations(text, root, file, participant);

  pugi::xml_node scheme;
  // The kind of scheme follows the colon, as in coupling-scheme:serial-explicit, so tags are
  // matched by prefix. Schemes between other participants are skipped, and the loop runs to the
  // end so that a second match is an error and not silently ignored.
  for (pugi::xml_node candidate : root.children()) {
    if (!starts_with(candidate.name(), "coupling-scheme:") || !takes_part(candidate, participant))
      continue;
    if (scheme)
      text.fail(candidate, "participant " + quoted(participant) +
                               " takes part in a second coupling scheme; without preCICE only one is followed");
    scheme = candidate;
  }
  if (!scheme)
    text.fail(root, "participant " + quoted(participant) +
                        " takes part in no coupling scheme (expected <coupling-scheme:...> with "
                        "<participants first=\"...\" second=\"...\"/> naming it)");
  read_time_rules(text, scheme, configuration);
  return configuration;
}
