// fluid-dummy [temperature]: the "Fluid" participant of the cup case without a
// flow solver. Started in a subdirectory of the case, it places a row of
// vertices on the interface line, writes a fixed "Temperature" (18 degrees
// Celsius unless given) and reads "Heat-Flux" in every time window until the
// coupling ends.
#include "coupling.h"

#include <precice/precice.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char *const configuration_file = "../precice-config.xml";
const char *const mesh_name = "Fluid-Mesh";
const double interface_y = 0.105;

// The vertices span more than any cup's top: the written temperature is
// uniform, so the nearest-neighbour mapping needs no exact match.
const int nvertices = 41;
const double x_first = -0.1;
const double x_last = 0.1;

double temperature_argument(int argc, char **argv)
{
  if (argc < 2) return 18.0;
  std::string text = argv[1];
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (argc > 2 || text.empty() || *end != '\0' || !std::isfinite(value)) {
    std::cerr << "usage: fluid-dummy [temperature]   (a number in degrees Celsius, 18 by default)"
              << std::endl;
    std::exit(EXIT_FAILURE);
  }
  return value;
}

int run_fluid(double temperature)
{
  precice::Participant participant("Fluid", configuration_file, 0, 1);
  const int dim = participant.getMeshDimensions(mesh_name);

  std::vector<double> positions(static_cast<std::size_t>(nvertices * dim), 0.0);
  for (int j = 0; j < nvertices; ++j) {
    positions[dim * j] = x_first + (x_last - x_first) * j / (nvertices - 1);
    positions[dim * j + 1] = interface_y;
  }
  std::vector<int> vertex_ids(nvertices, 0);
  participant.setMeshVertices(mesh_name, positions, vertex_ids);

  std::vector<double> temperature_buf(
      static_cast<std::size_t>(nvertices * participant.getDataDimensions(mesh_name, "Temperature")),
      temperature);
  std::vector<double> heatflux_buf(
      static_cast<std::size_t>(nvertices * participant.getDataDimensions(mesh_name, "Heat-Flux")), 0.0);

  std::cout << "fluid-dummy: writing Temperature " << temperature << " on " << nvertices
            << " vertices of \"" << mesh_name << "\"" << std::endl;
  participant.initialize();
  int windows = 0;
  while (participant.isCouplingOngoing()) {
    double dt = participant.getMaxTimeStepSize();
    participant.readData(mesh_name, "Heat-Flux", vertex_ids, dt, heatflux_buf);
    participant.writeData(mesh_name, "Temperature", vertex_ids, temperature_buf);
    participant.advance(dt);
    ++windows;
  }
  participant.finalize();
  std::cout << "fluid-dummy: the coupling ended after " << windows << " time windows" << std::endl;
  return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
  double temperature = temperature_argument(argc, argv);
  return run_guarded([temperature] { return run_fluid(temperature); });
}
