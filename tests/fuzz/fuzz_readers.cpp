/*
 * Each reader builds what the program would build from the named file and then uses it, so that a
 * bad value which parsing let through shows up in a later call. Results are thrown away: only
 * returning or throwing matters, and InputError passes straight to the caller. The coupling and
 * case readers work through the local helpers couple and evaluate. LayOutCaseTree has to run
 * before case_file reads the path it returns.
 */
#include "fuzz_readers.h"

#include <fem/binaryIO.h>
#include "case_file.h"
#include "cooling_system.h"
#include "coupling.h"
#include <fem/geom.h>
#include <fem/getmatrix.h>
#include "initial_field.h"
#include <fem/input_error.h>
#include "standalone_coupling.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fuzz_readers {

void mesh(const std::string &file)
{
  const Mesh mesh(file);
  mesh.checkObtuseAngles();
  mesh.TopNodes();
  const FEM_Matrix pattern(mesh);
}

void subdomains(const std::string &file, const std::string &base_mesh)
{
  const Mesh mesh(base_mesh, file);
  RequireCupSubdomains(mesh, base_mesh, file);
  FEM_Matrix SK(mesh);
  // The right-hand side takes its length from the matrix, and the three calls below share it.
  std::vector<double> f(SK.Nrows(), 0.0);
  SK.CalculateLaplace_mult(f);
  SK.AddMass_mult(f, 1.0);
  SK.ApplyRobinBC_mult(f, 18.0);

  const int coffee = 1;
  std::vector<double> u(mesh.Nnodes(), 18.0);
  mesh.Init_Solution_mult(u, coffee, [](double, double) { return 85.0; });
  mesh.AverageVectorFunction_perSubdomain(u, coffee);
  mesh.CheckTemp_mult(u, coffee, 50.0);
}

void initial_field(const std::string &file)
{
  // The length is set here and not by the file, so input of any size meets a field of 64 values.
  std::vector<double> u(64, 0.0);
  read_initial_field(file.c_str(), u);
}

void bin_matrix(const std::string &file)
{
  const CRS_Matrix K(file);
  // x is sized by columns and w by rows, so a matrix that is not square is applied with fitting
  // vectors.
  const std::vector<double> x(K.Ncols(), 1.0);
  std::vector<double> w(K.Nrows(), 0.0);
  K.Mult(w, x);
}

void bin_vector(const std::string &file)
{
  std::vector<double> v;
  read_binVector(file, v);
}

namespace {

void couple(const std::string &file)
{
  StandaloneCoupling coupling("Solid", file, 0, 1);
  const char *mesh = "Solid-Mesh";
  const int n_top = 3;
  // The configuration decides the layout: with dim 2 the vertices fill positions as 0, 0.105,
  // 0.01, 0.105, 0.02, 0.105.
  const int dim = coupling.getMeshDimensions(mesh);
  std::vector<double> positions(n_top * dim, 0.0);
  for (int j = 0; j < n_top; ++j) {
    positions[dim * j] = 0.01 * j;
    positions[dim * j + 1] = 0.105;
  }
  std::vector<int> ids(n_top, 0);
  coupling.setMeshVertices(mesh, positions, ids);
  // Three vertices need 3 values for scalar data and 6 for data with two components.
  std::vector<double> temperature(n_top * coupling.getDataDimensions(mesh, "Temperature"), 0.0);
  const std::vector<double> heat_flux(n_top * coupling.getDataDimensions(mesh, "Heat-Flux"), 0.0);

  coupling.initialize();
  // The program's own stop rule ends its loop; a few windows show the time rules.
  for (int step = 0; step < 20 && coupling.getMaxTimeStepSize() > 0.0; ++step) {
    // A limit of 0.25 is taken whole, while one of 5 is split into steps of 1.
    const double dt = std::min(coupling.getMaxTimeStepSize(), 1.0);
    coupling.readData(mesh, "Temperature", ids, dt, temperature);
    coupling.writeData(mesh, "Heat-Flux", ids, heat_flux);
    coupling.advance(dt);
  }
  coupling.finalize();
}

// The points and times at which a run evaluates the expressions: nodes of a
// mesh around the origin, the start and later steps.
const double points[][2] = {{0.0, 0.0}, {0.04, 0.105}, {-1.0, 2.5}};
const double times[] = {0.0, 1.0, 600.0};

void evaluate(const Expression &expression)
{
  for (const auto &p : points)
    for (const double t : times) expression(p[0], p[1], t);
}

} // namespace

void coupling_config(const std::string &file)
{
  try {
    couple(file);
  } catch (const CouplingError &refusal) {
    // Without this translation the harness would count a refused configuration as a finding.
    throw InputError(file, "", std::string("coupling failed: ") + refusal.what());
  }
}

void case_file(const std::string &file)
{
  const CaseDescription c = ReadCaseFile(file);
  evaluate(c.initial.value);
  for (const auto &item : c.initial.subdomains) evaluate(item.second);
  evaluate(c.source);
  for (const BoundarySettings &entry : c.boundary) {
    // The condition is optional and may be dereferenced only when the entry has one.
    if (entry.where) evaluate(*entry.where);
    evaluate(entry.value);
    evaluate(entry.coefficient);
  }
}

std::string LayOutCaseTree(const std::string &dir)
{
  const std::filesystem::path root(dir);
  for (const char *name :
       {"solid/uv_1.txt", "solid/left.txt", "solid/left_sd.txt", "solid/right.txt",
        "solid/right_sd.txt", "solid/whole.txt", "solid/whole_sd.txt",
        "generate_mesh/coffee_cup.txt", "generate_mesh/coffee_cup_sd.txt", "precice-config.xml"}) {
    // An ofstream creates no directories, so the parent must exist first.
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name);
  }
  // The case file itself is not created here; the caller writes it into the solid directory made
  // above.
  return (root / "solid" / "case.json").string();
}

} // namespace fuzz_readers
