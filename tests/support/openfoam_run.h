#pragma once
// Helpers of the tests that run the OpenFOAM fluid case through
// case/run-openfoam: what the run needs (and why it cannot happen here), the
// script's command line, and the tables the fluid's function objects write.
#include "test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

// The word quoted for the shell.
inline std::string shell_word(const std::string &word)
{
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Exit status of a shell command, -1 when it did not exit.
inline int shell_status(const std::string &command)
{
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment file tools/prepare-openfoam.sh writes (OPENFOAM_ENV overrides it).
inline std::string openfoam_env()
{
  const char *env = std::getenv("OPENFOAM_ENV");
  return env ? env : "/opt/openfoam-src/openfoam-env.sh";
}

// Exit status of a shell command run with OpenFOAM's environment.
inline int openfoam_shell_status(const std::string &command)
{
  return shell_status("bash -c " + shell_word("source " + shell_word(openfoam_env()) + " && " + command) +
                      " > /dev/null 2>&1");
}

// Why the fluid case cannot run here, or empty: OpenFOAM, a way to run it
// unprivileged, and the #codeStream library (or wmake to build it).
inline std::string missing_openfoam()
{
  const std::string env = openfoam_env();
  if (!std::filesystem::exists(env))
    return "no OpenFOAM environment " + env + " (tools/prepare-openfoam.sh makes it)";
  if (openfoam_shell_status("command -v blockMesh buoyantPimpleFoam foamDictionary") != 0)
    return "OpenFOAM's programs are not installed (tools/prepare-openfoam.sh installs them)";
  if (geteuid() == 0 && shell_status("command -v setpriv > /dev/null") != 0)
    return "running as root without setpriv to run OpenFOAM as an unprivileged user";
  bool plugin_built = false;
  const std::filesystem::path plugin_dir = std::filesystem::path(FEM_BINARY_DIR) / "plugin";
  if (std::filesystem::is_directory(plugin_dir))
    for (const auto &entry : std::filesystem::directory_iterator(plugin_dir))
      plugin_built = plugin_built || entry.path().filename().string().rfind("libcodeStream_", 0) == 0;
  if (!plugin_built && openfoam_shell_status("command -v wmake") != 0)
    return "no #codeStream library in " + plugin_dir.string() + " and no wmake to build it";
  return "";
}

// Why the fluid cannot couple here, or empty: preCICE's OpenFOAM adapter,
// built by hand into FOAM_USER_LIBBIN.
inline std::string missing_adapter()
{
  if (openfoam_shell_status("test -f \"$FOAM_USER_LIBBIN/libpreciceAdapterFunctionObject.so\"") != 0)
    return "preCICE's OpenFOAM adapter is not built into FOAM_USER_LIBBIN (doc/openfoam.md: building it by hand)";
  return "";
}

// Runs case/run-openfoam with the arguments in run_dir (made reachable for
// the unprivileged user the fluid runs as), bounded by limit seconds, after
// the variable assignments; its output goes to the file out. Returns the
// script's exit status.
inline int run_openfoam(const std::string &arguments, const std::filesystem::path &run_dir,
                        const std::filesystem::path &out, int limit, const std::string &assignments = "")
{
  std::filesystem::permissions(run_dir.parent_path(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_exec |
                                                          std::filesystem::perms::others_read |
                                                          std::filesystem::perms::others_exec);
  return shell_status(assignments + " RUN_DIR=" + shell_word(run_dir.string()) + " BUILD_DIR=" + shell_word(FEM_BINARY_DIR) +
                      " RUN_OPENFOAM_TIMEOUT=" + std::to_string(limit) + " " +
                      shell_word(FEM_SOURCE_DIR "/case/run-openfoam") + " " + arguments + " > " +
                      shell_word(out.string()) + " 2>&1");
}

// Column `column` of a table of OpenFOAM's postProcessing (first column the
// time, # comments) by time. A time written more than once (the iterations
// of a coupling window) keeps its last line, the one the coupling settled on.
inline std::map<double, double> settled_values(const std::filesystem::path &table, int column)
{
  std::map<double, double> values;
  std::istringstream lines(file_contents(table));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double t = 0, v = 0;
    fields >> t;
    for (int c = 1; c <= column; ++c) fields >> v;
    if (fields) values[t] = v;
  }
  return values;
}
