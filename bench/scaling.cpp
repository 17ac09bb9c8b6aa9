// fem_scaling: the cooling cup's implicit steps on the uniformly refined cup,
// one solver per process, for bench/scaling.sh.
//
//   fem_scaling meshes DIR LEVELS        writes DIR/cup_N.txt and DIR/cup_N_sd.txt, N = 0 ... LEVELS
//   fem_scaling run DIR LEVEL METHOD STEPS
//   fem_scaling factor DIR LEVEL KIND    CHOLMOD's factorisation and solve, KIND simplicial|supernodal
//   fem_scaling triad                    the STREAM triad of the current team, GB/s
//
// `meshes` refines the bundled cup with the library's RefinedMesh (which
// hands the subdomains and boundary edges down) and writes each level in the
// mesh file format, so that every method here and the FEniCS script read the
// same meshes. `run` takes STEPS implicit Euler steps of 1 s,
// SK u_new = M u_old + f, from the cooling run's start (coffee 85 C, the rest
// 18 C), and prints one line of key=value pairs: set-up seconds (mesh,
// assembly, solver set-up), seconds per step (the mean, which includes the
// first step's right-hand side and, for direct-steps, its forward sweep, and
// the median, which a busy machine's spells move less), iterations per step, the
// coffee average after the last step and the peak resident memory. METHOD is
// one of direct-simplicial, direct-supernodal, direct (by size), direct-steps
// (the supernodal factor's series of steps, CholmodFactorization::Step,
// fused on a team),
// cg-jacobi, cg-multigrid, petsc[:OPTIONS]. cg-multigrid refines DIR/cup_0.txt LEVEL
// times itself, as its hierarchy needs, and checks afterwards that its finest
// mesh is the one of DIR/cup_LEVEL.txt.
#include "cooling_system.h"
#include "run_config.h"

#include <fem/console.h>
#include <fem/geom.h>
#include <fem/solvers.h>
#ifdef FEM_WITH_PETSC
#include <fem/petsc_solver.h>
#endif

#include <fem/cholmod_solver.h>

#include <sys/resource.h>
#include <unistd.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tolerance of every iterative method, relative to the defect of the
// previous field, and the caps: the case files' default for CG with the
// diagonal, a bound that multigrid and PETSc never reach.
constexpr double tolerance = 1e-6;
constexpr int jacobi_cap = 240;
constexpr int multigrid_cap = 100;

std::string mesh_file(const std::string &dir, int level)
{
  return dir + "/cup_" + std::to_string(level) + ".txt";
}

std::string subdomain_file(const std::string &dir, int level)
{
  return dir + "/cup_" + std::to_string(level) + "_sd.txt";
}

