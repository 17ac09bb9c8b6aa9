#pragma once
// What a preCICE v3 configuration file declares for one participant: its
// meshes and data and the time rules of the coupling scheme it takes part in.
#include <map>
#include <set>
#include <string>
#include <utility>

struct ParticipantConfiguration
{
  std::string file;                               // the configuration file, as given
  std::string participant;                        // the participant's name
  int participant_line = 0;                       // line of its <participant> element
  std::map<std::string, int> mesh_dimensions;     // every mesh it provides or receives
  std::set<std::string> provided_meshes;          // the meshes it defines the vertices of
  std::set<std::pair<std::string, std::string>> mesh_data;  // (mesh, data) on the meshes it uses
  std::set<std::string> vector_data;              // declared <data:vector> names (others are scalar)
  std::set<std::pair<std::string, std::string>> read_data;  // (mesh, data) it reads
  std::set<std::pair<std::string, std::string>> write_data; // (mesh, data) it writes
  double time_window_size = 0.0;                  // fixed window length of its coupling scheme
  double max_time = -1.0;                         // end of the run in time, negative when not set
  int max_time_windows = -1;                      // end of the run in windows, negative when not set
};

// Reads the file and what it declares for the participant; throws CouplingError
// "<file>:<line>: <what is wrong or missing>" when the file cannot be read, is not
// well-formed XML, or does not declare a consistent participant in exactly one
// coupling scheme with a fixed time-window size and an end.
ParticipantConfiguration read_participant_configuration(const std::string &file,
                                                        const std::string &participant);

// What the file declares for the participant (meshes, data read and written),
// with the checks of read_participant_configuration on them but none of the
// coupling scheme: for checking a case against a configuration that preCICE
// itself will run.
ParticipantConfiguration read_participant_declarations(const std::string &file,
                                                       const std::string &participant);
