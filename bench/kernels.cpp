#include "kernels.h"

#include <fem/cg.h>
#include <fem/cholmod_solver.h>
#include "heat_system.h"
#include <fem/jacsolve.h>
#include "table_reporter.h"
#include <fem/vdop.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <Eigen/SparseCholesky>

#include <algorithm>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Entries of each triad array: STREAM's rule of four times the last-level
// cache, at least 128 MiB. Arrays that fit in a large cache give a triad of
// the cache rather than of the memory: with 128 MiB each and a 300 MiB last
// level, 15 threads made 188 GB/s where the memory gives 112 GB/s.
long triad_length()
{
  const long cache_bytes = std::max(0L, sysconf(_SC_LEVEL3_CACHE_SIZE));
  return std::max(1L << 24, 4 * cache_bytes / static_cast<long>(sizeof(double)));
}

// Bounds that keep the whole run to a few minutes: Eigen's factorisation
// grows much faster than linearly (about 100 s at 10^6 rows on one core), and
// a Jacobi solve at 4*10^6 rows takes tens of seconds on one core.
constexpr long ldlt_max_rows = 100000;
constexpr long step_max_rows = 1100000;

// The multigrid settings of the benchmark: two pre- and post-smoothing sweeps,
// V-cycles, a relative defect reduction of 1e-6.
constexpr int mg_smoothing = 2;
constexpr double mg_tolerance = 1e-6;

using Body = std::function<void(benchmark::State &, const BenchCase &)>;

// How long and how often a kernel is timed: cheap kernels repeatedly (the
// fastest repetition counts), whole solves once.
enum class Cost { cheap, expensive };

void use_threads(int threads)
{
  omp_set_num_threads(threads);
  Eigen::setNbThreads(threads);
}

const char *implementation_name(Implementation i)
{
  switch (i) {
  case Implementation::library: return "fem";
  case Implementation::eigen: return "eigen";
  }
  return "";
}

void add(const std::string &kernel, Implementation implementation, int size, int level,
         int threads, Cost cost, Body body)
{
  const long rows = CaseRows(level);
  const std::string name = kernel + "/" + implementation_name(implementation) +
                           "/rows:" + std::to_string(rows) + "/threads:" + std::to_string(threads);
  benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
      name.c_str(), [=](benchmark::State &state) {
        use_threads(threads);
        body(state, Case(level));
      });
  b->UseRealTime();
  b->Unit(benchmark::kMicrosecond);
  if (cost == Cost::cheap) b->MinTime(0.02)->Repetitions(5);
  else b->MinTime(0.01)->Repetitions(1);
  RegisterMeasurement(name, {kernel, implementation, size, rows, threads});
}

// ------------------------------------------------------------ triad

void triad(benchmark::State &state)
{
  const long n = triad_length();
  std::vector<double> a(n), b(n), c(n);
  // Each thread first touches the part it later streams.
#pragma omp parallel for schedule(static)
  for (long i = 0; i < n; ++i) {
    a[i] = 0.0;
    b[i] = 1.0;
    c[i] = 2.0;
  }
  const double s = 3.0;
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = 24.0 * n;
}

// ------------------------------------------------------------ helpers

// Calls a collective kernel from inside one parallel region, as the
// multigrid solver does, often enough to hide the region's start. One
// iteration is that many calls; the counter "calls" lets the table show the
// time of one.
template <class Kernel> void time_in_team(benchmark::State &state, long rows, Kernel kernel)
{
  const long calls = std::max(1L, 200000L / std::max(1L, rows));
  for (auto _ : state) {
#pragma omp parallel
    for (long k = 0; k < calls; ++k) kernel();
  }
  state.counters["calls"] = static_cast<double>(calls);
}

double rows_of(const BenchCase &c) { return c.system->SK.Nrows(); }
double nnz_of(const BenchCase &c) { return Nonzeros(c.system->SK); }