// Shortest text that reads back as the same double.
std::string exact(double value)
{
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// ------------------------------------------------------------------- meshes

// The mesh and its element subdomains in the files Mesh(mesh, subdomains) reads.
void write_mesh(const Mesh &mesh, const std::string &file, const std::string &sd_file)
{
  std::ofstream out(file);
  const std::vector<double> &xc = mesh.GetCoords();
  const std::vector<int> &ia = mesh.GetConnectivity();
  out << mesh.Nnodes() << " 2 " << mesh.Nelems() << " 3\n";
  for (int k = 0; k < mesh.Nnodes(); ++k) out << exact(xc[2 * k]) << ' ' << exact(xc[2 * k + 1]) << '\n';
  for (int e = 0; e < mesh.Nelems(); ++e)
    out << ia[3 * e] + 1 << ' ' << ia[3 * e + 1] + 1 << ' ' << ia[3 * e + 2] + 1 << '\n';
  const std::vector<int> pairs = mesh.BoundaryEdgeNodes();
  const std::vector<int> sides = mesh.EdgeSubdomains();
  out << pairs.size() / 2 << '\n';
  for (std::size_t b = 0; b < pairs.size(); b += 2) out << pairs[b] + 1 << ' ' << pairs[b + 1] + 1 << '\n';
  for (std::size_t b = 0; b < sides.size(); b += 2) out << sides[b] + 1 << ' ' << sides[b + 1] + 1 << '\n';
  std::ofstream sd(sd_file);
  sd << mesh.Nelems() << '\n';
  for (const int subdomain : mesh.ElementSubdomains()) sd << subdomain + 1 << '\n';
  if (!out || !sd) throw std::runtime_error(file + ": could not be written");
}

int write_meshes(const std::string &dir, int levels)
{
  std::unique_ptr<Mesh> mesh = std::make_unique<Mesh>(FEM_CUP_MESH, FEM_CUP_SUBDOMAINS);
  for (int level = 0; level <= levels; ++level) {
    if (level > 0) mesh = std::make_unique<RefinedMesh>(*mesh);
    write_mesh(*mesh, mesh_file(dir, level), subdomain_file(dir, level));
    std::cout << mesh_file(dir, level) << ": " << mesh->Nnodes() << " nodes, " << mesh->Nelems()
              << " triangles\n";
  }
  return 0;
}

// ------------------------------------------------------------------ solvers

std::unique_ptr<fem::LinearSolver> make_solver(const std::string &method,
                                               const gMesh_Hierarchy *hierarchy)
{
  if (method == "direct") return std::make_unique<fem::CholmodSolver>();
  if (method == "direct-simplicial")
    return std::make_unique<fem::CholmodSolver>(fem::CholmodFactorKind::simplicial);
  if (method == "direct-supernodal")
    return std::make_unique<fem::CholmodSolver>(fem::CholmodFactorKind::supernodal);
  if (method == "cg-jacobi") return std::make_unique<fem::CGSolver>();
  if (method == "cg-multigrid")
    return std::make_unique<fem::CGSolver>(std::make_unique<fem::MultigridPreconditioner>(*hierarchy));
  if (method.rfind("petsc", 0) == 0) {
#ifdef FEM_WITH_PETSC
    const std::size_t colon = method.find(':');
    if (colon == std::string::npos) return std::make_unique<fem::PetscSolver>();
    return std::make_unique<fem::PetscSolver>(method.substr(colon + 1));
#else
    throw std::invalid_argument("fem_scaling: built without PETSc");
#endif
  }
  throw std::invalid_argument("fem_scaling: unknown method " + method);
}

int cap_of(const std::string &method)
{
  return method == "cg-jacobi" ? jacobi_cap : multigrid_cap;
}

// ---------------------------------------------------------------------- run

// rhs := M u + f, a step's right-hand side.
void step_right_hand_side(const CoolingSystem &system, const std::vector<double> &u,
                          std::vector<double> &rhs)
{
  system.M.Mult(rhs, u);
  for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] += system.f[i];
}

// The outer edges as (lower node, higher node, inner subdomain), sorted: a
// mesh read from a file lists them in another order than its refinement.
std::vector<std::array<int, 3>> outer_edges(const Mesh &mesh)
{
  const std::vector<int> nodes = mesh.OuterEdgesNodes();
  const std::vector<int> subdomains = mesh.OuterEdgesSubdomains();
  std::vector<std::array<int, 3>> edges;
  for (std::size_t k = 0; k < subdomains.size(); ++k)
    edges.push_back({std::min(nodes[2 * k], nodes[2 * k + 1]), std::max(nodes[2 * k], nodes[2 * k + 1]),
                     subdomains[k]});
  std::sort(edges.begin(), edges.end());
  return edges;
}

bool same_mesh(const Mesh &a, const Mesh &b)
{
  return a.GetCoords() == b.GetCoords() && a.GetConnectivity() == b.GetConnectivity() &&
         a.ElementSubdomains() == b.ElementSubdomains() && outer_edges(a) == outer_edges(b);
}

