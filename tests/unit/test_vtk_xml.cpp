// XML VTK output: what VTK's own XML reader sees in a .vtu, the collection
// file after every step, the errors of a failed write and the preconditions.
#include <fem/vtk_xml.h>

#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using DV = std::vector<double>;

namespace {

// The whole file byte for byte, without line-end conversion. A file that cannot be opened gives an
// empty string, so a comparison with the expected text then fails.
std::string contents(const fs::path &file)
{
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number as Python's and C's "%.17g" print it: equal texts, equal doubles.
std::string g17(double value)
{
  // The longest such text has 24 characters (sign, 17 digits, point and a signed three-digit
  // exponent), so it fits with its terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Each number has a space in front of it, so the list can follow a label directly, as in the lines
// the Python scripts print.
std::string g17(const DV &values)
{
  std::string text;
  for (const double value : values) text += " " + g17(value);
  return text;
}

// Four nodes at coordinates without a short decimal form, two triangles.
Mesh two_triangles()
{
  // Two dimensions, three vertices and three degrees of freedom per element are what WriteVtu
  // requires; the precondition test below varies these numbers.
  Mesh mesh(2, 3, 3, 3);
  mesh.Resize_Coords(4, 2);
  // The coordinates lie as x, y pairs, so node k is at 2k and 2k + 1.
  mesh.GetCoords() = {0, 0, 0.1, -0.042, 1.0 / 3, 0.105, 2.5e-7, 1.0 / 3};
  mesh.Resize_Connectivity(2, 3);
  // Three node numbers per triangle. The two share the edge between nodes 0 and 2.
  mesh.GetConnectivity() = {0, 1, 2, 0, 2, 3};
  return mesh;
}

// One value for each of the four nodes, with a NaN that must survive the trip through the file.
// The fields are passed to WriteVtu by address, so the vectors have to exist during the call.
const DV temperature = {85, 1.0 / 3, 0.1 + 0.2, std::numeric_limits<double>::quiet_NaN()};
// Very small and very large magnitudes, and a value that needs all 17 digits: with 16 digits,
// 18.000000000000004 would be printed as 18.
const DV heat = {-1e-300, 6.02214076e23, 18.000000000000004, 0};
// One value for each of the two triangles, for use as a cell field.
const DV subdomain = {1, 3};

// Runs the script with the arguments under a Python with VTK; returns what
// it printed, or fails the test with its output.
std::string run_python(const std::string &python, const ScratchDir &dir, const std::string &script,
                       const std::string &arguments)
{
  // The script is stored in the scratch directory and goes away with it, as does its output.
  const std::string script_file = dir.Write("script.py", script);
  const std::string out = (dir.path() / "script.out").string();
  // The shell splits this command, so paths and arguments must not contain spaces. Error output
  // goes into the same file, which puts a Python traceback into the failure message below.
  const int status = std::system((python + " " + script_file + " " + arguments + " >" + out + " 2>&1").c_str());
  // A non-fatal check, because the fatal ones need a function that returns void. The caller still
  // gets the output and compares it.
  EXPECT_EQ(status, 0) << contents(out);
  return contents(out);
}

// Prints what VTK's XML reader sees in the .vtu file of its first argument.
const char *vtu_summary_script = R"(
import sys, vtk
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
if reader.GetErrorCode() != 0:
    sys.exit("reader error %d" % reader.GetErrorCode())
data = reader.GetOutput()
print("points", data.GetNumberOfPoints())
for i in range(data.GetNumberOfPoints()):
    print("point", " ".join("%.17g" % c for c in data.GetPoint(i)))
print("cells", data.GetNumberOfCells())
for i in range(data.GetNumberOfCells()):
    ids = data.GetCell(i).GetPointIds()
    print("cell", data.GetCellType(i), " ".join(str(ids.GetId(j)) for j in range(ids.GetNumberOfIds())))
for kind, fields in (("point", data.GetPointData()), ("cell", data.GetCellData())):
    scalars = fields.GetScalars()
    print(kind, "scalars", scalars.GetName() if scalars else "none")
    for a in range(fields.GetNumberOfArrays()):
        array = fields.GetArray(a)
        print(kind, "field", array.GetName(),
              " ".join("%.17g" % array.GetValue(i) for i in range(array.GetNumberOfTuples())))
)";

// Prints each step of the .pvd file of its first argument with the first
// point value of the .vtu it names, read with VTK from the pvd's directory.
const char *pvd_summary_script = R"(
import os, sys, vtk
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, root.get("type"))
for step in root.iter("DataSet"):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.path.join(os.path.dirname(sys.argv[1]), step.get("file")))
    reader.Update()
    if reader.GetErrorCode() != 0:
        sys.exit("%s: reader error %d" % (step.get("file"), reader.GetErrorCode()))
    values = reader.GetOutput().GetPointData().GetArray(0)
    print("step", "%.17g" % float(step.get("timestep")), step.get("file"), "%.17g" % values.GetValue(0))
)";