// The library's solver report names the iteration count: " (<k> iter)".
int reported_iterations(const std::string &report)
{
  static const std::regex count(R"(\((\d+) iter\))");
  std::smatch m;
  return std::regex_search(report, m, count) ? std::stoi(m[1]) : 0;
}

// Runs f once with the standard output captured and returns what it printed.
template <class F> std::string captured(F f)
{
  std::ostringstream text;
  std::streambuf *const previous = std::cout.rdbuf(text.rdbuf());
  f();
  std::cout.rdbuf(previous);
  return text.str();
}

using Factorization = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>>;

// Eigen's factorisation of SK, computed once per case.
const Factorization &factorization(const BenchCase &c)
{
  static int owner = -1;
  static std::unique_ptr<Factorization> ldlt;
  if (owner != c.level || !ldlt) {
    ldlt.reset();
    ldlt = std::make_unique<Factorization>(Eigen::SparseMatrix<double>(EigenView(c.system->SK)));
    owner = c.level;
  }
  return *ldlt;
}

double ldlt_solve_bytes(const BenchCase &c)
{
  // Forward and backward sweep over L, the diagonal, two permutations.
  const double nnz_l = static_cast<double>(factorization(c).matrixL().nestedExpression().nonZeros());
  return 24.0 * nnz_l + 56.0 * rows_of(c);
}

// CHOLMOD's factorisation of SK, computed once per case.
const CholmodFactorization &cholmod_factorization(const BenchCase &c)
{
  static int owner = -1;
  static std::unique_ptr<CholmodFactorization> cholesky;
  if (owner != c.level || !cholesky) {
    cholesky.reset();
    cholesky = std::make_unique<CholmodFactorization>(c.system->SK);
    owner = c.level;
  }
  return *cholesky;
}

// The Jacobi diagonal of SK, which CGSolve divides by as JacobiSolve does.
const std::vector<double> &solver_diagonal(const BenchCase &c)
{
  captured([&] { c.system->SK.GetDiag(); });
  return c.system->SK.GetDiag();
}

// One CGSolve of the first step to the run's relative tolerance, without a
// cap that would end it early on the finer meshes.
IterationResult cg_first_step(const BenchCase &c, bool zero_start, std::vector<double> &u)
{
  IterationControl control;
  control.zero_start = zero_start;
  control.max_iterations = 1000000;
  return CGSolve(c.system->SK, solver_diagonal(c), c.rhs0, u, control);
}

// The cooling run's statistics after a step: two passes over the elements.
double statistics_bytes(const Mesh &mesh) { return 2.0 * 16.0 * mesh.Nelems(); }

void statistics(const Mesh &mesh, std::vector<double> &u)
{
  double average = mesh.AverageVectorFunction_perSubdomain(u, cooling::sd_coffee);
  double hot = mesh.CheckTemp_mult(u, cooling::sd_coffee, cooling::T_hot);
  benchmark::DoNotOptimize(average);
  benchmark::DoNotOptimize(hot);
}

// ------------------------------------------------------------ CRS and vector kernels

