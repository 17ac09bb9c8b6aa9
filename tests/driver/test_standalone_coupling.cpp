/*
 * Tests the coupling that answers preCICE's calls when no fluid solver takes part: reads give
 * zeros, the time windows and the end follow the XML configuration, and misuse raises
 * CouplingError. The tests on edited configurations write a changed base_config to a scratch
 * directory, build a StandaloneCoupling on it and compare the message that error_of() catches.
 * run_solid_calls() goes through the whole order of construct, register vertices, initialize,
 * read, write, advance and finalize; the time and buffer tests make single calls of it. The last
 * tests let errors reach run_guarded() and check the exit status.
 */
#include "standalone_coupling.h"

#include "interface_vertices.h"
#include "run_guarded.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A two-participant configuration like the cup case's, small enough to edit per test.
const std::string base_config = R"(<?xml version="1.0" encoding="UTF-8" ?>
<precice-configuration>
  <data:scalar name="Temperature" />
  <data:scalar name="Heat-Flux" />
  <mesh name="Fluid-Mesh" dimensions="2">
    <use-data name="Temperature" />
    <use-data name="Heat-Flux" />
  </mesh>
  <mesh name="Solid-Mesh" dimensions="2">
    <use-data name="Temperature" />
    <use-data name="Heat-Flux" />
  </mesh>
  <participant name="Fluid">
    <provide-mesh name="Fluid-Mesh" />
    <write-data name="Temperature" mesh="Fluid-Mesh" />
    <read-data name="Heat-Flux" mesh="Fluid-Mesh" />
  </participant>
  <participant name="Solid">
    <provide-mesh name="Solid-Mesh" />
    <receive-mesh name="Fluid-Mesh" from="Fluid" />
    <read-data name="Temperature" mesh="Solid-Mesh" />
    <write-data name="Heat-Flux" mesh="Solid-Mesh" />
    <mapping:nearest-neighbor direction="read" from="Fluid-Mesh" to="Solid-Mesh" constraint="consistent" />
    <mapping:nearest-neighbor direction="write" from="Solid-Mesh" to="Fluid-Mesh" constraint="consistent" />
  </participant>
  <m2n:sockets acceptor="Fluid" connector="Solid" network="lo" exchange-directory=".." />
  <coupling-scheme:serial-explicit>
    <participants first="Fluid" second="Solid" />
    <max-time value="1000.0" />
    <time-window-size value="1.0" />
    <exchange data="Temperature" mesh="Fluid-Mesh" from="Fluid" to="Solid" />
    <exchange data="Heat-Flux" mesh="Fluid-Mesh" from="Solid" to="Fluid" />
  </coupling-scheme:serial-explicit>
</precice-configuration>
)";