// The collection file of the given (time, relative file) steps.
std::string pvd_text(const std::vector<std::pair<std::string, std::string>> &steps)
{
  // With no steps this is already a complete document with an empty collection, which is what a
  // new PvdCollection must write.
  std::string text = "<?xml version=\"1.0\"?>\n"
                     "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                     "  <Collection>\n";
  // Times are passed as text, so the number format is part of what the tests compare.
  for (const auto &[time, file] : steps)
    text += "    <DataSet timestep=\"" + time + "\" group=\"\" part=\"0\" file=\"" + file + "\"/>\n";
  return text + "  </Collection>\n</VTKFile>\n";
}

// Makes dir the working directory until the object goes.
class WorkingDirectory
{
public:
  // The old directory is recorded by the initialiser before the body changes it.
  explicit WorkingDirectory(const fs::path &dir) : _old(fs::current_path()) { fs::current_path(dir); }
  // Going back matters when the directory is a scratch one: an object declared after the
  // ScratchDir is destroyed first, so the process has left the directory before it is removed.
  ~WorkingDirectory() { fs::current_path(_old); }
  // A copy would change the directory a second time when it is destroyed.
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
  fs::path _old;
};

} // namespace

// ---------------------------------------------------------------- read back with VTK

TEST(VtkXml, VtkReadsPointsCellsAndFieldsExactly)
{
  // Without an interpreter that has VTK the test is skipped, not failed, so the suite still runs
  // on machines that lack it.
  const std::optional<std::string> python = python_with_vtk();
  if (!python) GTEST_SKIP() << "no Python interpreter with the vtk module (python3-vtk9)";

  const ScratchDir dir;
  const std::string file = (dir.path() / "solid.vtu").string();
  const Mesh mesh = two_triangles();
  // The second name holds the characters XML reserves and must come back unchanged. The first
  // field of each list is expected to become the active scalars in VTK.
  WriteVtu(file, mesh, {{"temperature", &temperature}, {"heat <W/m^3> & \"more\"", &heat}},
           {{"subdomain", &subdomain}});

  std::string expected = "points 4\n";
  // The mesh is plane but VTK points have three coordinates, so a z of 0 is expected after x and
  // y.
  for (int k = 0; k < 4; ++k)
    expected += "point " + g17(mesh.GetCoords()[2 * k]) + " " + g17(mesh.GetCoords()[2 * k + 1]) + " 0\n";
  // VTK cell type 5: the linear triangle.
  expected += "cells 2\ncell 5 0 1 2\ncell 5 0 2 3\n"
              "point scalars temperature\n"
              "point field temperature" + g17(temperature) + "\n" +
              "point field heat <W/m^3> & \"more\"" + g17(heat) + "\n" +
              "cell scalars subdomain\n"
              "cell field subdomain 1 3\n";
  // The whole summary is compared, so an extra array, a changed order or a single lost digit fails
  // the test.
  EXPECT_EQ(run_python(*python, dir, vtu_summary_script, file), expected);
}

