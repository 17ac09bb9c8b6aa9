// fluid-dummy [temperature [coefficient]]: the "Fluid" participant of the cup
// case without a flow solver. Started in a subdirectory of the case, it places
// a row of vertices on the interface line and, in every time window until the
// coupling ends, writes a fixed "Temperature" (18 degrees Celsius unless
// given) and reads "Heat-Flux". Given a heat-transfer coefficient as well, it
// is the fluid of a Robin interface instead: it writes that temperature and
// coefficient as "Sink-Temperature-Fluid" and "Heat-Transfer-Coefficient-Fluid"
// and reads the solid's pair. It prints the mean of each data it read in the
// first window (which a serial-explicit first participant reads in the second).
#include "coupling_factory.h"
#include "run_guarded.h"

#include <precice/precice.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <utility>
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

// What the fluid writes (name and value) and reads.
struct Exchange {
  std::vector<std::pair<std::string, double>> written;
  std::vector<std::string> read;
};

double number_argument(const char *text)
{
  const std::string argument = text;
  char *end = nullptr;
  const double value = std::strtod(argument.c_str(), &end);
  if (argument.empty() || *end != '\0' || !std::isfinite(value)) {
    std::cerr << "usage: fluid-dummy [temperature [coefficient]]   (degrees Celsius, 18 by default; "
                 "a coefficient in W/(m^2 K) makes it the fluid of a Robin interface)"
              << std::endl;
    std::exit(EXIT_FAILURE);
  }
  return value;
}

Exchange exchange_arguments(int argc, char **argv)
{
  if (argc > 3) number_argument("");
  const double temperature = argc > 1 ? number_argument(argv[1]) : 18.0;
  if (argc < 3) return {{{"Temperature", temperature}}, {"Heat-Flux"}};
  return {{{"Sink-Temperature-Fluid", temperature},
           {"Heat-Transfer-Coefficient-Fluid", number_argument(argv[2])}},
          {"Sink-Temperature-Solid", "Heat-Transfer-Coefficient-Solid"}};
}

int run_fluid(const Exchange &exchange)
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

  const auto buffer = [&](const std::string &name, double value) {
    return std::vector<double>(
        static_cast<std::size_t>(nvertices * participant.getDataDimensions(mesh_name, name)), value);
  };
  std::vector<std::vector<double>> written, read;
  for (const auto &[name, value] : exchange.written) {
    written.push_back(buffer(name, value));
    std::cout << "fluid-dummy: writing " << name << " " << value << " on " << nvertices
              << " vertices of \"" << mesh_name << "\"" << std::endl;
  }
  for (const std::string &name : exchange.read) read.push_back(buffer(name, 0.0));

  participant.initialize();
  int windows = 0;
  while (participant.isCouplingOngoing()) {
    double dt = participant.getMaxTimeStepSize();
    for (std::size_t k = 0; k < read.size(); ++k)
      participant.readData(mesh_name, exchange.read[k], vertex_ids, dt, read[k]);
    for (std::size_t k = 0; k < written.size(); ++k)
      participant.writeData(mesh_name, exchange.written[k].first, vertex_ids, written[k]);
    participant.advance(dt);
    if (++windows == 2)
      for (std::size_t k = 0; k < read.size(); ++k)
        std::cout << "fluid-dummy: mean " << exchange.read[k] << " of the first window: "
                  << std::accumulate(read[k].begin(), read[k].end(), 0.0) / read[k].size()
                  << std::endl;
  }
  participant.finalize();
  std::cout << "fluid-dummy: the coupling ended after " << windows << " time windows" << std::endl;
  return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
  const Exchange exchange = exchange_arguments(argc, argv);
  return run_guarded([&exchange] { return run_fluid(exchange); });
}
