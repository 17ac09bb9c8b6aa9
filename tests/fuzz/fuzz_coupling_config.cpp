// Fuzz target: the coupling configuration "../precice-config.xml" as the
// standalone coupling reads it, and the coupling calls the program makes with
// what it declares (interface vertices, exchange buffers, time windows). A
// coupling failure ends the program through run_guarded, as in solid-heat.
#include "coupling.h"
#include "reader_harness.h"
#include "standalone_coupling.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

int couple(const char *file_name)
{
  StandaloneCoupling coupling("Solid", file_name, 0, 1);
  const char *mesh = "Solid-Mesh";
  const int n_top = 3;
  const int dim = coupling.getMeshDimensions(mesh);
  std::vector<double> positions(n_top * dim, 0.0);
  for (int j = 0; j < n_top; ++j) {
    positions[2 * j] = 0.01 * j;
    positions[2 * j + 1] = 0.105;
  }
  std::vector<int> ids(n_top, 0);
  coupling.setMeshVertices(mesh, positions, ids);
  std::vector<double> temperature(n_top * coupling.getDataDimensions(mesh, "Temperature"), 0.0);
  const std::vector<double> heat_flux(n_top * coupling.getDataDimensions(mesh, "Heat-Flux"), 0.0);

  coupling.initialize();
  // The program's own stop rule ends its loop; a few windows show the time rules.
  for (int step = 0; step < 20 && coupling.getMaxTimeStepSize() > 0.0; ++step) {
    const double dt = std::min(coupling.getMaxTimeStepSize(), 1.0);
    coupling.readData(mesh, "Temperature", ids, dt, temperature);
    coupling.writeData(mesh, "Heat-Flux", ids, heat_flux);
    coupling.advance(dt);
  }
  coupling.finalize();
  return EXIT_SUCCESS;
}

void read_configuration(const char *file_name)
{
  const int status = run_guarded([file_name] { return couple(file_name); });
  if (status != EXIT_SUCCESS) std::exit(status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_configuration);
}
