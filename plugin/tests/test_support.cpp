/*
 * Gives tests a self-removing scratch directory and a way to run shell commands built as strings.
 * Words are quoted and prefixed with a replacement environment; popen then runs the line and the
 * caller gets its output and exit status.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>

ScratchDirectory::ScratchDirectory()
{
    // mkdtemp fills in the six X's in place, so path_ is set from name afterwards.
    std::string name = (std::filesystem::temp_directory_path() / "cup-codestream-XXXXXX").string();
    if (!mkdtemp(name.data()))
    {
        std::cerr << "cannot create a scratch directory " << name << '\n';
        std::abort();
    }
    path_ = name;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

CommandResult run_command(const std::string& command)
{
    CommandResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell killed by a signal gives -1, as a failed popen does.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::string& word)
{
    // A quote inside closes the string, adds an escaped quote and reopens it.
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string openfoam_environment(const std::string& project_dir, const std::string& wm_options,
                                 const std::string& home, const std::string& wmake_dir)
{
    const std::string path = (wmake_dir.empty() ? "" : wmake_dir + ":") + "/usr/bin:/bin";
    // The calling shell expands $PWD before env -i empties the environment.
    return "env -i PWD=\"$PWD\" PATH=" + quoted(path) + " HOME=" + quoted(home)
         + " WM_PROJECT=OpenFOAM WM_PROJECT_DIR=" + quoted(project_dir)
         + " WM_DIR=" + quoted(project_dir + "/wmake")
         + " WM_OPTIONS=" + quoted(wm_options)
         + " WM_ARCH=linux64 WM_COMPILER=Gcc WM_COMPILER_TYPE=system WM_OSTYPE=POSIX"
           " WM_PRECISION_OPTION=DP WM_LABEL_SIZE=32 WM_COMPILE_OPTION=Opt";
}