// base_config with the first occurrence of each `from` replaced by its `to`.
std::string edited(const std::vector<std::pair<std::string, std::string>> &edits)
{
  // Edits apply one after another, each to the text the earlier ones left, and an empty
  // replacement deletes. A text that is not found fails the test but the remaining edits are still
  // made, so the failure shows which edit no longer fits base_config.
  std::string text = base_config;
  for (const auto &[from, to] : edits) {
    std::string::size_type at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// 1-based line of the first occurrence of needle in text.
int line_of(const std::string &text, const std::string &needle)
{
  std::string::size_type at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  // The line number is one more than the newlines before the match; for a needle spanning several
  // lines it is the line where it begins.
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Gives each test its own scratch directory with one configuration file. The two aliases further
// down reuse this class, so their tests run with the same helpers under suite names of their own.
class ConfigFile : public ::testing::Test
{
protected:
  const std::string &write(const std::string &text)
  {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // coupling reads it. A second write() replaces the text.
    std::ofstream(_file) << text;
    return _file;
  }

  // A coupling on base_config with the given edits, and `nvertices` vertices set.
  StandaloneCoupling coupling(const std::vector<std::pair<std::string, std::string>> &edits = {},
                              int nvertices = 3)
  {
    StandaloneCoupling made("Solid", write(edited(edits)), 0, 1);
    // Two zeros per vertex, for the two-dimensional Solid-Mesh; edits that make it
    // three-dimensional need another way to register vertices. The ids start at -1 and are filled
    // in by setMeshVertices().
    std::vector<double> positions(static_cast<std::size_t>(2 * nvertices), 0.0);
    _ids.assign(static_cast<std::size_t>(nvertices), -1);
    made.setMeshVertices("Solid-Mesh", positions, _ids);
    return made;
  }

  // Members are initialized in this order: _dir and _file ask _scratch for their paths, so it has
  // to stay first; being destroyed last, it also outlives them.
  const ScratchDir _scratch;
  const fs::path _dir = _scratch.path();
  const std::string _file = _scratch.File("precice-config.xml");
  std::vector<int> _ids;
};

// The calls of solid-heat's coupled phase with one step, buffers sized by the data dimensions.
void run_solid_calls(const std::string &config)
{
  // Configuration errors may surface at different calls, some of them only when readData() or
  // writeData() asks for the data; making all the calls lets one helper serve every broken
  // configuration.
  StandaloneCoupling coupling("Solid", config, 0, 1);
  const int dim = coupling.getMeshDimensions("Solid-Mesh");
  // Two nodes of a 2-D mesh, as solid-heat registers its interface nodes.
  const std::vector<int> ids =
      register_interface_vertices(coupling, "Solid-Mesh", dim, {0.0, 0.105, 0.01, 0.105}, 2, {0, 1});
  std::vector<double> temperature(2 * static_cast<std::size_t>(coupling.getDataDimensions("Solid-Mesh", "Temperature")));
  std::vector<double> heat_flux(2 * static_cast<std::size_t>(coupling.getDataDimensions("Solid-Mesh", "Heat-Flux")));
  coupling.initialize();
  double dt = std::min(coupling.getMaxTimeStepSize(), 1.0);
  coupling.readData("Solid-Mesh", "Temperature", ids, dt, temperature);
  coupling.writeData("Solid-Mesh", "Heat-Flux", ids, heat_flux);
  coupling.advance(dt);
  coupling.finalize();
}

// The message of the CouplingError that call raises, "" when it raises none.
std::string error_of(const std::function<void()> &call)
{
  // Catches CouplingError alone; an exception of another type goes through to googletest and fails
  // the test. Comparing the result with an empty string therefore checks that nothing was raised.
  try {
    call();
  } catch (const CouplingError &error) {
    return error.what();
  }
  return "";
}

struct BrokenConfig
{
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char *name;
  std::vector<std::pair<std::string, std::string>> edits;
  const char *line_needle; // the reported line holds this text of the edited file
  const char *what;        // the message after "<file>:<line>: "
};

// googletest finds this function through the type's namespace and prints the case by its name;
// without it a failure would show the object's bytes.
void PrintTo(const BrokenConfig &broken, std::ostream *out) { *out << broken.name; }

class BrokenConfiguration : public ConfigFile, public ::testing::WithParamInterface<BrokenConfig>
{
};

TEST_P(BrokenConfiguration, StopsNamingFileLineAndWhatIsWrong)
{
  const BrokenConfig &broken = GetParam();
  // The expected line is looked up in the edited text, not in base_config, so edits that add or
  // remove lines move it along. Since the whole message is compared, wording, file and line are
  // all fixed here.
  std::string text = edited(broken.edits);
  const std::string &file = write(text);
  std::string expected = file + ":" + std::to_string(line_of(text, broken.line_needle)) + ": " + broken.what;
  EXPECT_EQ(error_of([&] { run_solid_calls(file); }), expected);
}

// Cases below keep solid.c_str(), so this string must stay alive and unchanged while the tests
// run.
const std::string solid = R"(<participant name="Solid">)";

// The line reported depends on the kind of error. A wrong attribute is reported at its own
// element; a missing child at the element that should hold it, such as the coupling scheme without
// an end; a name that is not declared at an element that refers to it, such as provide-mesh. Where
// an edit removes a tag, the needle must therefore be the parent or the referring element, as
// written after the edits.
INSTANTIATE_TEST_SUITE_P(
    EveryRequiredElement, BrokenConfiguration,
    ::testing::Values(
        BrokenConfig{"WrongRoot",
                     {{"<precice-configuration>", "<configuration>"},
                      {"</precice-configuration>", "</configuration>"}},
                     "<configuration>",
                     "expected the root element <precice-configuration>, found <configuration>"},
        BrokenConfig{"NoSolidParticipant",
                     {{solid, R"(<participant name="Structure">)"}},
                     "<precice-configuration>",
                     R"(participant "Solid" is not declared (expected <participant name="Solid"> in <precice-configuration>))"},
        BrokenConfig{"SolidDeclaredTwice",
                     {{"<m2n:", R"(<participant name="Solid" /><m2n:)"}},
                     R"(<participant name="Solid" /><m2n:)",
                     R"(participant "Solid" is declared twice)"},
        BrokenConfig{"MeshNotProvided",
                     {{R"(<provide-mesh name="Solid-Mesh" />)", ""}},
                     R"(<read-data name="Temperature" mesh="Solid-Mesh" />)",
                     R"(participant "Solid" does not use mesh "Solid-Mesh" (expected <provide-mesh name="Solid-Mesh"/> or <receive-mesh name="Solid-Mesh" from="..."/>))"},
        BrokenConfig{"ProvidedMeshNotDeclared",
                     {{R"(<mesh name="Solid-Mesh" dimensions="2">)", R"(<mesh name="Other-Mesh" dimensions="2">)"}},
                     R"(<provide-mesh name="Solid-Mesh" />)",
                     R"(mesh "Solid-Mesh" is not declared (expected <mesh name="Solid-Mesh" dimensions="2"> in <precice-configuration>))"},
        BrokenConfig{"MeshWithoutDimensions",
                     {{R"(<mesh name="Solid-Mesh" dimensions="2">)", R"(<mesh name="Solid-Mesh">)"}},
                     R"(<mesh name="Solid-Mesh">)",
                     "<mesh> has no dimensions attribute"},
        BrokenConfig{"MeshOfFourDimensions",
                     {{R"(<mesh name="Solid-Mesh" dimensions="2">)", R"(<mesh name="Solid-Mesh" dimensions="4">)"}},
                     R"(<mesh name="Solid-Mesh" dimensions="4">)",
                     R"(mesh "Solid-Mesh" has dimensions 4, expected 2 or 3)"},
        BrokenConfig{"DataNotDeclared",
                     {{R"(<data:scalar name="Temperature" />)", ""}},
                     R"(<use-data name="Temperature" />)",
                     R"(data "Temperature" is not declared (expected <data:scalar name="Temperature"/> or <data:vector name="Temperature"/>))"},
        BrokenConfig{"MeshDoesNotUseData",
                     {{R"(<mesh name="Solid-Mesh" dimensions="2">
    <use-data name="Temperature" />)",
                       R"(<mesh name="Solid-Mesh" dimensions="2">)"}},
                     R"(<mesh name="Solid-Mesh" dimensions="2">)",
                     R"(mesh "Solid-Mesh" does not use data "Temperature" (expected <use-data name="Temperature"/>))"},
        BrokenConfig{"ReadDataWithoutMesh",
                     {{R"(<read-data name="Temperature" mesh="Solid-Mesh" />)", R"(<read-data name="Temperature" />)"}},
                     R"(<read-data name="Temperature" />)",
                     "<read-data> has no mesh attribute"},
        BrokenConfig{"TemperatureNotRead",
                     {{R"(<read-data name="Temperature" mesh="Solid-Mesh" />)", ""}},
                     solid.c_str(),
                     R"(readData: participant "Solid" does not read data "Temperature" on mesh "Solid-Mesh" (expected <read-data name="Temperature" mesh="Solid-Mesh"/>))"},
        BrokenConfig{"HeatFluxNotWritten",
                     {{R"(<write-data name="Heat-Flux" mesh="Solid-Mesh" />)", ""}},
                     solid.c_str(),
                     R"(writeData: participant "Solid" does not write data "Heat-Flux" on mesh "Solid-Mesh" (expected <write-data name="Heat-Flux" mesh="Solid-Mesh"/>))"},
        BrokenConfig{"TemperatureReadOnOtherMesh",
                     {{R"(<read-data name="Temperature" mesh="Solid-Mesh" />)", R"(<read-data name="Temperature" mesh="Fluid-Mesh" />)"}},
                     solid.c_str(),
                     R"(readData: participant "Solid" does not read data "Temperature" on mesh "Solid-Mesh" (expected <read-data name="Temperature" mesh="Solid-Mesh"/>))"},
        BrokenConfig{"NoCouplingSchemeWithSolid",
                     {{R"(second="Solid")", R"(second="Structure")"}},
                     "<precice-configuration>",
                     R"(participant "Solid" takes part in no coupling scheme (expected <coupling-scheme:...> with <participants first="..." second="..."/> naming it))"},
        BrokenConfig{"SecondCouplingScheme",
                     {{"</precice-configuration>",
                       "<coupling-scheme:parallel-explicit><participants first=\"Solid\" second=\"Fluid\" />"
                       "</coupling-scheme:parallel-explicit></precice-configuration>"}},
                     "<coupling-scheme:parallel-explicit>",
                     R"(participant "Solid" takes part in a second coupling scheme; without preCICE only one is followed)"},
        BrokenConfig{"NoTimeWindowSize",
                     {{R"(<time-window-size value="1.0" />)", ""}},
                     "<coupling-scheme:serial-explicit>",
                     R"(<coupling-scheme:serial-explicit> has no <time-window-size value="..."/>)"},
        BrokenConfig{"TimeWindowSizeNotANumber",
                     {{R"(<time-window-size value="1.0" />)", R"(<time-window-size value="1.0s" />)"}},
                     "<time-window-size",
                     R"(<time-window-size value="1.0s"> is not a number)"},
        BrokenConfig{"TimeWindowSizeZero",
                     {{R"(<time-window-size value="1.0" />)", R"(<time-window-size value="0" />)"}},
                     "<time-window-size",
                     "<time-window-size> must be positive"},
        BrokenConfig{"TimeWindowSetByPeer",
                     {{R"(<time-window-size value="1.0" />)", R"(<time-window-size value="-1" method="first-participant" />)"}},
                     "<time-window-size",
                     R"(<time-window-size method="first-participant"> lets a peer choose the window; without preCICE the window needs a fixed value)"},
        BrokenConfig{"NoEnd",
                     {{R"(<max-time value="1000.0" />)", ""}},
                     "<coupling-scheme:serial-explicit>",
                     R"(<coupling-scheme:serial-explicit> has no end (expected <max-time value="..."/> or <max-time-windows value="..."/>))"},
        BrokenConfig{"NegativeMaxTime",
                     {{R"(<max-time value="1000.0" />)", R"(<max-time value="-1" />)"}},
                     "<max-time ",
                     "<max-time> must be positive"},
        BrokenConfig{"FractionalMaxTimeWindows",
                     {{R"(<max-time value="1000.0" />)", R"(<max-time-windows value="1.5" />)"}},
                     "<max-time-windows",
                     R"(<max-time-windows value="1.5"> is not an integer)"}),
    [](const ::testing::TestParamInfo<BrokenConfig> &info) { return std::string(info.param.name); });

TEST_F(ConfigFile, MissingFileIsNamed)
{
  std::string missing = (_dir / "absent.xml").string();
  EXPECT_EQ(error_of([&] { run_solid_calls(missing); }), missing + ": cannot open the coupling configuration");
}

// The attribute value without quotes is not XML. Only the start of the message is compared; the
// rest is the XML parser's own wording.
TEST_F(ConfigFile, MalformedXmlIsReportedAtItsLine)
{
  std::string text = edited({{R"(<mesh name="Solid-Mesh" dimensions="2">)", R"(<mesh name="Solid-Mesh" dimensions=2>)"}});
  const std::string &file = write(text);
  std::string error = error_of([&] { run_solid_calls(file); });
  std::string prefix = file + ":" + std::to_string(line_of(text, "dimensions=2")) + ": not well-formed XML: ";
  EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
}

// Cut before the Solid participant, the text leaves the root element open, so the end of the file
// is the error.
TEST_F(ConfigFile, TruncatedFileIsMalformed)
{
  std::string text = base_config.substr(0, base_config.find("<participant name=\"Solid\">"));
  const std::string &file = write(text);
  EXPECT_NE(error_of([&] { run_solid_calls(file); }).find("not well-formed XML"), std::string::npos);
}

// Reads the configuration that the real case uses, so a change there that renames the mesh or the
// data, or alters the window of 1 s, shows up here.
TEST_F(ConfigFile, TheCaseConfigurationCouplesTheSolid)
{
  StandaloneCoupling coupling("Solid", FEM_SOURCE_DIR "/case/precice-config.xml", 0, 1);
  EXPECT_EQ(coupling.getMeshDimensions("Solid-Mesh"), 2);
  EXPECT_EQ(coupling.getDataDimensions("Solid-Mesh", "Temperature"), 1);
  EXPECT_EQ(coupling.getDataDimensions("Solid-Mesh", "Heat-Flux"), 1);
  coupling.initialize();
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 1.0);
  EXPECT_NO_THROW(run_solid_calls(FEM_SOURCE_DIR "/case/precice-config.xml"));
}

// With three dimensions each vertex takes three position values, 6 for the two nodes, while
// run_solid_calls() passes 4 plane coordinates. An empty error shows that
// register_interface_vertices() delivers the number setMeshVertices() expects.
TEST_F(ConfigFile, ThreeDimensionalCouplingMeshTakesTheSolidsPlaneNodes)
{
  const std::string &file = write(edited({{R"(<mesh name="Solid-Mesh" dimensions="2">)",
                                           R"(<mesh name="Solid-Mesh" dimensions="3">)"}}));
  EXPECT_EQ(error_of([&] { run_solid_calls(file); }), "");
}

TEST_F(ConfigFile, SaysOnceThatTheRunIsNotCoupled)
{
  ::testing::internal::CaptureStderr();
  // The this-> is needed because the new variable's name already hides the fixture's function in
  // its own initializer.
  StandaloneCoupling coupling = this->coupling();
  std::string at_construction = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(at_construction.find("Participant \"Solid\" is not coupled to a fluid solver"), std::string::npos)
      << at_construction;
  ::testing::internal::CaptureStderr();
  std::vector<double> values(3);
  coupling.initialize();
  coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, values);
  coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, values);
  coupling.advance(1.0);
  coupling.finalize();
  // The first capture ended with the construction, so this one holds only the output of the calls
  // from initialize() to finalize(), which must stay silent.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConfigFile, RunsAsOneSerialProcess)
{
  const std::string &file = write(base_config);
  // The last two arguments are the process index and the number of processes. The message has no
  // file prefix, since the configuration is not at fault.
  EXPECT_EQ(error_of([&] { StandaloneCoupling("Solid", file, 0, 2); }),
            "The standalone coupling runs one serial process (index 0 of 1), not index 0 of 2");
}