TEST(VtkXml, VtkReadsAMeshWithoutFields)
{
  const std::optional<std::string> python = python_with_vtk();
  if (!python) GTEST_SKIP() << "no Python interpreter with the vtk module (python3-vtk9)";

  const ScratchDir dir;
  const std::string file = (dir.path() / "mesh.vtu").string();
  WriteVtu(file, two_triangles(), {}, {});
  const std::string summary = run_python(*python, dir, vtu_summary_script, file);
  // The two scalars lines follow each other directly, which also shows that no field was listed
  // between them. The points are not compared here.
  EXPECT_NE(summary.find("cells 2\ncell 5 0 1 2\ncell 5 0 2 3\npoint scalars none\ncell scalars none\n"),
            std::string::npos)
      << summary;
}

TEST(VtkXml, CollectionNamesStepsVtkCanOpen)
{
  const std::optional<std::string> python = python_with_vtk();
  if (!python) GTEST_SKIP() << "no Python interpreter with the vtk module (python3-vtk9)";

  const ScratchDir dir;
  const fs::path run = dir.path() / "run";
  // The directories are made beforehand, since a write into a missing one fails.
  fs::create_directories(run / "out");
  fs::create_directories(dir.path() / "elsewhere");
  const Mesh mesh = two_triangles();
  PvdCollection pvd((run / "series.pvd").string());
  // One step beside the collection, one through a path with "..".
  const std::vector<std::pair<double, std::string>> steps = {
      {0.0, (run / "out" / "step_0.vtu").string()},
      {0.1 + 0.2, (run / "out" / ".." / ".." / "elsewhere" / "step_1.vtu").string()}};
  // The first node gets 0.5 in step 0 and 1.5 in step 1, so the script's output shows which file
  // each entry really opens.
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const DV field = {double(s) + 0.5, 0, 0, 0};
    WriteVtu(steps[s].second, mesh, {{"temperature", &field}}, {});
    pvd.Add(steps[s].first, steps[s].second);
  }
  // The names are expected relative to the collection's directory with the detours removed:
  // run/out/../../elsewhere is the sibling of run, so it becomes ../elsewhere.
  EXPECT_EQ(run_python(*python, dir, pvd_summary_script, pvd.File()),
            "VTKFile Collection\n"
            "step 0 out/step_0.vtu 0.5\n"
            "step " + g17(0.1 + 0.2) + " ../elsewhere/step_1.vtu 1.5\n");
}

// ---------------------------------------------------------------- the collection file

TEST(VtkXml, CollectionIsCompleteAfterEveryStep)
{
  const ScratchDir dir;
  fs::create_directories(dir.path() / "case" / "out");
  // From here on relative paths refer to the case directory, as they would for a program started
  // there.
  const WorkingDirectory in_case(dir.path() / "case");
  // A collection left by an earlier run.
  dir.Write("case/out/solid.pvd", pvd_text({{"7", "old.vtu"}}));

  // The constructor alone must replace the old collection with an empty one, so entries of an
  // earlier run do not mix with the new ones.
  PvdCollection pvd("out/solid.pvd");
  EXPECT_EQ(pvd.File(), "out/solid.pvd");
  EXPECT_EQ(contents("out/solid.pvd"), pvd_text({}));
  // The path is given relative to the working directory but stored relative to the collection:
  // out/solid_0.vtu beside out/solid.pvd becomes solid_0.vtu.
  pvd.Add(0, "out/solid_0.vtu");
  EXPECT_EQ(contents("out/solid.pvd"), pvd_text({{"0", "solid_0.vtu"}}));
  pvd.Add(1.0 / 3, "out/solid_1.vtu");
  // An absolute step path with a relative collection path must lead to the same short name.
  pvd.Add(49333, (dir.path() / "case" / "out" / "solid_2.vtu").string());
  // The 16 digits of one third are enough to read back the same double, and whole numbers appear
  // without a decimal point.
  EXPECT_EQ(contents("out/solid.pvd"), pvd_text({{"0", "solid_0.vtu"},
                                                  {"0.3333333333333333", "solid_1.vtu"},
                                                  {"49333", "solid_2.vtu"}}));
  // The temporary file must be gone once the collection is in place.
  EXPECT_FALSE(fs::exists("out/solid.pvd.part"));
}

