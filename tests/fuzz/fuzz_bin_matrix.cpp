// Fuzz target: the binary matrix file, read into a CRS_Matrix (which reads it
// with read_binMatrix) and applied once, as a matrix from a file is used.
#include "getmatrix.h"
#include "reader_harness.h"

#include <vector>

namespace {

void read_matrix(const char *file_name)
{
  const CRS_Matrix K(file_name);
  const std::vector<double> x(K.Ncols(), 1.0);
  std::vector<double> w(K.Nrows(), 0.0);
  K.Mult(w, x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_matrix);
}