using StandaloneTimeRules = ConfigFile;

// Advancing by parts uses the window up: 1 - 0.25 leaves 0.75, and taking that brings a new window
// of 1. These numbers are exact in binary, so plain equality is right.
TEST_F(StandaloneTimeRules, MaxTimeStepSizeIsTheRestOfTheWindow)
{
  StandaloneCoupling coupling = this->coupling();
  coupling.initialize();
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 1.0);
  coupling.advance(0.25);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.75);
  coupling.advance(0.75);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 1.0);
}

TEST_F(StandaloneTimeRules, WindowOfHalfASecond)
{
  // The first value="1.0" in base_config is the window size; the XML header says version, and the
  // end is 1000.0.
  StandaloneCoupling coupling = this->coupling({{R"(value="1.0")", R"(value="0.5")"}});
  coupling.initialize();
  for (int step = 0; step < 4; ++step) {
    EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.5);
    // The caller's step of 1 is cut to the window's 0.5, so each advance completes one window.
    coupling.advance(std::min(coupling.getMaxTimeStepSize(), 1.0));
  }
}

// A max-time of 2.5 with windows of 1 leaves 0.5 for the third window. After it the largest step
// is 0, which is how the end of the coupling shows.
TEST_F(StandaloneTimeRules, LastWindowIsCutAtMaxTime)
{
  StandaloneCoupling coupling = this->coupling({{R"(<max-time value="1000.0" />)", R"(<max-time value="2.5" />)"}});
  coupling.initialize();
  for (double expected : {1.0, 1.0, 0.5}) {
    EXPECT_DOUBLE_EQ(coupling.getMaxTimeStepSize(), expected);
    coupling.advance(coupling.getMaxTimeStepSize());
  }
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.0);
}