void register_matrix_kernels(int size, int level, int threads)
{
  add("CRS_Matrix::Mult", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> w(c.u0.size());
        for (auto _ : state) {
          c.system->SK.Mult(w, c.u0);
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 12.0 * nnz_of(c) + 20.0 * rows_of(c);
      });
  add("CRS_Matrix::Mult", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        const auto A = EigenView(c.system->SK);
        Eigen::VectorXd w(c.u0.size());
        const EigenConstVector u(c.u0.data(), c.u0.size());
        for (auto _ : state) {
          w.noalias() = A * u;
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 12.0 * nnz_of(c) + 20.0 * rows_of(c);
      });

  add("CRS_Matrix::Defect (team)", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> r(c.u0.size());
        time_in_team(state, c.u0.size(), [&] { c.system->SK.Defect(r, c.rhs0, c.u0); });
        state.counters["bytes"] = 12.0 * nnz_of(c) + 28.0 * rows_of(c);
      });
  add("CRS_Matrix::Defect (team)", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        const auto A = EigenView(c.system->SK);
        Eigen::VectorXd r(c.u0.size());
        const EigenConstVector u(c.u0.data(), c.u0.size()), f(c.rhs0.data(), c.rhs0.size());
        for (auto _ : state) {
          r.noalias() = f - A * u;
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 12.0 * nnz_of(c) + 28.0 * rows_of(c);
      });

  // One damped sweep (no zero start) as inside the multigrid cycle.
  add("JacobiSmoother sweep (team)", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0), r(c.u0.size());
        captured([&] { c.system->SK.GetDiag(); });
        time_in_team(state, c.u0.size(),
                     [&] { JacobiSmoother(c.system->SK, c.rhs0, u, r, 1, 0.85, false); });
        state.counters["bytes"] = 12.0 * nnz_of(c) + 60.0 * rows_of(c);
      });
  add("JacobiSmoother sweep (team)", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        const auto A = EigenView(c.system->SK);
        // The first call computes the cached diagonal and reports it; the second only returns it.
        captured([&] { c.system->SK.GetDiag(); });
        const std::vector<double> &diagonal = c.system->SK.GetDiag();
        Eigen::VectorXd u = EigenConstVector(c.u0.data(), c.u0.size()), r(c.u0.size());
        const EigenConstVector f(c.rhs0.data(), c.rhs0.size()), D(diagonal.data(), diagonal.size());
        for (auto _ : state) {
          r.noalias() = f - A * u;
          u += 0.85 * r.cwiseQuotient(D);
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 12.0 * nnz_of(c) + 60.0 * rows_of(c);
      });
}

void register_vector_kernels(int size, int level, int threads)
{
  add("vdaxpy (team)", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0), w(c.rhs0);
        time_in_team(state, u.size(), [&] { vdaxpy(u, u, 1e-12, w); });
        state.counters["bytes"] = 24.0 * rows_of(c);
      });
  add("vdaxpy (team)", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        Eigen::VectorXd u = EigenConstVector(c.u0.data(), c.u0.size());
        const EigenConstVector w(c.rhs0.data(), c.rhs0.size());
        for (auto _ : state) {
          u += 1e-12 * w;
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 24.0 * rows_of(c);
      });

  add("dscapr", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        for (auto _ : state) {
          double s = dscapr(c.u0, c.rhs0);
          benchmark::DoNotOptimize(s);
        }
        state.counters["bytes"] = 16.0 * rows_of(c);
      });
  add("dscapr", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        const EigenConstVector x(c.u0.data(), c.u0.size()), y(c.rhs0.data(), c.rhs0.size());
        for (auto _ : state) {
          double s = x.dot(y);
          benchmark::DoNotOptimize(s);
        }
        state.counters["bytes"] = 16.0 * rows_of(c);
      });
  add("dscapr shared result (team)", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        double s = 0.0;
        time_in_team(state, c.u0.size(), [&] { dscapr(c.u0, c.rhs0, s); });
        benchmark::DoNotOptimize(s);
        state.counters["bytes"] = 16.0 * rows_of(c);
      });

  add("vddiv", Implementation::library, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> w(c.u0.size());
        for (auto _ : state) {
          vddiv(w, c.rhs0, c.u0);
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 24.0 * rows_of(c);
      });
  add("vddiv", Implementation::eigen, size, level, threads, Cost::cheap,
      [](benchmark::State &state, const BenchCase &c) {
        Eigen::VectorXd w(c.u0.size());
        const EigenConstVector r(c.rhs0.data(), c.rhs0.size()), d(c.u0.data(), c.u0.size());
        for (auto _ : state) {
          w = r.cwiseQuotient(d);
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 24.0 * rows_of(c);
      });
}

// ------------------------------------------------------------ mesh and assembly

double assembly_bytes(const BenchCase &c)
{
  // Two matrices and f written once; three element loops read connectivity,
  // subdomain and the coordinates of their nodes.
  const double n = rows_of(c), nnz = nnz_of(c), nelem = c.mesh->Nelems();
  return 2.0 * (12.0 * nnz + 4.0 * n) + 8.0 * n + 3.0 * (16.0 * nelem + 16.0 * n);
}

