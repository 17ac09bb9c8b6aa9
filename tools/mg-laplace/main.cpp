// mg-laplace: solves -div grad u = fNice with the Dirichlet values of the exact
// solution u = x^2 sin(2.5 pi y) by geometric multigrid on a hierarchy built
// from a mesh file, and reports the error at the nodes of the finest level.
//
//   mg-laplace MESH LEVELS SMOOTHING TOLERANCE [CORRECTIONS]
//
// LEVELS: mesh levels (the file's mesh and LEVELS-1 refinements); SMOOTHING:
// pre- and post-smoothing sweeps per level; TOLERANCE: relative defect
// reduction at which the iteration stops; CORRECTIONS: coarse corrections
// per level, 1 (the default) for V-cycles.
#include <fem/geom.h>
#include <fem/input_error.h>
#include <fem/jacsolve.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void usage(const std::string &problem)
{
  std::cerr << "mg-laplace: " << problem << "\n"
            << "usage: mg-laplace MESH LEVELS SMOOTHING TOLERANCE [CORRECTIONS]\n";
  std::exit(EXIT_FAILURE);
}

int integer_argument(std::string_view text, const char *name, int lowest, int highest)
{
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < lowest || value > highest)
    usage(std::string(name) + " must be an integer in " + std::to_string(lowest) + " ... " +
          std::to_string(highest) + ", found \"" + std::string(text) + "\"");
  return value;
}

double tolerance_argument(const std::string &text)
{
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || value >= 1.0)
    usage("TOLERANCE must be a real number in [0, 1), found \"" + text + "\"");
  return value;
}

// The mesh of the file; a file that is not one ends the program with its message.
Mesh read_mesh(const std::string &mesh_file)
{
  try {
    return Mesh(mesh_file);
  } catch (const InputError &error) {
    std::cout.flush();
    std::cerr << error.what() << std::endl;
    std::exit(EXIT_FAILURE);
  }
}

double exact_solution(double x, double y) { return x * x * std::sin(7.853981633974483 * y); }

} // namespace

int main(int argc, char *argv[])
{
  if (argc != 5 && argc != 6) usage("expected four or five arguments");
  const std::string mesh_file = argv[1];
  // Each level has four times the elements of the one below.
  const int nlevel = integer_argument(argv[2], "LEVELS", 1, 12);
  const int nsmooth = integer_argument(argv[3], "SMOOTHING", 0, 1000);
  const double tolerance = tolerance_argument(argv[4]);
  const int ncorr = argc == 6 ? integer_argument(argv[5], "CORRECTIONS", 0, 10) : 1;

  const Mesh coarse = read_mesh(mesh_file);
  Multigrid mg(coarse, nlevel);
  mg.DefineOperators();
  mg.MG_Solve(nsmooth, tolerance, ncorr);

  const Mesh &finest = mg.GetMesh(mg.Nlevels() - 1);
  std::vector<double> exact(finest.Nnodes());
  finest.SetValues(exact, exact_solution);
  const std::vector<double> &u = mg.GetSolution();
  double max_error = 0.0;
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    const double error = std::abs(u[i] - exact[i]);
    max_error = std::max(max_error, error);
    sum_squares += error * error;
  }
  std::cout << "\nnodal error against x^2 sin(2.5 pi y) on level " << mg.Nlevels() - 1 << " ("
            << finest.Nnodes() << " nodes, " << finest.Nelems() << " elements):\n"
            << "  max " << max_error << "   rms " << std::sqrt(sum_squares / u.size())
            << std::endl;
  return EXIT_SUCCESS;
}
