// The solid participant of the coupled coffee-cup cooling.
#include "case_run.h"
#include "cooling_system.h"
#include "coupling.h"
#include "geom.h"
#include "initial_field.h"
#include "run_config.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int run_solid()
{
  using namespace run_config;

  const Mesh mesh(mesh_file, subdomain_file);
  if (mesh.checkObtuseAngles()) std::cout << "mesh corrected" << std::endl;

  // Assembled once for the step length dt; preCICE may ask for shorter steps.
  const CoolingSystem system(mesh, dt, u_amb);

  std::vector<double> u(system.SK.Nrows(), 0.0);
  read_initial_field(initial_temperature_file, u);
  const auto init_coffee = [value = u_coffee](double, double) { return value; };
  mesh.Init_Solution_mult(u, sd_coffee, init_coffee);

  mesh.Visualize(u);

  const auto start = std::chrono::system_clock::now();
  double hot_share = mesh.CheckTemp_mult(u, sd_coffee, T_hot);

  std::cout << "Running Solid-solver with preCICE config file \"" << precice_config_file
            << "\" and participant name \"" << participant_name << "\"." << std::endl;
  const auto coupling =
      make_coupling(participant_name, precice_config_file, process_index, process_count);
  const int dim = coupling->getMeshDimensions(coupling_mesh);

  const std::vector<int> top_nodes = mesh.TopNodes();
  const int n_top = static_cast<int>(top_nodes.size());
  std::cout << n_top << " TOP NODES " << std::endl;

  const std::vector<double> coords = mesh.GetCoords();
  std::vector<double> positions(n_top * dim, 0.0);
  for (int j = 0; j < n_top; ++j) {
    positions[2 * j] = coords[2 * top_nodes[j]];
    positions[2 * j + 1] = coords[2 * top_nodes[j] + 1];
  }
  std::vector<int> vertex_ids(n_top, 0);
  coupling->setMeshVertices(coupling_mesh, positions, vertex_ids);

  // As many values per vertex as the configuration declares for each data:
  // a fluid solver's temperature and heat flux are scalars.
  std::vector<double> temperature_buf(
      n_top * coupling->getDataDimensions(coupling_mesh, read_data), 0.0);
  const std::vector<double> heatflux_buf(
      n_top * coupling->getDataDimensions(coupling_mesh, write_data), 0.0);

  coupling->initialize();
  double t = 0.0;

  while (hot_share > hot_share_stop) {
    const double step = std::min(coupling->getMaxTimeStepSize(), dt);
    coupling->readData(coupling_mesh, read_data, vertex_ids, step, temperature_buf);

    system.Step(u);

    const double u_avg = mesh.AverageVectorFunction_perSubdomain(u, sd_coffee);
    hot_share = mesh.CheckTemp_mult(u, sd_coffee, T_hot);
    std::cout << "Average coffee temperature: " << u_avg << " after " << t << " seconds. "
              << std::endl;
    std::cout << "% of elements above temperature " << T_hot << "\u00baC: " << hot_share
              << std::endl;

    coupling->writeData(coupling_mesh, write_data, vertex_ids, heatflux_buf);
    coupling->advance(step);
    t += step;
  }

  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - start);
  std::cout << "\n\nJacobiSolve: timing in sec. : " << elapsed.count() / 1e6 << std::endl;
  coupling->finalize();
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  // Without arguments: the built-in cup run; with a case file: that case.
  if (argc == 1) return run_guarded(run_solid);
  const std::string argument = argv[1];
  if (argc == 2 && !argument.empty() && argument[0] != '-')
    return run_guarded([&argument] { return RunCaseFile(argument); });
  const bool help = argc == 2 && (argument == "-h" || argument == "--help");
  (help ? std::cout : std::cerr)
      << "usage: solid-heat             the built-in cup run in a case's solid/ directory\n"
         "       solid-heat CASE.json   the heat problem the case file describes\n";
  return help ? EXIT_SUCCESS : EXIT_FAILURE;
}