// Counts windows, not calls: two steps of 0.5 complete the first window, the step of 1 the second.
// Then the largest step is 0 and a further advance() is refused.
TEST_F(StandaloneTimeRules, EndsAfterMaxTimeWindows)
{
  StandaloneCoupling coupling = this->coupling({{R"(<max-time value="1000.0" />)", R"(<max-time-windows value="2" />)"}});
  coupling.initialize();
  coupling.advance(0.5);
  coupling.advance(0.5);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 1.0);
  coupling.advance(1.0);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.0);
  EXPECT_EQ(error_of([&] { coupling.advance(1.0); }),
            "advance() cannot be called when isCouplingOngoing() returns false.");
}

// Five windows would reach t = 5, but max-time ends the run at 1.5, so the second window has only
// 0.5 to give.
TEST_F(StandaloneTimeRules, SmallerOfMaxTimeAndMaxTimeWindowsEnds)
{
  StandaloneCoupling coupling = this->coupling({{R"(<max-time value="1000.0" />)",
                                                 R"(<max-time value="1.5" /><max-time-windows value="5" />)"}});
  coupling.initialize();
  coupling.advance(1.0);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.5);
  coupling.advance(0.5);
  EXPECT_EQ(coupling.getMaxTimeStepSize(), 0.0);
}

