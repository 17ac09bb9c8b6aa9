// Fuzz target: the element-subdomain file, read by the two-file Mesh
// constructor next to a fixed valid mesh, and what the program does with the
// subdomains: the per-material assembly and the coffee statistics.
#include "geom.h"
#include "getmatrix.h"
#include "reader_harness.h"

#include <vector>

namespace {

void read_subdomains(const char *file_name)
{
  const Mesh mesh(FEM_FUZZ_BASE_MESH, file_name);
  FEM_Matrix SK(mesh);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_subdomains);
}
