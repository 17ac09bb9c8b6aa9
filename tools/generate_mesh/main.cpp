// generate_mesh: meshes the cup geometry with Gmsh and writes the solver's
// mesh, subdomain and initial temperature files, and on request the same
// mesh as a Gmsh file with the geometry's physical names.
#include "case_files.h"
#include "gmsh_triangles.h"
#include "triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace
{
const char *const usage =
    "Usage: generate_mesh [options]\n"
    "  --geometry FILE     Gmsh geometry file (default coffee_cup.geo)\n"
    "  --output DIR        directory for coffee_cup.txt and coffee_cup_sd.txt (default .)\n"
    "  --field FILE        initial temperature file (default DIR/../solid/uv_1.txt)\n"
    "  --length H          characteristic length in metres (default: the geometry file's)\n"
    "  --refine N          halve the characteristic length N times (default 0)\n"
    "  --temperature T     initial temperature at every node (default 18)\n"
    "  --msh FILE          also write the mesh as FILE, a Gmsh mesh (MSH 4.1) with the\n"
    "                      geometry's physical surfaces and curves and their names\n"
    "  --half              the right half (x >= 0), the cup as a body of revolution:\n"
    "                      coffee_cup_half.txt and coffee_cup_half_sd.txt, and the\n"
    "                      initial temperature file only when --field names it\n"
    "  --help              show this text\n"
    "The defaults regenerate the case when run in its generate_mesh directory.\n";

// Called only while the arguments are being read, so the program ends here before any file is
// written.
[[noreturn]] void usageError(const std::string &what)
{
  std::cerr << "generate_mesh: " << what << "\n" << usage;
  std::exit(EXIT_FAILURE);
}

// Members are optional where the default is not a fixed value: field depends on output and half,
// length comes from the geometry file, and without msh no Gmsh file is written.
struct Options
{
  std::string geometry = "coffee_cup.geo";
  std::filesystem::path output = ".";
  std::optional<std::filesystem::path> field;
  std::optional<std::filesystem::path> msh;
  std::optional<double> length;
  int refinements = 0;
  double temperature = 18.0;
  bool half = false;
};

// strtod stops at the first character it cannot use, so the test on *end refuses "0.01m". Empty
// text needs its own test because end then already points at the terminator. The finite test
// refuses "nan", "inf" and overflow such as 1e999.
double number(const std::string &option, const std::string &text)
{
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    usageError(option + " expects a number, not \"" + text + "\"");
  return value;
}

Options parse(int argc, char **argv)
{
  // Listing the names first lets the check for a missing value stand once, ahead of the chain. The
  // chain's last branch takes whatever is left as --temperature, so a name added here also needs a
  // branch of its own.
  const std::set<std::string> valued_options = {"--geometry", "--output",      "--field",
                                                "--length",   "--refine",      "--temperature",
                                                "--msh"};
  Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string option = argv[i];
    if (option == "--help")
    {
      std::cout << usage;
      std::exit(EXIT_SUCCESS);
    }
    if (option == "--half")
    {
      options.half = true;
      continue;
    }
    if (!valued_options.count(option)) usageError("unknown option " + option);
    if (i + 1 == argc) usageError(option + " needs a value");
    // Advancing i keeps the value from being read as an option in the next round. An option given
    // twice keeps its last value.
    const std::string value = argv[++i];
    if (option == "--geometry")
      options.geometry = value;
    else if (option == "--output")
      options.output = value;
    else if (option == "--field")
      options.field = value;
    else if (option == "--msh")
      options.msh = value;
    else if (option == "--length")
    {
      options.length = number(option, value);
      if (!(*options.length > 0.0)) usageError("--length must be positive");
    }
    else if (option == "--refine")
    {
      // Checked as a double before the cast, so 2.5 is refused instead of being cut to 2, while
      // 1e1 passes as 10. At the limit of 10 the length is divided by 1024.
      const double n = number(option, value);
      if (n != std::floor(n) || n < 0 || n > 10) usageError("--refine expects a whole number from 0 to 10");
      options.refinements = static_cast<int>(n);
    }
    else
      options.temperature = number(option, value);
  }
  return options;
}

// A bare file name has no parent and leaves error clear, as does a directory that already exists.
// A failure ends the program here, without passing through the handler in main.
void createDirectoryOf(const std::filesystem::path &file)
{
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (error)
  {
    std::cerr << file.parent_path().string() << ": cannot be created: " << error.message() << "\n";
    std::exit(EXIT_FAILURE);
  }
}