// One element loop: the matrix values (read and written) plus the element data.
double element_loop_bytes(const BenchCase &c)
{
  return 16.0 * nnz_of(c) + 16.0 * c.mesh->Nelems() + 16.0 * rows_of(c);
}

void register_assembly(int size, int level, int threads)
{
  add("assembly SK, M, f", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        for (auto _ : state) {
          const CoolingSystem system(*c.mesh, cooling::dt, cooling::u_amb);
          benchmark::DoNotOptimize(system.f.data());
        }
        state.counters["bytes"] = assembly_bytes(c);
      });
  add("assembly SK, M, f", Implementation::eigen, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        for (auto _ : state) {
          const EigenCoolingSystem system(*c.mesh);
          benchmark::DoNotOptimize(system.f.data());
        }
        // The peer must have built the same matrices, up to the order of the additions.
        const EigenCoolingSystem system(*c.mesh);
        const EigenConstVector f(c.system->f.data(), c.system->f.size());
        if (RelativeDifference(c.system->SK, system.SK) > 1e-12 ||
            RelativeDifference(c.system->M, system.M) > 1e-12 ||
            (system.f - f).cwiseAbs().maxCoeff() > 1e-12 * f.cwiseAbs().maxCoeff())
          state.SkipWithError("Eigen's triplet assembly differs from the library's");
        state.counters["bytes"] = assembly_bytes(c);
      });
  // The parts of the sequence, to tell where its time goes.
  add("  FEM_Matrix(mesh)", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        for (auto _ : state) {
          const FEM_Matrix K(*c.mesh);
          benchmark::DoNotOptimize(&K);
        }
        state.counters["bytes"] = 12.0 * c.mesh->Nelems() + 4.0 * rows_of(c) + 12.0 * nnz_of(c);
      });
  add("  CalculateLaplace_mult", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        FEM_Matrix K(c.system->SK);
        std::vector<double> f(c.system->f);
        for (auto _ : state) K.CalculateLaplace_mult(f);
        state.counters["bytes"] = element_loop_bytes(c) + 8.0 * nnz_of(c) + 16.0 * rows_of(c);
      });
  add("  AddMass_mult", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        FEM_Matrix K(c.system->SK);
        std::vector<double> f(c.system->f);
        for (auto _ : state) K.AddMass_mult(f, 1.0 / cooling::dt);
        state.counters["bytes"] = element_loop_bytes(c);
      });
  add("  ApplyRobinBC_mult", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        FEM_Matrix K(c.system->SK);
        std::vector<double> f(c.system->f);
        for (auto _ : state) K.ApplyRobinBC_mult(f, cooling::u_amb);
        state.counters["bytes"] = 40.0 * c.mesh->OuterEdges().size();
      });
}

// Edge derivation, pattern and refinement run on the calling thread only.
void register_serial_mesh_kernels(int size, int level)
{
  add("Mesh::DeriveEdgeFromVertexBased_fast_2", Implementation::library, size, level, 1,
      Cost::expensive, [](benchmark::State &state, const BenchCase &c) {
        Mesh scratch(*c.mesh);
        for (auto _ : state) {
          scratch.DeriveEdgeFromVertexBased_fast_2();
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] = 24.0 * c.mesh->Nelems() + 8.0 * scratch.Nedges();
      });
  add("FEM_Matrix::Derive_Matrix_Pattern_fast", Implementation::library, size, level, 1,
      Cost::expensive, [](benchmark::State &state, const BenchCase &c) {
        FEM_Matrix scratch(c.system->M);
        for (auto _ : state) {
          captured([&] { scratch.Derive_Matrix_Pattern_fast(); });
          benchmark::ClobberMemory();
        }
        state.counters["bytes"] =
            12.0 * c.mesh->Nelems() + 4.0 * rows_of(c) + 12.0 * nnz_of(c);
      });
  if (level == 0) return;
  // One uniform step from the level below, as the hierarchy takes it.
  add("RefineAllElements (one step)", Implementation::library, size, level, 1, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        for (auto _ : state) {
          const RefinedMesh fine(*c.coarser);
          benchmark::DoNotOptimize(&fine);
        }
        // The refined mesh written once: coordinates, fathers, edges, element edges and nodes.
        const double n = rows_of(c), nelem = c.mesh->Nelems();
        state.counters["bytes"] = 24.0 * n + 8.0 * c.mesh->Nedges() + 24.0 * nelem;
      });
}