// In doubles 0.3 - 0.1 - 0.1 gives 0.09999999999999998, so a strict comparison with the rest would
// refuse the third step of 0.1.
TEST_F(StandaloneTimeRules, StepWithinRoundingOfTheRestIsAllowed)
{
  StandaloneCoupling coupling = this->coupling({{R"(value="1.0")", R"(value="0.3")"}});
  coupling.initialize();
  coupling.advance(0.1);
  coupling.advance(0.1);
  // 0.3 - 0.1 - 0.1 is not 0.1 in floating point.
  EXPECT_NO_THROW(coupling.advance(0.1));
  // A new full window means the third step was counted as the end of the old one; EXPECT_DOUBLE_EQ
  // allows a rounding error in the time carried over.
  EXPECT_DOUBLE_EQ(coupling.getMaxTimeStepSize(), 0.3);
}

struct BadAdvance
{
  const char *name;
  double first_step;  // taken before the bad one
  double bad_step;
  const char *what;
};

void PrintTo(const BadAdvance &advance, std::ostream *out) { *out << advance.name; }

class AdvanceRejected : public ConfigFile, public ::testing::WithParamInterface<BadAdvance>
{
};

TEST_P(AdvanceRejected, NamingTheCall)
{
  StandaloneCoupling coupling = this->coupling();
  coupling.initialize();
  // With a first step of 1 the window is complete and the bad step meets a fresh window of 1; with
  // 0.5 it meets a rest of 0.5. The limit quoted in the message is that rest, not the window size.
  coupling.advance(GetParam().first_step);
  EXPECT_EQ(error_of([&] { coupling.advance(GetParam().bad_step); }), GetParam().what);
}

// 0.6 is shorter than a window but longer than the rest of 0.5. A quiet NaN is expected to bring
// the message for an infinite step: ordering comparisons with it are false, so a check of the form
// step > rest alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    PastWhatIsAllowed, AdvanceRejected,
    ::testing::Values(
        BadAdvance{"LongerThanTheWindow", 1.0, 1.5,
                   R"(The time step size given to preCICE in "advance" 1.5 exceeds the maximum allowed time step size 1 in the remaining of this time window.)"},
        BadAdvance{"LongerThanTheRestOfTheWindow", 0.5, 0.6,
                   R"(The time step size given to preCICE in "advance" 0.6 exceeds the maximum allowed time step size 0.5 in the remaining of this time window.)"},
        BadAdvance{"Zero", 0.5, 0.0, "advance() cannot be called with a time step size of 0."},
        BadAdvance{"Negative", 0.5, -0.5, "advance() cannot be called with a negative time step size -0.5."},
        BadAdvance{"Infinite", 0.5, std::numeric_limits<double>::infinity(),
                   "advance() cannot be called with an infinite time step size."},
        BadAdvance{"NotANumber", 0.5, std::numeric_limits<double>::quiet_NaN(),
                   "advance() cannot be called with an infinite time step size."}),
    [](const ::testing::TestParamInfo<BadAdvance> &info) { return std::string(info.param.name); });