int run(const std::string &dir, int level, const std::string &method, int steps)
{
  // Set-up: the mesh, the step system and the solver.
  const Clock::time_point start = Clock::now();
  std::unique_ptr<gMesh_Hierarchy> hierarchy;
  std::unique_ptr<Mesh> read;
  if (method == "cg-multigrid") {
    const Mesh cup(mesh_file(dir, 0), subdomain_file(dir, 0));
    hierarchy = std::make_unique<gMesh_Hierarchy>(cup, level + 1);
  } else {
    read = std::make_unique<Mesh>(mesh_file(dir, level), subdomain_file(dir, level));
  }
  const Mesh &mesh = hierarchy ? (*hierarchy)[level] : *read;
  const CoolingSystem system(mesh, run_config::dt, run_config::u_amb);
  const bool fused = method == "direct-steps";
  std::unique_ptr<fem::LinearSolver> solver;
  std::unique_ptr<CholmodFactorization> factor;
  if (fused) {
    factor = std::make_unique<CholmodFactorization>(system.SK, fem::CholmodFactorKind::supernodal);
    factor->SetStepMatrix(system.M);
  } else {
    solver = make_solver(method, hierarchy.get());
    solver->SetOperator(system.SK);
  }
  const double setup = seconds_since(start);

  // The time loop.
  const int n = system.SK.Nrows();
  std::vector<double> u(n, run_config::u_amb), rhs(n);
  mesh.Init_Solution_mult(u, run_config::sd_coffee, [](double, double) { return run_config::u_coffee; });
  long iterations = 0;
  int capped = 0;
  const Clock::time_point loop = Clock::now();
  if (fused) {
    step_right_hand_side(system, u, rhs);
    factor->BeginSteps(rhs);
  }
  std::vector<double> step_times;
  for (int step = 0; step < steps; ++step) {
    const Clock::time_point step_start = Clock::now();
    if (fused) {
      factor->Step(system.f, u);
    } else {
      step_right_hand_side(system, u, rhs);
      const fem::IterationResult result = solver->Solve(rhs, u, {false, tolerance, cap_of(method)});
      iterations += result.iterations;
      if (!result.converged) ++capped;
    }
    step_times.push_back(seconds_since(step_start));
  }
  std::sort(step_times.begin(), step_times.end());
  const double per_step = seconds_since(loop) / steps;
  const double coffee = mesh.AverageVectorFunction_perSubdomain(u, run_config::sd_coffee);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  if (hierarchy && !same_mesh(mesh, Mesh(mesh_file(dir, level), subdomain_file(dir, level))))
    throw std::runtime_error("fem_scaling: the hierarchy's finest mesh is not " + mesh_file(dir, level));

  std::cout.precision(12);
  std::cout << "level=" << level << " nodes=" << n << " method=" << method
            << " threads=" << omp_get_max_threads() << " steps=" << steps << " setup=" << setup
            << " step=" << per_step << " step_median=" << step_times[steps / 2]
            << " iterations=" << static_cast<double>(iterations) / steps
            << " capped=" << capped << " coffee=" << coffee
            << " peak_mb=" << usage.ru_maxrss / 1024.0 << '\n';
  return 0;
}

// ------------------------------------------------------ factor and triad

// STREAM's triad a = b + s c on arrays four times the last-level cache (at
// least 128 MiB each), 24 bytes per element; the best of ten.
double triad_gb_per_s()
{
  const long cache = std::max(0L, sysconf(_SC_LEVEL3_CACHE_SIZE));
  const long n = std::max(1L << 24, 4 * cache / static_cast<long>(sizeof(double)));
  std::vector<double> a(n), b(n), c(n);
#pragma omp parallel for schedule(static)
  for (long i = 0; i < n; ++i) a[i] = 0.0, b[i] = 1.0, c[i] = 2.0;
  double best = 1e30;
  for (int repetition = 0; repetition < 10; ++repetition) {
    const Clock::time_point start = Clock::now();
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) a[i] = b[i] + 3.0 * c[i];
    best = std::min(best, seconds_since(start));
  }
  if (a[n / 2] != 7.0) throw std::runtime_error("fem_scaling: the triad computed something else");
  return 24.0 * n / best / 1e9;
}