// ------------------------------------------------------------ solves and the step

void register_solves(int size, int level, int threads)
{
  const long rows = CaseRows(level);
  add("JacobiSolve", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0.size());
        const int iterations =
            reported_iterations(captured([&] { JacobiSolve(c.system->SK, c.rhs0, u); }));
        for (auto _ : state) JacobiSolve(c.system->SK, c.rhs0, u);
        state.counters["iterations"] = iterations;
        state.counters["bytes"] = iterations * JacobiIterationBytes(rows_of(c), nnz_of(c)) +
                                  JacobiSetupBytes(rows_of(c), nnz_of(c));
      });
  // From zero as the fixed run starts, and from the field before the step.
  add("CGSolve from zero", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0.size());
        IterationResult result;
        for (auto _ : state) result = cg_first_step(c, true, u);
        if (!result.converged) state.SkipWithError("CGSolve did not converge");
        state.counters["iterations"] = result.iterations;
        state.counters["bytes"] = result.iterations * CGIterationBytes(rows_of(c), nnz_of(c)) +
                                  CGSetupBytes(rows_of(c), nnz_of(c)) + 8.0 * rows_of(c);
      });
  add("CGSolve from the previous field", Implementation::library, size, level, threads,
      Cost::expensive, [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0.size());
        IterationResult result;
        for (auto _ : state) {
          u = c.u0;
          result = cg_first_step(c, false, u);
        }
        if (!result.converged) state.SkipWithError("CGSolve did not converge");
        state.counters["iterations"] = result.iterations;
        state.counters["bytes"] = result.iterations * CGIterationBytes(rows_of(c), nnz_of(c)) +
                                  CGSetupBytes(rows_of(c), nnz_of(c)) + 16.0 * rows_of(c);
      });
  if (rows <= step_max_rows) {
    add("CholmodFactorization", Implementation::library, size, level, threads, Cost::expensive,
        [](benchmark::State &state, const BenchCase &c) {
          for (auto _ : state) {
            const CholmodFactorization cholesky(c.system->SK);
            benchmark::DoNotOptimize(&cholesky);
          }
          state.counters["bytes"] = 0.0;
        });
    add("CholmodFactorization::Solve", Implementation::library, size, level, threads,
        Cost::cheap, [rows](benchmark::State &state, const BenchCase &c) {
          const CholmodFactorization &cholesky = cholmod_factorization(c);
          std::vector<double> u(c.u0.size());
          for (auto _ : state) {
            cholesky.Solve(c.rhs0, u);
            benchmark::ClobberMemory();
          }
          // Eigen's factorisation, where there is one, must give the same solution.
          if (rows <= ldlt_max_rows) {
            const EigenConstVector rhs(c.rhs0.data(), c.rhs0.size()), x(u.data(), u.size());
            const Eigen::VectorXd reference = factorization(c).solve(rhs);
            if ((x - reference).cwiseAbs().maxCoeff() > 1e-10 * reference.cwiseAbs().maxCoeff())
              state.SkipWithError("CHOLMOD's solution differs from Eigen's SimplicialLDLT");
          }
          state.counters["bytes"] = 0.0;
        });
  }
  if (rows > ldlt_max_rows) return;
  // One solve with Eigen's factorisation, the peer of both solver rows; only
  // JacobiSolve's row counts its traffic.
  const auto ldlt_solve = [](bool count_bytes) {
    return [count_bytes](benchmark::State &state, const BenchCase &c) {
      const Factorization &ldlt = factorization(c);
      Eigen::VectorXd u(c.u0.size());
      const EigenConstVector rhs(c.rhs0.data(), c.rhs0.size());
      for (auto _ : state) {
        u = ldlt.solve(rhs);
        benchmark::ClobberMemory();
      }
      state.counters["bytes"] = count_bytes ? ldlt_solve_bytes(c) : 0.0;
    };
  };
  add("CholmodFactorization::Solve", Implementation::eigen, size, level, threads, Cost::cheap,
      ldlt_solve(false));
  add("JacobiSolve", Implementation::eigen, size, level, threads, Cost::expensive,
      ldlt_solve(true));
  add("SimplicialLDLT factorisation", Implementation::eigen, size, level, threads,
      Cost::expensive, [](benchmark::State &state, const BenchCase &c) {
        const Eigen::SparseMatrix<double> SK(EigenView(c.system->SK));
        for (auto _ : state) {
          Factorization ldlt(SK);
          benchmark::DoNotOptimize(&ldlt);
        }
        state.counters["bytes"] = 0.0;
      });
}