TEST_F(StandaloneTimeRules, ExchangesAfterTheEndAreRejected)
{
  // One window of 1 s is the whole coupling, so after one advance there is no time left: reading 1
  // s ahead, writing and advancing all lie past the end.
  StandaloneCoupling coupling = this->coupling({{R"(<max-time value="1000.0" />)", R"(<max-time value="1.0" />)"}});
  std::vector<double> values(3, 0.0);
  coupling.initialize();
  coupling.advance(1.0);
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, values); }),
            "readData(...) cannot sample data outside of current time window.");
  EXPECT_EQ(error_of([&] { coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, values); }),
            "Calling writeData(...) is forbidden if coupling is not ongoing, because the data you are trying "
            "to write will not be used anymore.");
  EXPECT_EQ(error_of([&] { coupling.advance(1.0); }),
            "advance() cannot be called when isCouplingOngoing() returns false.");
  // As in preCICE, the end of the last window can still be sampled.
  EXPECT_NO_THROW(coupling.readData("Solid-Mesh", "Temperature", _ids, 0.0, values));
}

TEST_F(StandaloneTimeRules, ReadBeyondTheWindowIsRejected)
{
  StandaloneCoupling coupling = this->coupling();
  std::vector<double> values(3, 0.0);
  coupling.initialize();
  coupling.advance(0.5);
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 0.75, values); }),
            "readData(...) cannot sample data outside of current time window.");
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, -0.25, values); }),
            "readData(...) cannot sample data before the current time.");
  EXPECT_NO_THROW(coupling.readData("Solid-Mesh", "Temperature", _ids, 0.5, values));
}

// Goes through the three phases of a coupling's life, before initialize(), between it and
// finalize(), and after, and makes in each some calls that do not belong there. The messages must
// name the call.
TEST_F(StandaloneTimeRules, CallsOutOfOrderAreRejected)
{
  StandaloneCoupling coupling = this->coupling();
  std::vector<double> values(3, 0.0);
  EXPECT_EQ(error_of([&] { coupling.getMaxTimeStepSize(); }),
            "initialize() has to be called before getMaxTimeStepSize() can be evaluated.");
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 0.0, values); }),
            "readData(...) cannot be called before initialize().");
  EXPECT_EQ(error_of([&] { coupling.advance(1.0); }), "initialize() has to be called before advance().");
  // Writing, unlike reading, is allowed before initialize(): in preCICE it supplies initial data.
  EXPECT_NO_THROW(coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, values));

  coupling.initialize();
  EXPECT_EQ(error_of([&] { coupling.initialize(); }), "initialize() may only be called once.");
  // Two positions for one id suit the two-dimensional mesh, so the refusal can only come from the
  // lock and not from the sizes.
  std::vector<double> positions(2, 0.0);
  std::vector<int> ids(1);
  EXPECT_EQ(error_of([&] { coupling.setMeshVertices("Solid-Mesh", positions, ids); }),
            "This participant attempted to modify the Mesh \"Solid-Mesh\" while locked. "
            "Mesh modification is only allowed before calling initialize().");

  coupling.finalize();
  EXPECT_EQ(error_of([&] { coupling.getMaxTimeStepSize(); }), "getMaxTimeStepSize() cannot be called after finalize().");
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 0.0, values); }),
            "readData(...) cannot be called after finalize().");
  EXPECT_EQ(error_of([&] { coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, values); }),
            "writeData(...) cannot be called after finalize().");
  EXPECT_EQ(error_of([&] { coupling.advance(1.0); }), "advance() cannot be called after finalize().");
  EXPECT_EQ(error_of([&] { coupling.finalize(); }), "finalize() may only be called once.");
}

// A run whose stop rule holds before the first step ends like this, with no advance() between
// initialize() and finalize().
TEST_F(StandaloneTimeRules, FinalizeWithoutAStepIsAllowed)
{
  StandaloneCoupling coupling = this->coupling();
  coupling.initialize();
  EXPECT_NO_THROW(coupling.finalize());
}

using StandaloneBuffers = ConfigFile;

// coupling() registers the first three vertices; ids go on from there in the second call, so 3 and
// 4 follow and no id is given twice.
TEST_F(StandaloneBuffers, VerticesGetConsecutiveIds)
{
  StandaloneCoupling coupling = this->coupling({}, 3);
  EXPECT_EQ(_ids, (std::vector<int>{0, 1, 2}));
  std::vector<double> positions(4, 0.0);
  std::vector<int> more(2, -1);
  coupling.setMeshVertices("Solid-Mesh", positions, more);
  EXPECT_EQ(more, (std::vector<int>{3, 4}));
}

TEST_F(StandaloneBuffers, PositionsMustHoldDimensionValuesPerVertex)
{
  const std::string &file = write(base_config);
  // Built directly because coupling() would register vertices of the right size first. Three ids
  // on a two-dimensional mesh need 3 x 2 = 6 values; the expected count comes from the ids, and 5
  // is refused.
  StandaloneCoupling coupling("Solid", file, 0, 1);
  std::vector<double> positions(5, 0.0);
  std::vector<int> ids(3);
  EXPECT_EQ(error_of([&] { coupling.setMeshVertices("Solid-Mesh", positions, ids); }),
            "Input sizes are inconsistent attempting to set vertices on 2D mesh \"Solid-Mesh\". You passed 3 "
            "vertex indices and 5 position components, but we expected 6 position components (3 x 2).");
}

