// The plug-in as OpenFOAM uses it: loaded by file name, its entry found by
// its plain name and called with an output stream and a dictionary.

#include "test_support.h"

#include "IStringStream.H"
#include "OStringStream.H"
#include "dictionary.H"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using Entry = void (*)(Foam::Ostream&, const Foam::dictionary&);

const std::string shipped_entry = SHIPPED_ENTRY;

// A library opened with dlopen for as long as the object lives.
class LoadedLibrary
{
public:
    explicit LoadedLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary()
    {
        if (handle_)
            dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    Entry entry(const std::string& name) const { return reinterpret_cast<Entry>(dlsym(handle_, name.c_str())); }

private:
    void* handle_;
};

// Dictionaries the entry is called with: it must not read them.
std::vector<std::string> dictionary_texts()
{
    return {"", "radius 0.1; height 0.105; cup { material porcelain; layers (1 2 3); }"};
}

// Loads `library`, calls its entry `name` once per dictionary of
// dictionary_texts() on a fresh stream and checks the text written.
void expect_writes_value_only(const std::string& library, const std::string& name)
{
    LoadedLibrary lib(library);
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const Entry entry = lib.entry(name);
    ASSERT_NE(entry, nullptr) << "no entry " << name << " in " << library;
    for (const std::string& text : dictionary_texts())
    {
        SCOPED_TRACE("dictionary: \"" + text + "\"");
        Foam::IStringStream is(text);
        const Foam::dictionary dict(is);
        Foam::OStringStream os;
        entry(os, dict);
        EXPECT_EQ(os.str(), "0.0385");
    }
}

TEST(CodeStreamEntry, WritesTheValueAndNothingElseForAnyDictionary)
{
    expect_writes_value_only(CODESTREAM_LIBRARY, CODESTREAM_ENTRY);
}

TEST(CodeStreamEntry, IsTheOnlyExportAndUnmangled)
{
    const CommandResult nm = run_command(quoted(NM_PROGRAM) + " -D --defined-only " + quoted(CODESTREAM_LIBRARY));
    ASSERT_EQ(nm.status, 0);
    std::vector<std::string> exported;
    std::istringstream lines(nm.output);
    for (std::string address, type, name; lines >> address >> type >> name;)
        exported.push_back(type + " " + name);
    EXPECT_EQ(exported, std::vector<std::string>{"T " + std::string(CODESTREAM_ENTRY)}) << nm.output;
}

// Users with a full OpenFOAM installation build the shipped sources with
// wmake inside their case, where OpenFOAM looks for the library.
TEST(CodeStreamEntry, ShippedSourcesBuildWithWmakeWhereOpenFoamLooks)
{
    const fs::path wmake_dir = fs::path(OPENFOAM_DIR) / "wmake";
    if (!fs::exists(wmake_dir / "wmake"))
        GTEST_SKIP() << "wmake not found in " << wmake_dir << ": tools/prepare-openfoam.sh provides it";

    const ScratchDirectory scratch_dir;
    const fs::path& scratch = scratch_dir.path();
    const fs::path build_dir = scratch / "dynamicCode" / ("_" + shipped_entry.substr(shipped_entry.find('_') + 1));
    fs::create_directories(build_dir / "Make");
    const fs::path sources = PLUGIN_SOURCE_DIR;
    for (const char* file : {"codeStreamTemplate.C", "Make/files", "Make/options"})
        fs::copy_file(sources / file, build_dir / file);

    const CommandResult wmake = run_command(
        "cd " + quoted(build_dir.string()) + " && "
        + openfoam_environment(OPENFOAM_DIR, OPENFOAM_WM_OPTIONS, scratch.string(), wmake_dir.string())
        + " wmake -s libso 2>&1");
    EXPECT_EQ(wmake.status, 0) << wmake.output;
    const fs::path library = scratch / "dynamicCode" / "platforms" / OPENFOAM_WM_OPTIONS / "lib" / ("lib" + shipped_entry + ".so");
    EXPECT_TRUE(fs::exists(library)) << wmake.output;
    if (fs::exists(library))
        expect_writes_value_only(library.string(), shipped_entry);
}

} // namespace
