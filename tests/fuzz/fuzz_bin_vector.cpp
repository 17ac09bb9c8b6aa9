// Fuzz target: the binary vector file, read with read_binVector.
#include "binaryIO.h"
#include "reader_harness.h"

#include <vector>

namespace {

void read_vector(const char *file_name)
{
  std::vector<double> v;
  read_binVector(file_name, v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_in_child(data, size, read_vector);
}