// Six values for three vertices would suit two-component data; scalar data take 1 x 3 = 3. Both
// directions are checked since their messages differ.
TEST_F(StandaloneBuffers, ScalarDataTakeOneValuePerVertex)
{
  StandaloneCoupling coupling = this->coupling();
  std::vector<double> two_per_vertex(6, 0.0);
  coupling.initialize();
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, two_per_vertex); }),
            "Input/Output sizes are inconsistent attempting to read 1D data \"Temperature\" from mesh "
            "\"Solid-Mesh\". You passed 3 vertex indices and 6 data components, but we expected 3 data "
            "components (1 x 3).");
  EXPECT_EQ(error_of([&] { coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, two_per_vertex); }),
            "Input sizes are inconsistent attempting to write 1D data \"Heat-Flux\" to mesh \"Solid-Mesh\". "
            "You passed 3 vertex indices and 6 data components, but we expected 3 data components (1 x 3).");
}

// A vector has as many components as the mesh has dimensions, so two here: three vertices take 6
// values. The last check is the reverse of the scalar case, one value per vertex being too few.
TEST_F(StandaloneBuffers, VectorDataTakeMeshDimensionValuesPerVertex)
{
  StandaloneCoupling coupling = this->coupling({{R"(<data:scalar name="Temperature" />)", R"(<data:vector name="Temperature" />)"},
                                                {R"(<data:scalar name="Heat-Flux" />)", R"(<data:vector name="Heat-Flux" />)"}});
  EXPECT_EQ(coupling.getDataDimensions("Solid-Mesh", "Temperature"), 2);
  EXPECT_EQ(coupling.getDataDimensions("Solid-Mesh", "Heat-Flux"), 2);
  std::vector<double> two_per_vertex(6, 0.0);
  std::vector<double> one_per_vertex(3, 0.0);
  coupling.initialize();
  EXPECT_NO_THROW(coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, two_per_vertex));
  EXPECT_NO_THROW(coupling.writeData("Solid-Mesh", "Heat-Flux", _ids, two_per_vertex));
  EXPECT_NE(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, one_per_vertex); }), "");
}

