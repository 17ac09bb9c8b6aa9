// Fuzz target: the mesh text file, read by the one-file Mesh constructor, and
// the set-up the program runs on every mesh it has read (angle check,
// interface nodes, matrix pattern).
#include "geom.h"
#include "getmatrix.h"
#include "reader_harness.h"

namespace {

void read_mesh(const char *file_name)
{
  const Mesh mesh(file_name);
  mesh.checkObtuseAngles();
  mesh.TopNodes();
  const FEM_Matrix pattern(mesh);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_mesh);
}