void report(const GmshTriangles &made, const BoundaryEdges &edges)
{
  const Triangulation &mesh = made.mesh;
  std::cout << "characteristic length " << made.length << " m: " << mesh.Nnodes() << " nodes, " << mesh.Ntriangles()
            << " triangles, " << edges.Nedges() << " boundary edges\n";
  std::map<int, std::pair<int, double>> subdomains;
  for (int t = 0; t < mesh.Ntriangles(); ++t)
  {
    // The first access to a subdomain creates its entry with count and area at zero, and the map
    // later prints the subdomains in ascending order.
    auto &[count, area] = subdomains[mesh.subdomains[t]];
    ++count;
    // Signed areas add up to the real area only if all triangles turn the same way, so the report
    // has to follow orientCounterClockwise.
    area += signedArea(mesh, t);
  }
  for (const auto &[subdomain, statistics] : subdomains)
    std::cout << "subdomain " << subdomain << ": " << statistics.first << " triangles, area " << statistics.second
              << " m^2\n";
  const std::vector<double> angles = largestAngles(mesh);
  const long obtuse = std::count_if(angles.begin(), angles.end(), [](double a) { return a > M_PI / 2; });
  // max_element needs at least one angle, which holds because meshGeometry refuses a mesh without
  // triangles. Angles are in radians until printed.
  std::cout << "largest inner angle " << *std::max_element(angles.begin(), angles.end()) * 180 / M_PI
            << " degrees, " << obtuse << " triangles above 90 degrees\n";
}

// Meshes the geometry and writes the three files, and the Gmsh file when asked.
int generate(const Options &options)
{
  // The half has its own file names, so making it leaves the whole cup's mesh files in the same
  // directory alone.
  const std::string name = options.half ? "coffee_cup_half" : "coffee_cup";
  const std::filesystem::path mesh_file = options.output / (name + ".txt");
  const std::filesystem::path subdomain_file = options.output / (name + "_sd.txt");
  // The built-in run's start file belongs to the whole cup.
  const std::optional<std::filesystem::path> field_file =
      options.half ? options.field
                   : options.field.value_or((options.output / ".." / "solid" / "uv_1.txt").lexically_normal());

  std::map<std::string, double> parameters;
  // Without --half the parameter is not passed at all, and the geometry file's own setting stands.
  if (options.half) parameters[half_parameter] = 1.0;
  GmshTriangles made = meshGeometry(options.geometry, options.length, options.refinements, parameters);
  Triangulation &mesh = made.mesh;
  // Orientation and numbering are decided on the final coordinates, so that
  // the same geometry always gives the same files.
  alignCoordinates(mesh);
  orientCounterClockwise(mesh, options.geometry);
  orderByPosition(mesh);
  // Edges refer to nodes by number, so they are found only after orderByPosition; renumbering
  // later would leave them pointing at other nodes.
  const BoundaryEdges edges = findBoundaryEdges(mesh, options.geometry);
  report(made, edges);

  // Nothing on disk is touched until meshing and the edge search have succeeded, so a faulty
  // geometry leaves existing files as they were.
  for (const auto &file : {mesh_file, subdomain_file}) createDirectoryOf(file);
  writeMeshFile(mesh_file.string(), mesh, edges);
  writeSubdomainFile(subdomain_file.string(), mesh);
  // Empty only for --half without --field. For the whole cup, the default output "." leads to
  // ../solid/uv_1.txt.
  if (field_file)
  {
    createDirectoryOf(*field_file);
    writeUniformField(field_file->string(), mesh.Nnodes(), options.temperature);
    std::cout << "wrote " << mesh_file.string() << ", " << subdomain_file.string() << " and "
              << field_file->string() << "\n";
  }
  else
  {
    std::cout << "wrote " << mesh_file.string() << " and " << subdomain_file.string() << "\n";
  }
  if (options.msh)
  {
    createDirectoryOf(*options.msh);
    // This is the same aligned and reordered mesh as in the text file, so a node's Gmsh tag equals
    // its number there.
    writeGmshFile(options.msh->string(), mesh);
    std::cout << "wrote " << options.msh->string() << "\n";
  }
  return EXIT_SUCCESS;
}
} // namespace

int main(int argc, char **argv)
{
  // Outside the try block because parse reports bad arguments and exits by itself.
  const Options options = parse(argc, argv);
  // A geometry the mesh cannot be made from (InputError) or a file that
  // cannot be written ends the program with its message.
  try
  {
    return generate(options);
  }
  catch (const std::runtime_error &failure)
  {
    // Flushed first so that the report printed so far comes before the error when both streams go
    // to the same place.
    std::cout.flush();
    std::cerr << failure.what() << std::endl;
    return EXIT_FAILURE;
  }
}