TEST_F(StandaloneBuffers, ReadsGiveZeros)
{
  StandaloneCoupling coupling = this->coupling();
  // The 7 in the buffer makes sure the zeros come from readData() and not from the vector's own
  // initialization.
  std::vector<double> values(3, 7.0);
  coupling.initialize();
  coupling.readData("Solid-Mesh", "Temperature", _ids, 1.0, values);
  EXPECT_EQ(values, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(StandaloneBuffers, UnknownVertexIdIsRejected)
{
  StandaloneCoupling coupling = this->coupling();
  std::vector<double> values(3, 0.0);
  // The ids handed out are 0 to 2, so 3 is the first one past the end; -1 below checks the other
  // side. The index 1 in the messages is the position within ids, not the id.
  std::vector<int> ids{0, 3, 1};
  coupling.initialize();
  EXPECT_EQ(error_of([&] { coupling.readData("Solid-Mesh", "Temperature", ids, 1.0, values); }),
            "Cannot read data \"Temperature\" from mesh \"Solid-Mesh\" due to invalid Vertex ID at vertices[1]. "
            "Please make sure you only use the results from calls to setMeshVertices().");
  ids[1] = -1;
  EXPECT_EQ(error_of([&] { coupling.writeData("Solid-Mesh", "Heat-Flux", ids, values); }),
            "Cannot write data \"Heat-Flux\" to mesh \"Solid-Mesh\" due to invalid Vertex ID at vertices[1]. "
            "Please make sure you only use the results from calls to setMeshVertices().");
}

// Empty id and value lists have matching sizes, 1 x 0 = 0, so the exchange passes the size check;
// a mesh without interface nodes needs this.
TEST_F(StandaloneBuffers, NoInterfaceVerticesExchangeNothing)
{
  StandaloneCoupling coupling = this->coupling({}, 0);
  std::vector<int> no_ids;
  std::vector<double> no_values;
  coupling.initialize();
  EXPECT_NO_THROW(coupling.readData("Solid-Mesh", "Temperature", no_ids, 1.0, no_values));
  EXPECT_NO_THROW(coupling.writeData("Solid-Mesh", "Heat-Flux", no_ids, no_values));
}

TEST_F(StandaloneBuffers, MeshTheParticipantOnlyReceivesCannotBeSet)
{
  const std::string &file = write(base_config);
  StandaloneCoupling coupling("Solid", file, 0, 1);
  // Receiving a mesh is enough to ask for its dimensions but not to define its vertices.
  EXPECT_EQ(coupling.getMeshDimensions("Fluid-Mesh"), 2);
  std::vector<double> positions(2, 0.0);
  std::vector<int> ids(1);
  EXPECT_EQ(error_of([&] { coupling.setMeshVertices("Fluid-Mesh", positions, ids); }),
            file + ":" + std::to_string(line_of(base_config, solid)) +
                ": setMeshVertices: participant \"Solid\" does not provide mesh \"Fluid-Mesh\" "
                "(expected <provide-mesh name=\"Fluid-Mesh\"/>)");
}

TEST_F(StandaloneBuffers, EdgesJoinRegisteredVerticesBeforeInitialize)
{
  StandaloneCoupling coupling = this->coupling({}, 3);
  // The ids are read in pairs, so these are the two edges 0-1 and 1-2.
  EXPECT_NO_THROW(coupling.setMeshEdges("Solid-Mesh", {0, 1, 1, 2}));
  EXPECT_EQ(error_of([&] { coupling.setMeshEdges("Solid-Mesh", {0, 1, 2}); }),
            "Cannot interpret passed vertex IDs attempting to set edges of mesh \"Solid-Mesh\" . You passed 3 "
            "vertex indices, but we expected an even number.");
  // Offsets 1 and 3 hold the ids 3 and -1; both invalid ids are listed at once, not just the
  // first.
  EXPECT_EQ(error_of([&] { coupling.setMeshEdges("Solid-Mesh", {0, 3, 1, -1}); }),
            "The given range of VertexIDs contains invalid IDs at offsets [1,3]. Check that they originated "
            "from calls to setMeshVertex() or setMeshVertices().");
  coupling.initialize();
  EXPECT_EQ(error_of([&] { coupling.setMeshEdges("Solid-Mesh", {0, 1}); }),
            "This participant attempted to modify the Mesh \"Solid-Mesh\" while locked. Mesh modification is "
            "only allowed before calling initialize().");
}

// Each kind of coupling failure ends the program with failure status when it
// reaches the top-level guard.
struct FailingRun
{
  const char *name;
  std::vector<std::pair<std::string, std::string>> edits;
  std::function<void(Coupling &, std::vector<int> &)> calls; // after initialize
  // Searched for in the child's error output, so it need match only a part of it; brackets and
  // dots meant literally have to be escaped.
  const char *message_regex;
};

void PrintTo(const FailingRun &run, std::ostream *out) { *out << run.name; }

class FailingRunExits : public ConfigFile, public ::testing::WithParamInterface<FailingRun>
{
};

TEST_P(FailingRunExits, WithFailureStatus)
{
  const FailingRun &run = GetParam();
  const std::string &file = write(edited(run.edits));
  // EXPECT_EXIT runs the statement in a child process, so std::exit() ends that one and not the
  // tests. run_guarded() turns the exception into the status passed to std::exit(); EXIT_SUCCESS
  // is returned only when nothing was raised, and then the expected code does not match.
  EXPECT_EXIT(std::exit(run_guarded([&] {
                StandaloneCoupling coupling("Solid", file, 0, 1);
                std::vector<double> positions(4, 0.0);
                std::vector<int> ids(2);
                coupling.setMeshVertices("Solid-Mesh", positions, ids);
                coupling.initialize();
                run.calls(coupling, ids);
                return EXIT_SUCCESS;
              })),
              ::testing::ExitedWithCode(EXIT_FAILURE), run.message_regex);
}

// The first case is refused before its calls are reached, so they are empty. The other three get
// through initialize() on a valid configuration and fail in their own calls.
INSTANTIATE_TEST_SUITE_P(
    OfEachKind, FailingRunExits,
    ::testing::Values(
        FailingRun{"MissingElement", {{R"(<max-time value="1000.0" />)", ""}}, [](Coupling &, std::vector<int> &) {},
                   "coupling failed: .*precice-config.xml:[0-9]+: <coupling-scheme:serial-explicit> has no end"},
        FailingRun{"AdvancePastTheWindow", {},
                   [](Coupling &coupling, std::vector<int> &) { coupling.advance(1.5); },
                   "coupling failed: The time step size given to preCICE in \"advance\" 1.5 exceeds"},
        FailingRun{"ExchangeAfterTheEnd", {{R"(<max-time value="1000.0" />)", R"(<max-time value="1.0" />)"}},
                   [](Coupling &coupling, std::vector<int> &ids) {
                     // Uses up the only window, so that the write after it comes too late.
                     coupling.advance(1.0);
                     coupling.writeData("Solid-Mesh", "Heat-Flux", ids, std::vector<double>(2, 0.0));
                   },
                   "coupling failed: Calling writeData\\(\\.\\.\\.\\) is forbidden if coupling is not ongoing"},
        FailingRun{"WrongBufferSize", {},
                   [](Coupling &coupling, std::vector<int> &ids) {
                     std::vector<double> values(4, 0.0);
                     coupling.readData("Solid-Mesh", "Temperature", ids, 1.0, values);
                   },
                   "coupling failed: Input/Output sizes are inconsistent"}),
    [](const ::testing::TestParamInfo<FailingRun> &info) { return std::string(info.param.name); });

} // namespace
