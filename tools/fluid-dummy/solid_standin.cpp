// solid-standin [steps]: a "Solid" participant that makes the calls of
// solid-heat's coupled phase without a heat solver, to try fluid-dummy and
// case/run-coupled. Started in a subdirectory of the case, it places a few
// vertices on the interface, runs the given number of steps (3 by default),
// printing the mean "Temperature" it read in each, and finalizes.
#include "coupling_factory.h"
#include "run_guarded.h"
#include "interface_vertices.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

namespace {

int run_solid(int steps)
{
  const std::string mesh = "Solid-Mesh";
  std::unique_ptr<Coupling> coupling = make_coupling("Solid", "../precice-config.xml", 0, 1);
  const int dim = coupling->getMeshDimensions(mesh);

  // Five points (x, y) on the interface line, registered as solid-heat registers its nodes.
  const int nvertices = 5;
  std::vector<double> points;
  std::vector<int> nodes;
  for (int j = 0; j < nvertices; ++j) {
    points.insert(points.end(), {0.01 * j, 0.105});
    nodes.push_back(j);
  }
  const std::vector<int> vertex_ids = register_interface_vertices(*coupling, mesh, dim, points, 2, nodes);
  std::vector<double> temperature_buf(
      static_cast<std::size_t>(nvertices * coupling->getDataDimensions(mesh, "Temperature")), 0.0);
  std::vector<double> heatflux_buf(
      static_cast<std::size_t>(nvertices * coupling->getDataDimensions(mesh, "Heat-Flux")), 0.0);

  coupling->initialize();
  double t = 0.0;
  for (int step = 0; step < steps; ++step) {
    double dt = std::min(coupling->getMaxTimeStepSize(), 1.0);
    coupling->readData(mesh, "Temperature", vertex_ids, dt, temperature_buf);
    double mean = std::accumulate(temperature_buf.begin(), temperature_buf.end(), 0.0) /
                  static_cast<double>(temperature_buf.size());
    std::cout << "solid-standin: Temperature " << mean << " after " << t << " seconds" << std::endl;
    coupling->writeData(mesh, "Heat-Flux", vertex_ids, heatflux_buf);
    coupling->advance(dt);
    t += dt;
  }
  coupling->finalize();
  return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
  int steps = (argc > 1) ? std::atoi(argv[1]) : 3;
  return run_guarded([steps] { return run_solid(steps); });
}