double step_bytes(const BenchCase &c, int iterations)
{
  const double n = rows_of(c), nnz = nnz_of(c);
  // w = M*u with w created, rhs copied from f and w added, the solve, the statistics.
  return (12.0 * nnz + 28.0 * n) + 40.0 * n + iterations * JacobiIterationBytes(n, nnz) +
         JacobiSetupBytes(n, nnz) + statistics_bytes(*c.mesh);
}

// One step of the driver's time loop without the coupling calls.
template <class Solve> void step(const BenchCase &c, std::vector<double> &u, Solve solve)
{
  const CoolingSystem &s = *c.system;
  std::vector<double> w(s.M.Nrows(), 0.0);
  s.M.Mult(w, u);
  std::vector<double> rhs(s.f);
  for (int k = 0; k < s.M.Nrows(); ++k) rhs[k] += w[k];
  solve(rhs, u);
  statistics(*c.mesh, u);
}

void register_steps(int size, int level, int threads)
{
  const long rows = CaseRows(level);
  if (rows > step_max_rows) return;
  add("implicit step", Implementation::library, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        std::vector<double> u(c.u0);
        const auto solve = [&](const std::vector<double> &rhs, std::vector<double> &x) {
          JacobiSolve(c.system->SK, rhs, x);
        };
        const int iterations = reported_iterations(captured([&] { step(c, u, solve); }));
        for (auto _ : state) step(c, u, solve);
        state.counters["iterations"] = iterations;
        state.counters["bytes"] = step_bytes(c, iterations);
      });
  if (rows > ldlt_max_rows) return;
  add("implicit step", Implementation::eigen, size, level, threads, Cost::expensive,
      [](benchmark::State &state, const BenchCase &c) {
        const Factorization &ldlt = factorization(c);
        const auto M = EigenView(c.system->M);
        const EigenConstVector f(c.system->f.data(), c.system->f.size());
        std::vector<double> u(c.u0);
        EigenVector x(u.data(), u.size());
        for (auto _ : state) {
          const Eigen::VectorXd rhs = f + M * x;
          x = ldlt.solve(rhs);
          statistics(*c.mesh, u);
        }
        state.counters["bytes"] = (12.0 * nnz_of(c) + 28.0 * rows_of(c)) + 16.0 * rows_of(c) +
                                  ldlt_solve_bytes(c) + statistics_bytes(*c.mesh);
      });
}

// ------------------------------------------------------------ multigrid

// The Laplace model problem on the cup refined level times (level + 1 mesh
// levels), assembled once per case.
Multigrid &multigrid(int level)
{
  static int owner = -1;
  static std::unique_ptr<Multigrid> mg;
  if (owner != level || !mg) {
    mg.reset();
    captured([&] {
      mg = std::make_unique<Multigrid>(CupMesh(), level + 1);
      mg->DefineOperators();
    });
    owner = level;
  }
  return *mg;
}

