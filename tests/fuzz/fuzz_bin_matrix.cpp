// Fuzz target: the binary matrix file, read into a CRS_Matrix and applied once (fuzz_readers.h).
#include "fuzz_readers.h"
#include "reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  return read_input(data, size, fuzz_readers::bin_matrix);
}
