#pragma once
// Helpers of the plug-in's tests: scratch directories, shell commands, and
// running OpenFOAM's programs in an environment of their own.

#include <filesystem>
#include <string>

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Exit status and standard output of a finished command.
struct CommandResult
{
    int status;
    std::string output;
};

// Runs `command` with /bin/sh and collects its standard output.
CommandResult run_command(const std::string& command);

// `word` quoted for /bin/sh.
std::string quoted(const std::string& word);

// Command prefix that replaces the whole environment by the one OpenFOAM's
// programs and wmake need: project directory `project_dir` (holding etc/),
// build options `wm_options`, home `home`, `wmake_dir` on the path unless it
// is empty, and the shell's working directory as PWD.
std::string openfoam_environment(const std::string& project_dir, const std::string& wm_options,
                                 const std::string& home, const std::string& wmake_dir);