// Least traffic of one cycle: on every level above the coarsest the sweeps
// (below the finest the first pre-smoothing sweep is the zero start, 24 B per
// row), the defect, restriction (40 B per fine row), prolongation (40 B) and
// update (24 B); the coarsest level's smoothing. Entries from the element
// count: N + 2E with E = N + T - 1 edges.
double cycle_bytes(const Multigrid &mg, int nsmooth)
{
  double bytes = 0.0;
  const int finest = mg.Nlevels() - 1;
  for (int l = 0; l <= finest; ++l) {
    const double n = mg.GetMesh(l).Nnodes();
    const double nnz = n + 2.0 * (n + mg.GetMesh(l).Nelems() - 1.0);
    const double sweep = 12.0 * nnz + 60.0 * n;
    if (l == 0) {
      bytes += 24.0 * n + (mg.GetMesh(0).Nnodes() / 10 - 1) * sweep;
      continue;
    }
    const double pre = l == finest ? nsmooth * sweep : 24.0 * n + (nsmooth - 1) * sweep;
    bytes += pre + nsmooth * sweep + (12.0 * nnz + 28.0 * n) + 104.0 * n;
  }
  return bytes;
}

void register_multigrid(int size, int level, int threads)
{
  if (level < 2) return;
  add("Multigrid V-cycle (team)", Implementation::library, size, level, threads, Cost::expensive,
      [level](benchmark::State &state, const BenchCase &c) {
        Multigrid &mg = multigrid(level);
        const int finest = mg.Nlevels() - 1;
        time_in_team(state, c.u0.size(),
                     [&] { mg.MG_Step(finest, mg_smoothing, false, 1); });
        state.counters["bytes"] = cycle_bytes(mg, mg_smoothing);
      });
  add("Multigrid::MG_Solve", Implementation::library, size, level, threads, Cost::expensive,
      [level](benchmark::State &state, const BenchCase &) {
        Multigrid &mg = multigrid(level);
        const auto solve = [&] { mg.MG_Solve(mg_smoothing, mg_tolerance, 1); };
        static const std::regex count(R"(\(\s*(\d+) iter\.\))");
        std::smatch m;
        const std::string report = captured(solve);
        const int cycles = std::regex_search(report, m, count) ? std::stoi(m[1]) : 0;
        for (auto _ : state) solve();
        state.counters["iterations"] = cycles;
        state.counters["bytes"] = cycles * cycle_bytes(mg, mg_smoothing);
      });
}

// The triad once per thread count ahead of every size: the machine is
// shared, and the table compares with the best of all these measurements.
void register_triads(int size, const std::vector<int> &thread_counts)
{
  for (const int threads : thread_counts) {
    const std::string name = "triad/size:" + std::to_string(size) + "/threads:" + std::to_string(threads);
    benchmark::RegisterBenchmark(name.c_str(), [threads](benchmark::State &state) {
      use_threads(threads);
      triad(state);
    })->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(3);
    RegisterMeasurement(name, {kTriadKernel, Implementation::library, -1, 0, threads});
  }
}

} // namespace

std::vector<int> BenchSizes(long max_rows)
{
  std::vector<int> levels;
  for (const int level : {0, 2, 3, 5, 6})
    if (level == 0 || CaseRows(level) <= max_rows) levels.push_back(level);
  return levels;
}

void RegisterKernels(const std::vector<int> &levels, const std::vector<int> &thread_counts)
{
  for (std::size_t size = 0; size < levels.size(); ++size) {
    const int level = levels[size];
    const int s = static_cast<int>(size);
    register_triads(s, thread_counts);
    register_serial_mesh_kernels(s, level);
    for (const int threads : thread_counts) {
      register_matrix_kernels(s, level, threads);
      register_vector_kernels(s, level, threads);
      register_assembly(s, level, threads);
      register_solves(s, level, threads);
      register_steps(s, level, threads);
      register_multigrid(s, level, threads);
    }
  }
}
