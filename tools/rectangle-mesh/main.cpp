// rectangle-mesh: writes the mesh and subdomain files of a rectangle of
// right triangles, one subdomain, its sides the outer boundary.
#include "rectangle_mesh.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
const char *const usage =
    "Usage: rectangle-mesh --cells NX NY [options]\n"
    "  --cells NX NY     cells in x and in y direction, two triangles each (required)\n"
    "  --x X0 X1         extent in x (default 0 1)\n"
    "  --y Y0 Y1         extent in y (default 0 1)\n"
    "  --output DIR      directory of the files, created if missing (default .)\n"
    "  --name NAME       writes DIR/NAME.txt and DIR/NAME_sd.txt (default rectangle)\n"
    "  --help            show this text\n"
    "Every triangle is in subdomain 1; every edge on the rectangle's sides is a\n"
    "boundary edge with the outside (subdomain 0) on one side.\n";

// Callers rely on this not returning: they use the checked value right after the call without a
// further branch.
[[noreturn]] void usageError(const std::string &what)
{
  std::cerr << "rectangle-mesh: " << what << "\n" << usage;
  std::exit(EXIT_FAILURE);
}

struct Options
{
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  // Empty until --cells is read. Both are set together, so testing nx is enough to know that ny is
  // present.
  std::optional<int> nx, ny;
  std::filesystem::path output = ".";
  std::string name = "rectangle";
};

double number(const std::string &option, const std::string &text)
{
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" leaves end on the x. Empty text
  // leaves end on the terminator and needs its own test. The finiteness test rejects "inf", "nan"
  // and overflow such as "1e999".
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    usageError(option + " expects numbers, not \"" + text + "\"");
  return value;
}

int cellCount(const std::string &text)
{
  const double value = number("--cells", text);
  // Reading the count as a double accepts "1e3" as 1000 and lets "2.5" be refused. The range is
  // tested before the cast, which is undefined for a double that does not fit an int.
  if (value != std::floor(value) || value < 1 || value > static_cast<double>(max_rectangle_cells))
    usageError("--cells expects whole numbers from 1 to " + std::to_string(max_rectangle_cells) + ", not \"" +
               text + "\"");
  return static_cast<int>(value);
}

// The extent of one direction: two numbers, the first the smaller.
void extent(const std::string &option, const std::string &from, const std::string &to, double &low,
            double &high)
{
  low = number(option, from);
  high = number(option, to);
  if (!(low < high)) usageError(option + ": the first value must be less than the second");
}

Options parse(int argc, char **argv)
{
  // Number of values after each option. Values are taken by count, not by their look, so the -1 in
  // "--x -1 1" is not mistaken for an option. A new entry here also needs its own branch below, or
  // it would be handled as --name.
  const std::map<std::string, int> values_of = {{"--cells", 2}, {"--x", 2}, {"--y", 2}, {"--output", 1}, {"--name", 1}};
  Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string option = argv[i];
    if (option == "--help")
    {
      std::cout << usage;
      std::exit(EXIT_SUCCESS);
    }
    const auto known = values_of.find(option);
    if (known == values_of.end()) usageError("unknown option " + option);
    const int count = known->second;
    // With "--x 0" as the whole command line, argc is 3 and i is 1, so 1 + 2 >= 3 reports the
    // missing value before argv is read past its end.
    if (i + count >= argc) usageError(option + (count == 1 ? " needs a value" : " needs two values"));
    const std::vector<std::string> value(argv + i + 1, argv + i + 1 + count);
    // Skips the values; the loop's own increment then skips the option. A repeated option
    // overwrites the earlier one.
    i += count;
    if (option == "--cells")
    {
      options.nx = cellCount(value[0]);
      options.ny = cellCount(value[1]);
    }
    else if (option == "--x")
      extent(option, value[0], value[1], options.x0, options.x1);
    else if (option == "--y")
      extent(option, value[0], value[1], options.y0, options.y1);
    else if (option == "--output")
      options.output = value[0];
    else
    {
      // A name starting with a slash would replace the output directory when the two paths are
      // joined.
      if (value[0].empty() || value[0].find('/') != std::string::npos)
        usageError("--name expects a file name without directories, not \"" + value[0] + "\"");
      options.name = value[0];
    }
  }
  if (!options.nx) usageError("--cells is required");
  // Either count may be 100000000 by itself, so the product is formed in long long; it would
  // overflow an int.
  if (static_cast<long long>(*options.nx) * *options.ny > max_rectangle_cells)
    usageError("--cells: at most " + std::to_string(max_rectangle_cells) + " cells in all");
  // Checked after the loop because --x and --cells may come in either order. From 1e16 to 1e16 + 2
  // with 4 cells, the step 0.5 is lost in rounding, and the second grid line falls on the first.
  if (!GridLinesDistinct(options.x0, options.x1, *options.nx))
    usageError("--x: the extent is too small for " + std::to_string(*options.nx) + " cells in double precision");
  if (!GridLinesDistinct(options.y0, options.y1, *options.ny))
    usageError("--y: the extent is too small for " + std::to_string(*options.ny) + " cells in double precision");
  return options;
}
} // namespace

int main(int argc, char **argv)
{
  const Options options = parse(argc, argv);
  // The suffix is appended to the name, so a name with a dot such as "a.b" becomes "a.b.txt".
  const std::filesystem::path mesh_file = options.output / (options.name + ".txt");
  const std::filesystem::path subdomain_file = options.output / (options.name + "_sd.txt");

  std::error_code error;
  // The overload with an error code reports failure without throwing; a directory that already
  // exists is not an error.
  std::filesystem::create_directories(options.output, error);
  if (error)
  {
    std::cerr << options.output.string() << ": cannot be created: " << error.message() << "\n";
    return EXIT_FAILURE;
  }
  try
  {
    WriteRectangleMesh(mesh_file.string(), subdomain_file.string(), options.x0, options.x1, options.y0,
                       options.y1, *options.nx, *options.ny);
  }
  catch (const std::runtime_error &failure)
  {
    std::cerr << failure.what() << "\n";
    return EXIT_FAILURE;
  }
  const int nx = *options.nx, ny = *options.ny;
  // The cell limit keeps these int products in range: at most about 2e8 nodes or triangles. For 3
  // x 2 cells they are 12 nodes, 12 triangles and 10 boundary edges.
  std::cout << "wrote " << mesh_file.string() << " and " << subdomain_file.string() << ": " << (nx + 1) * (ny + 1)
            << " nodes, " << 2 * nx * ny << " triangles, " << 2 * (nx + ny) << " boundary edges\n";
  return EXIT_SUCCESS;
}
