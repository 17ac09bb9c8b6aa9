// The shipped #codeStream entry in a minimal OpenFOAM case, expanded by the
// installed OpenFOAM's foamDictionary: once loading the prebuilt library,
// once letting OpenFOAM build it from the directive.

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string case_entry = std::string("codeStream_") + CASE_DIGEST;

class CodeStreamCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(FOAM_DICTIONARY).empty())
            GTEST_SKIP() << "foamDictionary not found: OpenFOAM's programs are not installed "
                            "(tools/prepare-openfoam.sh installs them)";
        // OpenFOAM refuses #codeStream to root, so root runs it as nobody.
        as_root_ = geteuid() == 0;
        if (as_root_ && run_command("command -v setpriv > /dev/null").status != 0)
            GTEST_SKIP() << "running as root without setpriv to run OpenFOAM as an unprivileged user";

        fs::create_directories(case_dir() / "system");
        fs::create_directories(home_dir());
        std::ofstream(case_dir() / "system" / "controlDict")
            << "FoamFile { version 2.0; format ascii; class dictionary; object controlDict; }\n"
               "application foamDictionary;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\n"
               "endTime 1;\ndeltaT 1;\nwriteControl timeStep;\nwriteInterval 1;\n";
        std::ofstream cup_dict(case_dir() / "system" / "cupDict");
        cup_dict << "FoamFile { version 2.0; format ascii; class dictionary; object cupDict; }\n"
                 << std::ifstream(CODESTREAM_ENTRY_FILE).rdbuf();
    }

    fs::path case_dir() const { return scratch_.path() / "cup"; }
    fs::path home_dir() const { return scratch_.path() / "home"; }
    fs::path library_dir() const { return case_dir() / "dynamicCode" / "platforms" / OPENFOAM_WM_OPTIONS / "lib"; }
    fs::path generated_sources() const { return case_dir() / "dynamicCode" / ("_" + std::string(CASE_DIGEST)); }

    // The value foamDictionary reads for the shipped entry, with OpenFOAM's
    // project directory `project_dir` and wmake from `wmake_dir` if not empty.
    CommandResult read_entry(const std::string& project_dir, const std::string& wmake_dir) const
    {
        std::string drop_privileges;
        if (as_root_)
        {
            run_command("chown -R nobody:nogroup " + quoted(scratch_.path().string()));
            drop_privileges = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        }
        return run_command("cd " + quoted(case_dir().string()) + " && " + drop_privileges
                           + openfoam_environment(project_dir, OPENFOAM_WM_OPTIONS, home_dir().string(), wmake_dir)
                           + " " + quoted(FOAM_DICTIONARY) + " -entry cupValue -value system/cupDict");
    }

private:
    ScratchDirectory scratch_;
    bool as_root_ = false;
};

// The library placed under the digest the installed release computes is
// loaded as it is: without wmake on the path nothing could be compiled.
TEST_F(CodeStreamCase, PrebuiltLibraryIsLoadedWithoutCompiling)
{
    fs::create_directories(library_dir());
    fs::copy_file(CASE_LIBRARY, library_dir() / ("lib" + case_entry + ".so"));

    const CommandResult read = read_entry(OPENFOAM_INSTALLED_DIR, "");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output, "0.0385\n");
    EXPECT_FALSE(fs::exists(generated_sources()))
        << "OpenFOAM generated sources in " << generated_sources()
        << ": it looked for another library than " << case_entry;
}

TEST_F(CodeStreamCase, OpenFoamBuildsTheLibraryFromTheDirective)
{
    const fs::path wmake_dir = fs::path(OPENFOAM_DIR) / "wmake";
    if (!fs::exists(wmake_dir / "wmake") || !fs::exists(fs::path(OPENFOAM_DIR) / "src" / "OpenFOAM" / "lnInclude"))
        GTEST_SKIP() << "no wmake and OpenFOAM headers in " << OPENFOAM_DIR
                     << ": tools/prepare-openfoam.sh provides them";

    const CommandResult read = read_entry(OPENFOAM_DIR, wmake_dir.string());
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output, "0.0385\n");
    EXPECT_TRUE(fs::exists(library_dir() / ("lib" + case_entry + ".so")))
        << "OpenFOAM did not build " << case_entry << " from the directive";
}

} // namespace
