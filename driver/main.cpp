// The solid participant of the coupled coffee-cup cooling: set-up of the run.
#include "geom.h"
#include "run_config.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace {

// One value per entry of u from the file, in order; reading stops at the end of
// the file or at the first token that is not a number, leaving the rest as it is.
void read_initial_field(const char *file_name, std::vector<double> &u)
{
  std::ifstream in(file_name);
  for (double &entry : u) {
    double value;
    if (!(in >> value)) return;
    entry = value;
  }
}

} // namespace

int main()
{
  using namespace run_config;

  const Mesh mesh(mesh_file, subdomain_file);
  if (mesh.checkObtuseAngles()) std::cout << "mesh corrected" << std::endl;

  std::vector<double> u(mesh.Nnodes(), 0.0);
  read_initial_field(initial_temperature_file, u);
  const auto init_coffee = [value = u_coffee](double, double) { return value; };
  mesh.Init_Solution_mult(u, sd_coffee, init_coffee);

  // Decides whether the coupled time loop runs at all.
  [[maybe_unused]] const double hot_share = mesh.CheckTemp_mult(u, sd_coffee, T_hot);

  const std::vector<int> top_nodes = mesh.TopNodes();
  const int n_top = static_cast<int>(top_nodes.size());
  std::cout << n_top << " TOP NODES " << std::endl;

  // x and y of interface node j at 2j and 2j+1, the layout of the coupling mesh.
  const std::vector<double> coords = mesh.GetCoords();
  std::vector<double> interface_positions(2 * n_top, 0.0);
  for (int j = 0; j < n_top; ++j) {
    interface_positions[2 * j] = coords[2 * top_nodes[j]];
    interface_positions[2 * j + 1] = coords[2 * top_nodes[j] + 1];
  }

  return 0;
}