TEST(VtkXml, CollectionGrowsInPlaceAndIsWrittenAnewWhenChanged)
{
  const ScratchDir dir;
  const std::string file = dir.File("solid.pvd");
  PvdCollection pvd(file);
  pvd.Add(0, dir.File("solid_0.vtu"));
  // Each step extends the file itself, without a copy of what it holds.
  const auto inode = [&] {
    struct stat status {};
    stat(file.c_str(), &status);
    return status.st_ino;
  };
  const auto before = inode();
  pvd.Add(1, dir.File("solid_1.vtu"));
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(contents(file), pvd_text({{"0", "solid_0.vtu"}, {"1", "solid_1.vtu"}}));
  // A collection someone else changed is written whole again.
  dir.Write("solid.pvd", "changed");
  // The file now holds none of the earlier steps, so the collection has to write them again from
  // what it remembers, together with the new one.
  pvd.Add(2, dir.File("solid_2.vtu"));
  EXPECT_EQ(contents(file), pvd_text({{"0", "solid_0.vtu"}, {"1", "solid_1.vtu"}, {"2", "solid_2.vtu"}}));
}

TEST(VtkXml, ACollectionOnAFullDiskStaysValid)
{
  const ScratchDir dir;
  // Mounted over the scratch directory, this file system has room for two pages of 4096 bytes, so
  // the disk can be filled without touching the real one.
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  const std::string file = dir.File("solid.pvd");
  std::string error;
  {
    // The inner block ends the collection's life before the file is read and the file system is
    // unmounted.
    PvdCollection pvd(file);
    // Space is handed out in whole pages, so these 3896 bytes take one of the two and leave the
    // other to the collection.
    dir.Write("filler", std::string(4096 - 200, 'x'));
    // The first page of the collection fills up after a few entries.
    try {
      // An entry takes at least 65 bytes, so 100 steps come to more than 6500 bytes and must
      // overrun the remaining page. The exception ends the loop.
      for (int step = 0; step < 100; ++step)
        pvd.Add(step, dir.File("solid_" + std::to_string(step) + ".vtu"));
    } catch (const std::runtime_error &failure) {
      error = failure.what();
    }
  }
  // The text is read before the unmount, which takes the file with it. The checks come after it,
  // so a fatal one cannot leave the mount behind.
  const std::string text = contents(file);
  umount2(dir.path().c_str(), MNT_DETACH);
  EXPECT_EQ(error, file + ": cannot be written (No space left on device)");
  EXPECT_NE(text.find("<DataSet timestep=\"0\""), std::string::npos);
  const std::string tail = "  </Collection>\n</VTKFile>\n";
  // For a shorter text the subtraction in the next check would wrap around and substr would throw,
  // so this check is fatal.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// ---------------------------------------------------------------- failures

struct WriteFailure {
  // One way for a write to fail. The action gets its directory as an argument because every case
  // runs in a fresh one.
  const char *name;
  std::function<void(const fs::path &dir)> write;
  const char *file;   // relative to the scratch directory: the file the message names
  const char *reason; // what the message says after the file name
};

TEST(VtkXml, FailedWritesThrowNamingTheFile)
{
  const Mesh mesh = two_triangles();
  const std::vector<WriteFailure> cases = {
      {"vtu in a missing directory",
       [&](const fs::path &dir) { WriteVtu((dir / "missing" / "a.vtu").string(), mesh, {}, {}); },
       "missing/a.vtu", ": cannot be written (No such file or directory)"},
      {"vtu on a directory",
       [&](const fs::path &dir) { WriteVtu((dir / "taken").string(), mesh, {}, {}); }, "taken",
       ": cannot be written (Is a directory)"},
      {"pvd in a missing directory",
       [&](const fs::path &dir) { PvdCollection((dir / "missing" / "a.pvd").string()); }, "missing/a.pvd",
       ": cannot be written (No such file or directory)"},
      {"pvd whose directory went during the run",
       [&](const fs::path &dir) {
         // The collection is created while its directory exists, so it is the later Add that has
         // to notice the loss. The message must name the collection, not the step file.
         fs::create_directory(dir / "gone");
         PvdCollection pvd((dir / "gone" / "a.pvd").string());
         fs::remove_all(dir / "gone");
         pvd.Add(1, (dir / "a_1.vtu").string());
       },
       "gone/a.pvd", ": cannot be written (No such file or directory)"},
  };
  for (const WriteFailure &c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    // All cases find this directory, though just the one that writes onto a directory needs it.
    fs::create_directory(dir.path() / "taken");
    try {
      c.write(dir.path());
      // Reached when the write succeeds. An exception of another type is not caught here and fails
      // the test as well.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
      // The full message is compared: the path as it was given, followed by the system's reason.
      EXPECT_EQ(std::string(error.what()), (dir.path() / c.file).string() + c.reason);
    }
    // Nothing half-written stays behind.
    EXPECT_FALSE(fs::exists(dir.path() / (std::string(c.file) + ".part")));
  }
}

// One call that breaks a precondition, with the condition and function that the abort message must
// show.
struct PreconditionCase {
  const char *name;
  std::function<void()> write;
  std::string diagnostic;
};

TEST(VtkXml, PreconditionsStopTheWriter)
{
  const ScratchDir dir;
  const std::string file = (dir.path() / "never.vtu").string();
  const Mesh mesh = two_triangles();
  // Lengths for four nodes, for two elements, and one that fits neither; the values are all zero.
  const DV per_node(4), per_element(2), short_field(3);
  // Six degrees of freedom per element instead of three. With the solid below it covers the mesh
  // condition, which is expected to be checked even for a mesh without nodes or elements.
  Mesh quadratic(2, 3, 6, 3);
  Mesh solid(3, 4, 4, 6);
  Mesh dangling = two_triangles();
  // The last corner of the second triangle now names node 4, one past the valid range 0 to 3.
  dangling.GetConnectivity()[5] = 4;
  // The expected text repeats the source of the condition, so rewording the check in WriteVtu
  // means changing it here too.
  const std::string point_check =
      "!field.name.empty() && field.values && static_cast<int>(field.values->size()) == mesh.Nnodes() in WriteVtu (vtk_xml)";
  const std::string cell_check =
      "!field.name.empty() && field.values && static_cast<int>(field.values->size()) == mesh.Nelems() in WriteVtu (vtk_xml)";
  const std::string mesh_check =
      "mesh.Ndims() == 2 && mesh.NverticesElement() == 3 && mesh.NdofsElement() == 3 in WriteVtu (vtk_xml)";

  const std::vector<PreconditionCase> cases = {
      {"point field of element length", [&] { WriteVtu(file, mesh, {{"T", &per_element}}, {}); }, point_check},
      {"cell field of node length", [&] { WriteVtu(file, mesh, {}, {{"sd", &per_node}}); }, cell_check},
      {"second point field short",
       [&] { WriteVtu(file, mesh, {{"T", &per_node}, {"q", &short_field}}, {}); }, point_check},
      {"no values", [&] { WriteVtu(file, mesh, {{"T", nullptr}}, {}); }, point_check},
      {"unnamed field", [&] { WriteVtu(file, mesh, {}, {{"", &per_element}}); }, cell_check},
      {"quadratic triangles", [&] { WriteVtu(file, quadratic, {}, {}); }, mesh_check},
      {"tetrahedra", [&] { WriteVtu(file, solid, {}, {}); }, mesh_check},
      {"element node beyond the nodes", [&] { WriteVtu(file, dangling, {}, {}); },
       "0 <= node && node < mesh.Nnodes() in WriteVtu (vtk_xml)"},
      {"empty collection path", [] { PvdCollection(""); },
       "!_file.empty() in PvdCollection::PvdCollection (vtk_xml)"},
      {"empty step path",
       [&] {
         // The collection itself is valid, so the abort can come just from the empty step path.
         PvdCollection pvd((dir.path() / "a.pvd").string());
         pvd.Add(0, "");
       },
       "!vtu_file.empty() in PvdCollection::Add (vtk_xml)"},
  };
  for (const PreconditionCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The write runs in a child process that aborts, which lets the loop go on to the next case.
    EXPECT_DEATH(c.write(), quoted("precondition failed: " + c.diagnostic));
  }
  // The child processes share the file system, so a file opened before the checks would be found
  // here.
  EXPECT_FALSE(fs::exists(file));
}
