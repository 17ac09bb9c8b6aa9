// The solid participant of the coupled coffee-cup cooling.
#include "case_run.h"
#include "cooling_system.h"
#include "coupling_factory.h"
#include "field_check.h"
#include "run_guarded.h"
#include <fem/geom.h>
#include "initial_field.h"
#include "interface_vertices.h"
#include "run_config.h"
#include "thread_policy.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace run_config;
using Clock = std::chrono::system_clock;

// The cup mesh with its subdomains, which the built-in materials must cover;
// obtuse elements are reported.
Mesh read_cup_mesh()
{
  Mesh mesh(mesh_file, subdomain_file);
  fem::RequireBoundaryListOfTopology(mesh_file, mesh.GetConnectivity(), mesh.BoundaryEdgeNodes(),
                                     mesh.EdgeSubdomains());
  RequireCupSubdomains(mesh, mesh_file, subdomain_file);
  fem::RequireNothingAfterSubdomains(subdomain_file, mesh.Nelems());
  if (mesh.checkObtuseAngles()) std::cout << "mesh corrected" << std::endl;
  return mesh;
}

// The initial field: the values of the initial temperature file, the coffee
// at its own temperature; shown with the viewer.
std::vector<double> initial_temperature(const Mesh &mesh, int nnode)
{
  std::vector<double> u(nnode, 0.0);
  const InitialFieldReading reading = read_initial_field(initial_temperature_file, u);
  // The run goes on as it always did; what it could not read is said.
  const std::string warning = initial_field_warning(initial_temperature_file, reading, u.size());
  if (!warning.empty()) std::cerr << warning << std::endl;
  const auto init_coffee = [value = u_coffee](double, double) { return value; };
  mesh.Init_Solution_mult(u, sd_coffee, init_coffee);
  mesh.Visualize(u);
  return u;
}

// The solid's side of the interface: its vertices on the coupling mesh (the
// mesh's nodes on the cup's top) and one buffer per exchanged data.
struct SolidInterface {
  std::vector<int> vertex_ids;
  std::vector<double> temperature; // read, and so far not used
  std::vector<double> heat_flux;   // written, zeros
};

// Registers the interface vertices and sizes the buffers by the values per
// vertex the configuration declares for each data (a fluid solver's
// temperature and heat flux are scalars).
SolidInterface register_interface(Coupling &coupling, const Mesh &mesh)
{
  const int dim = coupling.getMeshDimensions(coupling_mesh);
  const std::vector<int> top_nodes = mesh.TopNodes();
  const std::size_t n_top = top_nodes.size();
  std::cout << n_top << " TOP NODES " << std::endl;

  SolidInterface interface;
  interface.vertex_ids = register_interface_vertices(coupling, coupling_mesh, dim, mesh.GetCoords(),
                                                     mesh.Ndims(), top_nodes);
  interface.temperature.assign(n_top * coupling.getDataDimensions(coupling_mesh, read_data), 0.0);
  interface.heat_flux.assign(n_top * coupling.getDataDimensions(coupling_mesh, write_data), 0.0);
  return interface;
}

// Prints the average coffee temperature of u and the share of hot coffee
// elements, as reached "after t seconds" (t: the start of the step, as the
// run has always named it); returns the share.
double report_step(const Mesh &mesh, std::vector<double> &u, double t)
{
  const double u_avg = mesh.AverageVectorFunction_perSubdomain(u, sd_coffee);
  const double hot_share = mesh.CheckTemp_mult(u, sd_coffee, T_hot);
  std::cout << "Average coffee temperature: " << u_avg << " after " << t << " seconds. "
            << std::endl;
  std::cout << "% of elements above temperature " << T_hot << "\u00baC: " << hot_share
            << std::endl;
  return hot_share;
}

void report_time_since(Clock::time_point start)
{
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::cout << "\n\nJacobiSolve: timing in sec. : " << elapsed.count() / 1e6 << std::endl;
}

int run_solid()
{
  const Mesh mesh = read_cup_mesh();
  // Assembled once for the step length dt; preCICE may ask for shorter steps.
  const CoolingSystem system(mesh, dt, u_amb);
  std::vector<double> u = initial_temperature(mesh, system.SK.Nrows());

  const Clock::time_point start = Clock::now();
  double hot_share = mesh.CheckTemp_mult(u, sd_coffee, T_hot);

  std::cout << "Running Solid-solver with preCICE config file \"" << precice_config_file
            << "\" and participant name \"" << participant_name << "\"." << std::endl;
  const auto coupling =
      make_coupling(participant_name, precice_config_file, process_index, process_count);
  SolidInterface interface = register_interface(*coupling, mesh);
  coupling->initialize();

  double t = 0.0;
  long long steps = 0;
  // A coupling that reaches its end (max-time) before the stop rule allows no
  // further step: the run ends with the last window it completed.
  bool coupling_ended = false;
  while (hot_share > hot_share_stop) {
    if (!coupling->isCouplingOngoing()) {
      coupling_ended = true;
      break;
    }
    const double step = std::min(coupling->getMaxTimeStepSize(), dt);
    coupling->readData(coupling_mesh, read_data, interface.vertex_ids, step, interface.temperature);
    system.Step(u);
    RequireFiniteField(u, ++steps, t + step);
    hot_share = report_step(mesh, u, t);
    coupling->writeData(coupling_mesh, write_data, interface.vertex_ids, interface.heat_flux);
    coupling->advance(step);
    t += step;
  }

  report_time_since(start);
  if (coupling_ended)
    std::cerr << "solid-heat: the coupling ended at t = " << t
              << " s, before the stop rule; the run ends with its last window" << std::endl;
  coupling->finalize();
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  AdoptThreadPolicy(argv);
  // Without arguments: the built-in cup run; with a case file: that case.
  if (argc == 1) return run_at_top(run_solid);
  const std::string argument = argv[1];
  const bool resume = argc == 3 && std::string(argv[2]) == "--resume";
  if ((argc == 2 || resume) && !argument.empty() && argument[0] != '-')
    return run_at_top([&argument, resume] { return RunCaseFile(argument, resume); });
  const bool help = argc == 2 && (argument == "-h" || argument == "--help");
  (help ? std::cout : std::cerr)
      << "usage: solid-heat                     the built-in cup run in a case's solid/ directory\n"
         "       solid-heat CASE.json           the heat problem the case file describes\n"
         "       solid-heat CASE.json --resume  the same, going on from the case's checkpoint\n";
  return help ? EXIT_SUCCESS : EXIT_FAILURE;
}