// The factorisation of the level's step matrix and one solve (the best and the
// median of a few): seconds, the factor's entries read per triangular solve
// and the least traffic of a solve, its values read twice (8 bytes each).
int factor(const std::string &dir, int level, const std::string &kind)
{
  const Mesh mesh(mesh_file(dir, level), subdomain_file(dir, level));
  const CoolingSystem system(mesh, run_config::dt, run_config::u_amb);
  const fem::CholmodFactorKind which =
      kind == "supernodal" ? fem::CholmodFactorKind::supernodal : fem::CholmodFactorKind::simplicial;
  const Clock::time_point start = Clock::now();
  const CholmodFactorization cholesky(system.SK, which);
  const double factorisation = seconds_since(start);
  const int n = system.SK.Nrows();
  std::vector<double> b(system.f), x(n);
  double best = 1e30;
  std::vector<double> times;
  for (int repetition = 0; repetition < (n > 300000 ? 10 : 30); ++repetition) {
    const Clock::time_point solve = Clock::now();
    cholesky.Solve(b, x);
    times.push_back(seconds_since(solve));
    best = std::min(best, times.back());
  }
  std::sort(times.begin(), times.end());
  const double bytes = 2.0 * 8.0 * static_cast<double>(cholesky.FactorEntries());
  std::cout.precision(6);
  std::cout << "level=" << level << " nodes=" << n << " kind=" << kind
            << " threads=" << omp_get_max_threads() << " factorisation=" << factorisation
            << " solve=" << best << " solve_median=" << times[times.size() / 2]
            << " entries=" << cholesky.FactorEntries()
            << " solve_mb=" << bytes / 1e6 << " solve_gb_per_s=" << bytes / best / 1e9 << '\n';
  return 0;
}

// Steps of the level's cooling run by a supernodal factor, in turn as plain
// solves (M u + f by Mult, then Solve) and as fused steps (Step; the series
// begun before the clock starts, so that both time the same work), ten
// steps each per round: the least and the median seconds per step of each, and
// the largest difference between the two fields.
int steps(const std::string &dir, int level, int rounds)
{
  const Mesh mesh(mesh_file(dir, level), subdomain_file(dir, level));
  const CoolingSystem system(mesh, run_config::dt, run_config::u_amb);
  CholmodFactorization factor(system.SK, fem::CholmodFactorKind::supernodal);
  factor.SetStepMatrix(system.M);
  const int n = system.SK.Nrows();
  std::vector<double> start(n, run_config::u_amb), u, v, rhs(n);
  mesh.Init_Solution_mult(start, run_config::sd_coffee, [](double, double) { return run_config::u_coffee; });
  std::vector<double> plain, fused;
  double difference = 0.0;
  for (int round = 0; round < rounds; ++round) {
    u = start;
    Clock::time_point t0 = Clock::now();
    for (int step = 0; step < 10; ++step) {
      step_right_hand_side(system, u, rhs);
      factor.Solve(rhs, u);
    }
    plain.push_back(seconds_since(t0) / 10);
    v = start;
    step_right_hand_side(system, v, rhs);
    factor.BeginSteps(rhs);
    t0 = Clock::now();
    for (int step = 0; step < 10; ++step) factor.Step(system.f, v);
    fused.push_back(seconds_since(t0) / 10);
    for (int i = 0; i < n; ++i) difference = std::max(difference, std::abs(u[i] - v[i]));
  }
  std::sort(plain.begin(), plain.end());
  std::sort(fused.begin(), fused.end());
  std::cout.precision(6);
  std::cout << "level=" << level << " nodes=" << n << " threads=" << omp_get_max_threads()
            << " plain=" << plain[0] << " plain_median=" << plain[rounds / 2] << " fused=" << fused[0]
            << " fused_median=" << fused[rounds / 2] << " difference=" << difference << '\n';
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  const std::string usage = "usage: fem_scaling meshes DIR LEVELS | run DIR LEVEL METHOD STEPS | "
                            "factor DIR LEVEL KIND | triad\n";
  try {
    fem::SetVerbosity(fem::Verbosity::quiet);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "meshes") return write_meshes(args[1], std::stoi(args[2]));
    if (args.size() == 4 && args[0] == "factor")
      return factor(args[1], std::stoi(args[2]), args[3]);
    if (args.size() == 4 && args[0] == "steps")
      return steps(args[1], std::stoi(args[2]), std::stoi(args[3]));
    if (args.size() == 1 && args[0] == "triad") {
      std::cout << "threads=" << omp_get_max_threads() << " triad_gb_per_s=" << triad_gb_per_s() << '\n';
      return 0;
    }
    if (args.size() == 5 && args[0] == "run")
      return run(args[1], std::stoi(args[2]), args[3], std::stoi(args[4]));
    std::cerr << usage;
    return 2;
  } catch (const std::exception &error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
